// Strong string types for the contract's string-valued kinds: unknown text is kept as it is,
// and the listed values are named constants of each type.
#pragma once

#include <compare>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vexo::platform {

template <typename Self>
class StringKind {
 public:
  StringKind() = default;
  explicit StringKind(std::string value) : value_(std::move(value)) {}
  explicit StringKind(const char* value) : value_(value) {}

  const std::string& str() const { return value_; }
  bool empty() const { return value_.empty(); }

  friend bool operator==(const Self& a, const Self& b) { return a.value_ == b.value_; }
  friend auto operator<=>(const Self& a, const Self& b) { return a.value_ <=> b.value_; }

 private:
  std::string value_;
};

// The light, dark or system appearance a back end follows.
struct ThemeSource : StringKind<ThemeSource> {
  using StringKind::StringKind;
  static const ThemeSource Dark;
  static const ThemeSource Light;
  static const ThemeSource System;
};
inline const ThemeSource ThemeSource::Dark{"dark"};
inline const ThemeSource ThemeSource::Light{"light"};
inline const ThemeSource ThemeSource::System{"system"};

// The name of a power notification handed to PowerEvent of the application handler.
struct PowerEventName : StringKind<PowerEventName> {
  using StringKind::StringKind;
  static const PowerEventName Suspend;
  static const PowerEventName Resume;
  static const PowerEventName LockScreen;
  static const PowerEventName UnlockScreen;
};
inline const PowerEventName PowerEventName::Suspend{"suspend"};
inline const PowerEventName PowerEventName::Resume{"resume"};
inline const PowerEventName PowerEventName::LockScreen{"lock-screen"};
inline const PowerEventName PowerEventName::UnlockScreen{"unlock-screen"};

// The kind of a message box; the listed ones carry an icon.
struct MessageBoxType : StringKind<MessageBoxType> {
  using StringKind::StringKind;
  static const MessageBoxType None;
  static const MessageBoxType Info;
  static const MessageBoxType Warning;
  static const MessageBoxType Error;
  static const MessageBoxType Question;
};
inline const MessageBoxType MessageBoxType::None{""};
inline const MessageBoxType MessageBoxType::Info{"info"};
inline const MessageBoxType MessageBoxType::Warning{"warning"};
inline const MessageBoxType MessageBoxType::Error{"error"};
inline const MessageBoxType MessageBoxType::Question{"question"};

// How a window shows its title bar; both hidden styles keep the window buttons.
struct TitleBarStyle : StringKind<TitleBarStyle> {
  using StringKind::StringKind;
  static const TitleBarStyle Default;
  static const TitleBarStyle Hidden;
  static const TitleBarStyle HiddenInset;
};
inline const TitleBarStyle TitleBarStyle::Default{""};
inline const TitleBarStyle TitleBarStyle::Hidden{"hidden"};
inline const TitleBarStyle TitleBarStyle::HiddenInset{"hiddenInset"};

}  // namespace vexo::platform

template <typename T>
  requires std::is_base_of_v<vexo::platform::StringKind<T>, T>
struct std::hash<T> {
  size_t operator()(const T& v) const { return std::hash<std::string>()(v.str()); }
};

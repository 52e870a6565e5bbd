// Strong string types for the contract's string-valued kinds: unknown text is kept as it is,
// and the listed values are named constants of each type.
#pragma once

#include "vexo/base/string_type.h"

namespace vexo::platform {

// The contract's string kinds are the base library's strong string type.
using base::StringType;

// The light, dark or system appearance a back end follows.
struct ThemeSource : StringType<ThemeSource> {
  using StringType::StringType;
  static const ThemeSource Dark;
  static const ThemeSource Light;
  static const ThemeSource System;
};
inline const ThemeSource ThemeSource::Dark{"dark"};
inline const ThemeSource ThemeSource::Light{"light"};
inline const ThemeSource ThemeSource::System{"system"};

// The name of a power notification handed to PowerEvent of the application handler.
struct PowerEventName : StringType<PowerEventName> {
  using StringType::StringType;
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
struct MessageBoxType : StringType<MessageBoxType> {
  using StringType::StringType;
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
struct TitleBarStyle : StringType<TitleBarStyle> {
  using StringType::StringType;
  static const TitleBarStyle Default;
  static const TitleBarStyle Hidden;
  static const TitleBarStyle HiddenInset;
};
inline const TitleBarStyle TitleBarStyle::Default{""};
inline const TitleBarStyle TitleBarStyle::Hidden{"hidden"};
inline const TitleBarStyle TitleBarStyle::HiddenInset{"hiddenInset"};

}  // namespace vexo::platform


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
inline const ThemeSource ThemeSource::Dark{vexo::base::Listed, "dark"};
inline const ThemeSource ThemeSource::Light{vexo::base::Listed, "light"};
inline const ThemeSource ThemeSource::System{vexo::base::Listed, "system"};

// The name of a power notification handed to PowerEvent of the application handler.
struct PowerEventName : StringType<PowerEventName> {
  using StringType::StringType;
  static const PowerEventName Suspend;
  static const PowerEventName Resume;
  static const PowerEventName LockScreen;
  static const PowerEventName UnlockScreen;
};
inline const PowerEventName PowerEventName::Suspend{vexo::base::Listed, "suspend"};
inline const PowerEventName PowerEventName::Resume{vexo::base::Listed, "resume"};
inline const PowerEventName PowerEventName::LockScreen{vexo::base::Listed, "lock-screen"};
inline const PowerEventName PowerEventName::UnlockScreen{vexo::base::Listed, "unlock-screen"};

// The kind of a message box; the listed ones carry an icon.
struct MessageBoxType : StringType<MessageBoxType> {
  using StringType::StringType;
  static const MessageBoxType None;
  static const MessageBoxType Info;
  static const MessageBoxType Warning;
  static const MessageBoxType Error;
  static const MessageBoxType Question;
};
inline const MessageBoxType MessageBoxType::None{vexo::base::Listed, ""};
inline const MessageBoxType MessageBoxType::Info{vexo::base::Listed, "info"};
inline const MessageBoxType MessageBoxType::Warning{vexo::base::Listed, "warning"};
inline const MessageBoxType MessageBoxType::Error{vexo::base::Listed, "error"};
inline const MessageBoxType MessageBoxType::Question{vexo::base::Listed, "question"};

// How a window shows its title bar; both hidden styles keep the window buttons.
struct TitleBarStyle : StringType<TitleBarStyle> {
  using StringType::StringType;
  static const TitleBarStyle Default;
  static const TitleBarStyle Hidden;
  static const TitleBarStyle HiddenInset;
};
inline const TitleBarStyle TitleBarStyle::Default{vexo::base::Listed, ""};
inline const TitleBarStyle TitleBarStyle::Hidden{vexo::base::Listed, "hidden"};
inline const TitleBarStyle TitleBarStyle::HiddenInset{vexo::base::Listed, "hiddenInset"};

}  // namespace vexo::platform


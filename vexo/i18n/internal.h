// Where message formatting meets the number and date formatters: one call for each, so the
// formatters can be connected without touching the message code.
#pragma once

#include <string>
#include <string_view>

#include "vexo/i18n/value.h"

namespace vexo::i18n::detail {

// What a message's number style asks of the number formatter.
struct messageNumberStyle {
  bool Percent = false;
  bool Integer = false;
  int MinFractionDigits = 0;
  int MaxFractionDigits = 0;  // 0 or less: the pattern's maximum, unless a minimum is set
  bool NoGrouping = false;
  bool HalfEven = false;
};

// A decimal numeral (optional "-", ASCII digits, optional "." and digits) for a locale.
std::string formatMessageNumber(std::string_view locale, std::string_view digits,
                                const messageNumberStyle& style);

// The number text used until a locale's formatter is connected: English symbols, groups of
// three, at most three fraction digits.
std::string plainNumber(std::string_view digits, const messageNumberStyle& style);

// A point in time for a date, time or datetime argument ("date", "time", "datetime") with the
// argument's style; RFC 3339 until linkTimes has run.
std::string formatMessageDate(std::string_view locale, const ZonedTime& t, std::string_view kind,
                              std::string_view style);

// Connects the date formatter to messages, once per process.
void linkTimes();
// Back to the RFC 3339 form, for tests that need the state before linking.
void unlinkTimes();

// RFC 3339 with seconds and the zone offset, Z for UTC.
std::string formatTime(const ZonedTime& t);

}  // namespace vexo::i18n::detail

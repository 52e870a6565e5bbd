// The rich-text clipboard: a copy puts one item with "application/x-vexo-rich-text" (the text's
// JSON form naming the copy by a token), "text/html" and "text/plain"; a paste takes the
// richest representation it understands. Inside the process a pasted copy is exactly the
// Text that was copied; elsewhere its JSON content is read, as outside input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vexo/transfer/data.h"
#include "vexo/ui/richtext/text.h"

namespace vexo::ui::richtext {

inline constexpr std::string_view kClipFormat = "application/x-vexo-rich-text";
// Pasted JSON beyond these is not read.
inline constexpr int64_t kMaxClipBytes = int64_t{64} << 20;
inline constexpr int kMaxClipDepth = 16;
// Attachment sizes outside (0, this] are read as 0.
inline constexpr float kMaxClipAttachmentSize = 100000;

namespace detail {
// One item with the three representations of t.
transfer::Data clipboardData(const Text& t);
// t's JSON with a new copy token, t kept as the process's last copy.
std::string encodeClip(const Text& t);
// The copied Text when the token is this process's last copy, else the JSON's paragraphs;
// none for unreadable JSON and for a token unknown here without paragraphs.
std::optional<Text> decodeClip(std::string_view json);
// The process's token: 26 base32 characters from the secure random source.
const std::string& processToken();
}  // namespace detail

}  // namespace vexo::ui::richtext

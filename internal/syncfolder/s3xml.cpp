/*
 * Reads XML answers into a flat map of the elements under the root, writes the list that completes
 * a multipart upload, and turns a failed answer into an error. xmlRootChildren walks the document
 * once with a stack of open element names, and a structural slip ends in malformed() with no
 * partial map. s3ErrorOf uses that parser only to find the code, so an unreadable body still
 * yields an error with its status.
 */
#include "internal/syncfolder/s3xml.h"

#include <memory>

#include <fmt/format.h>

#include "internal/syncfolder/store.h"
#include "vexo/base/utf8.h"

namespace plenith::syncfolder {

using vexo::base::Fail;
using vexo::base::NewError;
using vexo::base::Result;

namespace {

constexpr int kMaxDepth = 64;

Result<std::map<std::string, std::string>> malformed() { return Fail(NewError("malformed XML answer")); }

// Bytes from 0x80 up are accepted so UTF-8 names pass; without the cast, a signed char would be
// negative there and never match.
bool nameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

std::string_view localName(std::string_view n) {
  size_t colon = n.rfind(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Decodes the five named entities and character references; false on any other "&".
bool appendText(std::string& out, std::string_view t) {
  for (size_t i = 0; i < t.size();) {
    if (t[i] != '&') {
      out += t[i++];
      continue;
    }
    size_t semi = t.find(';', i);
    // At most 11 characters may stand between the ampersand and the semicolon. The highest code
    // point in hex, &#x10FFFF;, needs 8.
    if (semi == std::string_view::npos || semi - i > 12) return false;
    std::string_view ent = t.substr(i + 1, semi - i - 1);
    if (ent == "lt") out += '<';
    else if (ent == "gt") out += '>';
    else if (ent == "amp") out += '&';
    else if (ent == "quot") out += '"';
    else if (ent == "apos") out += '\'';
    else if (ent.starts_with("#")) {
      bool hex = ent.size() > 1 && (ent[1] == 'x');
      std::string_view digits = ent.substr(hex ? 2 : 1);
      if (digits.empty()) return false;
      uint32_t v = 0;
      for (char c : digits) {
        int d = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        v = v * (hex ? 16 : 10) + static_cast<uint32_t>(d);
        // Checked after each digit, so v is at most 0x10FFFF before the next multiplication and
        // cannot wrap in 32 bits. For &#x2F; v goes 2, then 2 * 16 + 15 = 47, a slash.
        if (v > 0x10FFFF) return false;
      }
      if (v == 0 || !vexo::base::ValidRune(static_cast<char32_t>(v))) return false;
      vexo::base::AppendRune(out, static_cast<char32_t>(v));
    } else {
      return false;
    }
    i = semi + 1;
  }
  return true;
}

}  // namespace

Result<std::map<std::string, std::string>> xmlRootChildren(std::string_view doc) {
  std::map<std::string, std::string> out;
  // Full names of the open elements, root first. Size 1 means directly in the root; 2 or more
  // means inside one of its children.
  std::vector<std::string> stack;
  std::string childName, childText;
  bool rootDone = false;
  size_t i = 0;
  while (i < doc.size()) {
    if (doc[i] != '<') {
      size_t lt = doc.find('<', i);
      std::string_view text = doc.substr(i, lt == std::string_view::npos ? std::string_view::npos : lt - i);
      // Text at any depth below a child joins that child's value: x, then a nested element holding
      // y, then z give xyz. Text directly in the root is dropped undecoded.
      if (stack.size() >= 2) {
        if (!appendText(childText, text)) return malformed();
      } else if (text.find_first_not_of(" \t\r\n") != std::string_view::npos && stack.empty()) {
        return malformed();  // text outside the root
      }
      if (lt == std::string_view::npos) break;
      i = lt;
      continue;
    }
    std::string_view rest = doc.substr(i);
    if (rest.starts_with("<?")) {
      size_t end = doc.find("?>", i);
      if (end == std::string_view::npos || !stack.empty()) return malformed();
      i = end + 2;
      continue;
    }
    if (rest.starts_with("<!--")) {
      size_t end = doc.find("-->", i);
      if (end == std::string_view::npos) return malformed();
      i = end + 3;
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      size_t end = doc.find("]]>", i);
      if (end == std::string_view::npos || stack.empty()) return malformed();
      if (stack.size() >= 2) childText.append(doc.substr(i + 9, end - i - 9));
      i = end + 3;
      continue;
    }
    // Must come after the comment and CDATA cases, which begin with the same two characters.
    if (rest.starts_with("<!")) return malformed();  // no DTD
    size_t gt = doc.find('>', i);
    if (gt == std::string_view::npos) return malformed();
    std::string_view tag = doc.substr(i + 1, gt - i - 1);
    i = gt + 1;
    bool closing = tag.starts_with('/');
    if (closing) tag.remove_prefix(1);
    bool selfClosing = !closing && tag.ends_with('/');
    if (selfClosing) tag.remove_suffix(1);
    size_t n = 0;
    while (n < tag.size() && nameChar(tag[n])) ++n;
    std::string_view name = tag.substr(0, n);
    if (name.empty()) return malformed();
    if (closing) {
      if (stack.empty() || stack.back() != name || tag.substr(n).find_first_not_of(" \t\r\n") != std::string_view::npos) {
        return malformed();
      }
      stack.pop_back();
      // Size 1 after the pop means a child of the root has just closed; deeper closings leave
      // childText to keep growing. The moved-from string is cleared before the next child uses it.
      if (stack.size() == 1) out[childName] = std::move(childText);
      if (stack.empty()) rootDone = true;
      continue;
    }
    if (rootDone && stack.empty()) return malformed();  // a second root
    if (stack.size() == 1) {
      childName = std::string(localName(name));
      childText.clear();
    }
    // A self-closing element is never pushed, so its end is handled here: as the root it completes
    // the document, directly under the root it stores an empty value, and deeper it adds nothing.
    if (selfClosing) {
      if (stack.empty()) rootDone = true;
      else if (stack.size() == 1) out[childName] = "";
      continue;
    }
    if (static_cast<int>(stack.size()) >= kMaxDepth) return malformed();
    stack.emplace_back(name);
  }
  // Rejects a document that was cut off, and also one without a root, such as an empty body.
  if (!stack.empty() || !rootDone) return malformed();
  return out;
}

std::string xmlEscape(std::string_view s) {
  std::string out;
  // Each input character is looked at once, so the ampersand of an entity just written is not
  // escaped again.
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string completeMultipartXML(const std::vector<part>& parts) {
  std::string out = "<CompleteMultipartUpload>";
  // Parts are written in the order given. S3 wants ascending part numbers, so the caller must pass
  // them that way.
  for (const part& p : parts) {
    out += fmt::format("<Part><PartNumber>{}</PartNumber><ETag>{}</ETag></Part>", p.Number, xmlEscape(p.ETag));
  }
  return out + "</CompleteMultipartUpload>";
}

namespace {

std::string_view reasonPhrase(int64_t status) {
  static const std::pair<int64_t, std::string_view> texts[] = {
      {301, "Moved Permanently"}, {302, "Found"}, {304, "Not Modified"}, {307, "Temporary Redirect"},
      {308, "Permanent Redirect"}, {400, "Bad Request"}, {401, "Unauthorized"}, {403, "Forbidden"},
      {404, "Not Found"}, {405, "Method Not Allowed"}, {409, "Conflict"}, {411, "Length Required"},
      {412, "Precondition Failed"}, {416, "Range Not Satisfiable"}, {429, "Too Many Requests"},
      {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
      {503, "Service Unavailable"}, {504, "Gateway Timeout"}};
  for (auto [code, text] : texts) {
    if (code == status) return text;
  }
  return "";
}

}  // namespace

vexo::base::Error s3ErrorOf(int64_t status, std::string_view body) {
  auto d = std::make_shared<s3Error>();
  d->Status = status;
  if (static_cast<int64_t>(body.size()) <= kMaxErrorBody) {
    if (auto xml = xmlRootChildren(body)) {
      if (auto it = xml->find("Code"); it != xml->end()) d->Code = it->second;
    }
  }
  // The code is shown in messages: keep it to one printable line of bounded length.
  std::string code;
  for (char c : d->Code) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f && code.size() < 128) code += c;
  }
  // The phrase stands in when the body was too large, malformed or without a Code, or when
  // filtering left nothing. With an unlisted status the text after the colon is then empty.
  d->Code = code.empty() ? std::string(reasonPhrase(status)) : code;
  std::string text = fmt::format("S3 {}: {}", status, d->Code);
  // Stays null for other statuses, so a 403 or 500 matches neither sentinel.
  const vexo::base::Error* cause = nullptr;
  if (status == 404) cause = &ErrObjectMissing;
  if (status == 409 || status == 412) cause = &ErrObjectChanged;
  return vexo::base::WithDetail(std::move(text), std::move(d), cause);
}

}  // namespace plenith::syncfolder

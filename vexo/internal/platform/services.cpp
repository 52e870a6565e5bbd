/*
 * Holds the calculations behind the service contracts: placing flyouts and windows on screens, and
 * reading authentication headers and PEM text. Flyout::Place turns side and alignment into
 * gravities, then solves the two axes separately with placeAxis. The functions work on their
 * arguments alone and keep no state, and the parsers answer malformed text with empty or partial
 * values instead of errors.
 */
#include "vexo/internal/platform/services.h"

#include "vexo/base/base64.h"
#include "vexo/base/strings.h"

#include <algorithm>
#include <cctype>

namespace vexo::platform {
namespace {

struct axisPlacement {
  int64_t pos = 0;
  int64_t extent = 0;
  bool flipped = false;
};

// Gravities -1, 0 and 1 pick the start, middle or end of a length through (g + 1) / 2. For an
// anchor at 100 of length 20, gA 1, gF -1, off 4 and ext 50, the position is 100 + 20 + 4 = 124.
axisPlacement placeAxis(int64_t aStart, int64_t aExt, int64_t gA, int64_t gF, int64_t off,
                        int64_t ext, int64_t wStart, int64_t wExt) {
  int64_t wEnd = wStart + wExt;
  axisPlacement p{aStart + aExt * (gA + 1) / 2 + off - ext * (gF + 1) / 2, ext, false};
  if (p.pos < wStart || p.pos + ext > wEnd) {
    // Negates both gravities and the offset. In a work range of 0 to 160 the example ends at 174,
    // so it mirrors to 100 - 4 - 50 = 46. The mirrored place is taken only if it fits completely.
    int64_t mirrored = aStart + aExt * (1 - gA) / 2 - off - (1 - gF) * ext / 2;
    if (mirrored >= wStart && mirrored + ext <= wEnd) {
      p.pos = mirrored;
      p.flipped = true;
    }
  }
  // The start is corrected after the end, so an oversized flyout begins at the work area's start
  // and is then cut. An extent of 200 in 0 to 160 moves to -40, then 0, and shrinks to 160.
  if (p.pos + p.extent > wEnd) p.pos = wEnd - p.extent;
  if (p.pos < wStart) p.pos = wStart;
  if (p.pos + p.extent > wEnd) p.extent = wEnd - p.pos;
  if (p.extent <= 0) p.extent = 1;
  return p;
}

int64_t overlap(int64_t a, int64_t aLen, int64_t b, int64_t bLen) {
  return std::max<int64_t>(0, std::min(a + aLen, b + bLen) - std::max(a, b));
}

// The last pixel is start + len - 1, so a point at start + len is already 1 away.
int64_t distance(int64_t c, int64_t start, int64_t len) {
  if (c < start) return start - c;
  if (c > start + len - 1) return c - (start + len - 1);
  return 0;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

FlyoutGravities Flyout::Gravities() const {
  // Maps Start, Center and End from 0, 1, 2 to gravities -1, 0, 1.
  int64_t a = static_cast<int64_t>(Align) - 1;
  switch (Side) {
    case platform::Side::Below:
      return {{a, 1}, {a, -1}, 0, Gap};
    case platform::Side::Above:
      return {{a, -1}, {a, 1}, 0, -Gap};
    case platform::Side::Right:
      return {{1, a}, {-1, a}, Gap, 0};
    case platform::Side::Left:
      return {{-1, a}, {1, a}, -Gap, 0};
  }
  // A value outside the enumeration is placed as Below.
  return {{a, 1}, {a, -1}, 0, Gap};
}

FlyoutPlacement Flyout::Place(Rect anchor, Size size, Rect work) const {
  FlyoutGravities g = Gravities();
  auto x = placeAxis(anchor.X, anchor.Width, g.Anchor.X, g.Flyout.X, g.DX, size.Width, work.X,
                     work.Width);
  auto y = placeAxis(anchor.Y, anchor.Height, g.Anchor.Y, g.Flyout.Y, g.DY, size.Height, work.Y,
                     work.Height);
  return {{x.pos, y.pos, x.extent, y.extent}, x.flipped, y.flipped};
}

Rect WorkAreaFor(Rect r, const std::vector<Display>& displays) {
  const Display* best = nullptr;
  int64_t bestArea = 0;
  for (const auto& d : displays) {
    int64_t area = overlap(r.X, r.Width, d.WorkArea.X, d.WorkArea.Width) *
                   overlap(r.Y, r.Height, d.WorkArea.Y, d.WorkArea.Height);
    // The strict comparison keeps the earlier display on a tie and never picks one without
    // overlap.
    if (area > bestArea) {
      best = &d;
      bestArea = area;
    }
  }
  if (best == nullptr) {
    // Distance is measured from the rectangle's centre to the full bounds, not the work area.
    // Squared distances give the same order as real ones.
    int64_t cx = r.X + r.Width / 2, cy = r.Y + r.Height / 2;
    int64_t bestDist = 0;
    for (const auto& d : displays) {
      int64_t dx = distance(cx, d.Bounds.X, d.Bounds.Width);
      int64_t dy = distance(cy, d.Bounds.Y, d.Bounds.Height);
      int64_t dist = dx * dx + dy * dy;
      if (best == nullptr || dist < bestDist) {
        best = &d;
        bestDist = dist;
      }
    }
  }
  return best == nullptr ? Rect{} : best->WorkArea;
}

Rect Centered(Rect area, Size size) {
  int64_t w = std::min(size.Width, area.Width), h = std::min(size.Height, area.Height);
  return {area.X + (area.Width - w) / 2, area.Y + (area.Height - h) / 2, w, h};
}

AuthChallenge ParseAuthChallenge(std::string_view value) {
  value = base::TrimSpace(value);
  AuthChallenge out;
  size_t sep = value.find_first_of(" \t,");
  if (sep == std::string_view::npos) {
    out.Scheme = base::ASCIILower(value);
    return out;
  }
  out.Scheme = base::ASCIILower(value.substr(0, sep));
  std::string_view rest = value.substr(sep);
  bool found = false;
  // Each round consumes at least one "=", so the loop ends; text without one is ignored.
  while (true) {
    while (!rest.empty() && (blank(rest.front()) || rest.front() == ',')) rest.remove_prefix(1);
    size_t eq = rest.find('=');
    if (eq == std::string_view::npos) break;
    std::string_view name = base::TrimSpace(rest.substr(0, eq));
    rest.remove_prefix(eq + 1);
    while (!rest.empty() && blank(rest.front())) rest.remove_prefix(1);
    std::string val;
    if (!rest.empty() && rest.front() == '"') {
      size_t i = 1;
      for (; i < rest.size() && rest[i] != '"'; ++i) {
        // A backslash makes the next character literal, so an escaped quote does not end the
        // value.
        if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
        val.push_back(rest[i]);
      }
      // Without a closing quote i equals the size, and i + 1 would go past the end.
      rest.remove_prefix(std::min(rest.size(), i + 1));
    } else {
      size_t end = rest.find_first_of(", \t");
      val = std::string(rest.substr(0, end));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    // A separate flag is needed because a first realm may be empty and must still win over later
    // ones.
    if (!found && base::ASCIILower(name) == "realm") {
      out.Realm = std::move(val);
      found = true;
    }
  }
  return out;
}

std::string pemCertificate(std::string_view pem) {
  constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----";
  auto b = pem.find(begin);
  if (b == std::string_view::npos) return "";
  pem.remove_prefix(b + begin.size());
  // The begin marker is already cut off, so this finds an end marker after it and ignores earlier
  // ones.
  auto e = pem.find("-----END");
  if (e == std::string_view::npos) return "";
  std::string text;
  for (char c : pem.substr(0, e)) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') text += c;
  }
  auto der = base::Base64Decode(text);
  return der ? *der : "";
}

}  // namespace vexo::platform

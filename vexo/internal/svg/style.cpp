/*
 * Turns SVG property text into typed values and folds an element's declarations into one computed
 * style. computeStyle copies the parent's style, resets what does not inherit, then walks the
 * declarations in order and hands each value to the parser for its type. The parsers in the header
 * that return bool write their output only on success, so a bad value of those kinds leaves the
 * earlier one in force. parseAspect, parseViewBox and viewBoxTransform serve the viewport instead:
 * they read the two attributes and build the matrix that fits a view box into a given width and
 * height.
 */
#include "vexo/internal/svg/style.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "vexo/base/unicode.h"
#include "vexo/internal/svg/dom.h"

namespace vexo::svg::detail {
namespace {

// Compares sizes first, so texts of different length are rejected without building two lowercased
// copies.
bool equalFold(std::string_view a, std::string_view b) { return a.size() == b.size() && base::ToLower(a) == base::ToLower(b); }

// Built once, on the first call. Keys are lower case, so text must be lowercased before the
// lookup. Values are packed as 0xRRGGBB without alpha, and parseColor adds an alpha of 1.
const std::unordered_map<std::string_view, uint32_t>& namedColors() {
  static const std::unordered_map<std::string_view, uint32_t> table = {
      {"aliceblue", 0xf0f8ff}, {"antiquewhite", 0xfaebd7}, {"aqua", 0x00ffff},
      {"aquamarine", 0x7fffd4}, {"azure", 0xf0ffff}, {"beige", 0xf5f5dc},
      {"bisque", 0xffe4c4}, {"black", 0x000000}, {"blanchedalmond", 0xffebcd},
      {"blue", 0x0000ff}, {"blueviolet", 0x8a2be2}, {"brown", 0xa52a2a},
      {"burlywood", 0xdeb887}, {"cadetblue", 0x5f9ea0}, {"chartreuse", 0x7fff00},
      {"chocolate", 0xd2691e}, {"coral", 0xff7f50}, {"cornflowerblue", 0x6495ed},
      {"cornsilk", 0xfff8dc}, {"crimson", 0xdc143c}, {"cyan", 0x00ffff},
      {"darkblue", 0x00008b}, {"darkcyan", 0x008b8b}, {"darkgoldenrod", 0xb8860b},
      {"darkgray", 0xa9a9a9}, {"darkgreen", 0x006400}, {"darkgrey", 0xa9a9a9},
      {"darkkhaki", 0xbdb76b}, {"darkmagenta", 0x8b008b}, {"darkolivegreen", 0x556b2f},
      {"darkorange", 0xff8c00}, {"darkorchid", 0x9932cc}, {"darkred", 0x8b0000},
      {"darksalmon", 0xe9967a}, {"darkseagreen", 0x8fbc8f}, {"darkslateblue", 0x483d8b},
      {"darkslategray", 0x2f4f4f}, {"darkslategrey", 0x2f4f4f}, {"darkturquoise", 0x00ced1},
      {"darkviolet", 0x9400d3}, {"deeppink", 0xff1493}, {"deepskyblue", 0x00bfff},
      {"dimgray", 0x696969}, {"dimgrey", 0x696969}, {"dodgerblue", 0x1e90ff},
      {"firebrick", 0xb22222}, {"floralwhite", 0xfffaf0}, {"forestgreen", 0x228b22},
      {"fuchsia", 0xff00ff}, {"gainsboro", 0xdcdcdc}, {"ghostwhite", 0xf8f8ff},
      {"gold", 0xffd700}, {"goldenrod", 0xdaa520}, {"gray", 0x808080},
      {"green", 0x008000}, {"greenyellow", 0xadff2f}, {"grey", 0x808080},
      {"honeydew", 0xf0fff0}, {"hotpink", 0xff69b4}, {"indianred", 0xcd5c5c},
      {"indigo", 0x4b0082}, {"ivory", 0xfffff0}, {"khaki", 0xf0e68c},
      {"lavender", 0xe6e6fa}, {"lavenderblush", 0xfff0f5}, {"lawngreen", 0x7cfc00},
      {"lemonchiffon", 0xfffacd}, {"lightblue", 0xadd8e6}, {"lightcoral", 0xf08080},
      {"lightcyan", 0xe0ffff}, {"lightgoldenrodyellow", 0xfafad2}, {"lightgray", 0xd3d3d3},
      {"lightgreen", 0x90ee90}, {"lightgrey", 0xd3d3d3}, {"lightpink", 0xffb6c1},
      {"lightsalmon", 0xffa07a}, {"lightseagreen", 0x20b2aa}, {"lightskyblue", 0x87cefa},
      {"lightslategray", 0x778899}, {"lightslategrey", 0x778899}, {"lightsteelblue", 0xb0c4de},
      {"lightyellow", 0xffffe0}, {"lime", 0x00ff00}, {"limegreen", 0x32cd32},
      {"linen", 0xfaf0e6}, {"magenta", 0xff00ff}, {"maroon", 0x800000},
      {"mediumaquamarine", 0x66cdaa}, {"mediumblue", 0x0000cd}, {"mediumorchid", 0xba55d3},
      {"mediumpurple", 0x9370db}, {"mediumseagreen", 0x3cb371}, {"mediumslateblue", 0x7b68ee},
      {"mediumspringgreen", 0x00fa9a}, {"mediumturquoise", 0x48d1cc}, {"mediumvioletred", 0xc71585},
      {"midnightblue", 0x191970}, {"mintcream", 0xf5fffa}, {"mistyrose", 0xffe4e1},
      {"moccasin", 0xffe4b5}, {"navajowhite", 0xffdead}, {"navy", 0x000080},
      {"oldlace", 0xfdf5e6}, {"olive", 0x808000}, {"olivedrab", 0x6b8e23},
      {"orange", 0xffa500}, {"orangered", 0xff4500}, {"orchid", 0xda70d6},
      {"palegoldenrod", 0xeee8aa}, {"palegreen", 0x98fb98}, {"paleturquoise", 0xafeeee},
      {"palevioletred", 0xdb7093}, {"papayawhip", 0xffefd5}, {"peachpuff", 0xffdab9},
      {"peru", 0xcd853f}, {"pink", 0xffc0cb}, {"plum", 0xdda0dd},
      {"powderblue", 0xb0e0e6}, {"purple", 0x800080}, {"rebeccapurple", 0x663399},
      {"red", 0xff0000}, {"rosybrown", 0xbc8f8f}, {"royalblue", 0x4169e1},
      {"saddlebrown", 0x8b4513}, {"salmon", 0xfa8072}, {"sandybrown", 0xf4a460},
      {"seagreen", 0x2e8b57}, {"seashell", 0xfff5ee}, {"sienna", 0xa0522d},
      {"silver", 0xc0c0c0}, {"skyblue", 0x87ceeb}, {"slateblue", 0x6a5acd},
      {"slategray", 0x708090}, {"slategrey", 0x708090}, {"snow", 0xfffafa},
      {"springgreen", 0x00ff7f}, {"steelblue", 0x4682b4}, {"tan", 0xd2b48c},
      {"teal", 0x008080}, {"thistle", 0xd8bfd8}, {"tomato", 0xff6347},
      {"turquoise", 0x40e0d0}, {"violet", 0xee82ee}, {"wheat", 0xf5deb3},
      {"white", 0xffffff}, {"whitesmoke", 0xf5f5f5}, {"yellow", 0xffff00},
      {"yellowgreen", 0x9acd32},
  };
  return table;
}

// A new property needs an entry here and a branch in both computeStyle and style::inherit, since
// each of the three lists the names separately.
constexpr std::string_view kProperties[] = {
    "fill", "fill-opacity", "fill-rule", "stroke", "stroke-width", "stroke-opacity",
    "stroke-linecap", "stroke-linejoin", "stroke-miterlimit", "stroke-dasharray",
    "stroke-dashoffset", "opacity", "color", "display", "visibility", "paint-order",
    "clip-path", "clip-rule", "mask", "mask-type", "stop-color", "stop-opacity"};

bool isSep(char c) { return isSpace(c) || c == ','; }

// Splits on runs of separators, so "1,,2" gives two fields and no empty ones. The results are
// views into s, which must outlive them.
std::vector<std::string_view> fields(std::string_view s, bool commas) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (commas ? isSep(s[i]) : isSpace(s[i]))) i++;
    size_t b = i;
    while (i < s.size() && !(commas ? isSep(s[i]) : isSpace(s[i]))) i++;
    if (i > b) out.push_back(s.substr(b, i - b));
  }
  return out;
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

bool hexDigit(char c, int& v) {
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  else return false;
  return true;
}

// Takes the digits after '#'. Lengths 3 and 4 are short forms, 6 and 8 are full ones, and the rest
// fail. Without a fourth component alpha stays 1.
bool parseHex(std::string_view d, rgba& out) {
  // Keeps the loop below inside v, which holds eight digits.
  if (d.size() > 8) return false;
  int v[8];
  for (size_t i = 0; i < d.size(); i++)
    if (!hexDigit(d[i], v[i])) return false;
  double c[4] = {0, 0, 0, 1};
  if (d.size() == 3 || d.size() == 4) {
    // Multiplying by 17 repeats the digit: F is 15, and 15 * 17 = 255, the same as FF.
    for (size_t i = 0; i < d.size(); i++) c[i] = v[i] * 17 / 255.0;
  } else if (d.size() == 6 || d.size() == 8) {
    for (size_t i = 0; i < d.size() / 2; i++) c[i] = (v[2 * i] * 16 + v[2 * i + 1]) / 255.0;
  } else {
    return false;
  }
  out = {c[0], c[1], c[2], c[3]};
  return true;
}

// Splits the arguments of a colour function, accepting both the comma form and the form with a
// slash before alpha. The fields are copied into strings because the views point into the local s.
bool colorArgs(std::string_view args, std::vector<std::string>& out) {
  std::string s;
  for (char c : args) {
    // The added spaces make the slash a field of its own even in "0/50%".
    if (c == '/') s += " / ";
    else s += c;
  }
  auto f = fields(s, true);
  out.clear();
  // A slash is valid only as the fourth of five fields, and is dropped: "255 0 0 / 50%" gives four
  // values. Elsewhere it fails the whole list in the loop below.
  if (f.size() == 5 && f[3] == "/") {
    for (size_t i : {0, 1, 2, 4}) out.emplace_back(f[i]);
    return true;
  }
  for (auto x : f) {
    if (x == "/") return false;
    out.emplace_back(x);
  }
  return true;
}

bool parseRGB(std::string_view args, rgba& out) {
  std::vector<std::string> f;
  if (!colorArgs(args, f) || (f.size() != 3 && f.size() != 4)) return false;
  double c[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < f.size(); i++) {
    std::string_view x = f[i];
    bool pct = !x.empty() && x.back() == '%';
    if (pct) x.remove_suffix(1);
    double n;
    if (!parseNumber(x, n)) return false;
    // Colour channels run to 255 and alpha to 1, while a percentage means the same for both: "255"
    // gives 1, "50%" gives 0.5, and a fourth field "0.5" stays 0.5. Values out of range are
    // clamped, not refused.
    c[i] = clamp01(pct ? n / 100 : (i == 3 ? n : n / 255));
  }
  out = {c[0], c[1], c[2], c[3]};
  return true;
}

bool parseHSL(std::string_view args, rgba& out) {
  std::vector<std::string> f;
  if (!colorArgs(args, f) || (f.size() != 3 && f.size() != 4)) return false;
  std::string_view hue = f[0];
  double factor = 1;
  // Each factor converts the unit to degrees. "grad" must be tried before "rad", because it ends
  // in "rad" too and would otherwise leave "100g" as the number.
  for (auto [unit, k] : {std::pair<std::string_view, double>{"deg", 1}, {"grad", 0.9},
                         {"rad", 57.29577951308232}, {"turn", 360}}) {
    if (hue.size() >= unit.size() && hue.substr(hue.size() - unit.size()) == unit) {
      hue.remove_suffix(unit.size());
      factor = k;
      break;
    }
  }
  double h;
  if (!parseNumber(hue, h)) return false;
  double v[3] = {0, 0, 1};
  for (size_t i = 1; i < f.size(); i++) {
    std::string_view x = f[i];
    bool pct = !x.empty() && x.back() == '%';
    // Saturation and lightness must be percentages, so "hsl(0, 100, 50)" fails. Alpha may be
    // either form.
    if (i < 3 && !pct) return false;
    if (pct) x.remove_suffix(1);
    double n;
    if (!parseNumber(x, n)) return false;
    v[i - 1] = clamp01(pct ? n / 100 : n);
  }
  // fmod keeps the sign of its first operand, so a negative hue needs one more turn: -90 becomes
  // 270.
  h = std::fmod(h * factor, 360);
  if (h < 0) h += 360;
  double s = v[0], l = v[1];
  // Computes one channel; the offsets 0, 8 and 4 select red, green and blue. For hue 0, s = 1 and
  // l = 0.5, red has k = 0 and the clamped term is -1, giving 0.5 + 0.5 = 1. Green has k = 8 and a
  // term of 1, giving 0.
  auto fn = [&](double n) {
    double k = std::fmod(n + h / 30, 12);
    return l - s * std::min(l, 1 - l) * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
  };
  out = {fn(0), fn(8), fn(4), v[2]};
  return true;
}

}  // namespace

bool isProperty(std::string_view name) {
  for (auto p : kProperties)
    if (p == name) return true;
  return false;
}

// The number must be the whole text apart from surrounding space, so a unit or a second number
// makes it fail.
bool parseNumber(std::string_view text, double& out) {
  text = trim(text);
  scanner sc{text};
  double v;
  if (!sc.number(v) || !sc.done()) return false;
  out = v;
  return true;
}

// Falls back to def on bad text, which lets computeStyle pass the current value and keep it. Out
// of range input is clamped: "150%" gives 1 and "-2" gives 0.
double parseOpacity(std::string_view text, double def) {
  text = trim(text);
  bool pct = !text.empty() && text.back() == '%';
  if (pct) text.remove_suffix(1);
  double n;
  if (!parseNumber(text, n)) return def;
  return clamp01(pct ? n / 100 : n);
}

bool parseLength(std::string_view text, double reference, double& out) {
  text = trim(text);
  scanner sc{text};
  double n;
  if (!sc.number(n)) return false;
  // The unit must touch the number: "10 px" leaves " px" here, which matches no branch.
  // Lowercasing makes "5PX" valid.
  std::string unit = base::ToLower(text.substr(sc.pos));
  double v;
  // Absolute units convert at 96 pixels to the inch, so 3pt is 4 * 3 / 3 = 4. Font-relative units
  // use a fixed 16 pixels for em and rem and 8 for ex, as the style carries no font size.
  if (unit.empty() || unit == "px") v = n;
  else if (unit == "%") v = reference * n / 100;
  else if (unit == "pt") v = 4 * n / 3;
  else if (unit == "pc") v = 16 * n;
  else if (unit == "in") v = 96 * n;
  else if (unit == "cm") v = 96 * n / 2.54;
  else if (unit == "mm") v = 96 * n / 25.4;
  else if (unit == "q") v = 96 * n / 101.6;
  else if (unit == "em" || unit == "rem") v = 16 * n;
  else if (unit == "ex") v = 8 * n;
  else return false;
  out = v;
  return true;
}

// Returns an even number of lengths, or an empty list for "none" and for any list that cannot be
// used. One bad or negative entry discards the whole list.
std::vector<double> parseDashes(std::string_view text, double reference) {
  if (text == "none") return {};
  std::vector<double> out;
  double sum = 0;
  for (auto f : fields(text, true)) {
    double v;
    // Written as a negated comparison so that NaN is refused as well as negative lengths.
    if (!parseLength(f, reference, v) || !(v >= 0)) return {};
    out.push_back(v);
    sum += v;
  }
  // A list of zeros has no length to advance along, so it is dropped like a bad one.
  if (!(sum > 0) || !std::isfinite(sum)) return {};
  // An odd list is repeated once so that dashes and gaps pair up: 1 2 3 becomes 1 2 3 1 2 3. The
  // count is taken before the loop because out grows inside it.
  if (out.size() % 2 == 1) {
    size_t n = out.size();
    for (size_t i = 0; i < n; i++) out.push_back(out[i]);
  }
  return out;
}

// Tries hex, then functions, then "transparent", then the named colours. Matching ignores case.
bool parseColor(std::string_view text, rgba& out) {
  text = trim(text);
  size_t icc = text.find("icc-color(");
  // Drops a trailing ICC colour and keeps the plain colour before it: "red icc-color(x, 1)" is
  // read as "red". With nothing in front the text stays whole and fails below as an unknown
  // function.
  if (icc != std::string_view::npos && icc > 0) text = trim(text.substr(0, icc));
  if (text.empty()) return false;
  if (text[0] == '#') return parseHex(text.substr(1), out);
  std::string l = base::ToLower(text);
  size_t open = l.find('(');
  if (open != std::string::npos && open > 0 && l.back() == ')') {
    std::string_view name = std::string_view(l).substr(0, open);
    // The 2 removes both brackets: "rgb(1,2)" has 8 characters and the bracket at 3, so 3
    // characters remain, "1,2". The view points into l, which lives until the return.
    std::string_view args = std::string_view(l).substr(open + 1, l.size() - open - 2);
    if (name == "rgb" || name == "rgba") return parseRGB(args, out);
    if (name == "hsl" || name == "hsla") return parseHSL(args, out);
    return false;
  }
  if (l == "transparent") {
    out = {0, 0, 0, 0};
    return true;
  }
  auto& t = namedColors();
  auto it = t.find(l);
  if (it == t.end()) return false;
  uint32_t v = it->second;
  // Unpacks 0xRRGGBB from the top byte down; 0x663399 gives 0x66 / 255 = 0.4 for red.
  out = {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0, 1};
  return true;
}

// Returns the name after '#', or an empty string if the text is not a reference within the
// document. Spaces and quotes inside the brackets are removed, so "url( '#a b' )" gives "a b".
std::string urlID(std::string_view text) {
  text = trim(text);
  if (text.substr(0, 4) != "url(") return {};
  size_t close = text.find(')');
  if (close == std::string_view::npos) return {};
  std::string_view inner = trim(text.substr(4, close - 4));
  while (!inner.empty() && (inner.front() == '"' || inner.front() == '\'')) inner.remove_prefix(1);
  while (!inner.empty() && (inner.back() == '"' || inner.back() == '\'')) inner.remove_suffix(1);
  if (inner.empty() || inner[0] != '#') return {};
  return std::string(inner.substr(1));
}

// Compares "none" and "url(" exactly and does not trim first, so leading space defeats both.
bool parsePaint(std::string_view text, paintSpec& out) {
  if (text == "none") {
    out = paintSpec{};
    return true;
  }
  if (equalFold(text, "currentColor")) {
    // Only the kind is recorded here, leaving the actual colour to whoever uses the paint.
    out = paintSpec{paintCurrent};
    return true;
  }
  if (text.substr(0, 4) == "url(") {
    std::string id = urlID(text);
    if (id.empty()) return false;
    paintSpec p{paintRef};
    p.id = std::move(id);
    // The search cannot fail, since urlID returned a name only after finding the same bracket.
    std::string_view rest = trim(text.substr(text.find(')') + 1));
    if (!rest.empty()) {
      paintSpec fb;
      // The fallback goes through this same function, but may not be another reference: "url(#g)
      // url(#h)" fails as a whole. Its kind and colour are stored beside the id. A missing
      // fallback and an explicit "none" both end as paintNone.
      if (!parsePaint(rest, fb) || fb.kind == paintRef) return false;
      p.fallback = fb.kind;
      p.color = fb.color;
    }
    out = std::move(p);
    return true;
  }
  rgba c;
  if (!parseColor(text, c)) return false;
  out = paintSpec{paintColor, c};
  return true;
}

// Never fails: unknown text gives the default, centred and without slice. Words are case
// sensitive, so "xmidymid" is unknown and merely happens to equal the default.
aspect parseAspect(std::string_view text) {
  auto w = fields(text, false);
  size_t i = 0;
  if (i < w.size() && w[i] == "defer") i++;
  aspect a;
  if (i >= w.size()) return a;
  if (w[i] == "none") {
    a.none = true;
    return a;
  }
  std::string_view f = w[i];
  auto align = [](std::string_view s, double& v) {
    if (s == "Min") v = 0;
    else if (s == "Mid") v = 0.5;
    else if (s == "Max") v = 1;
    else return false;
    return true;
  };
  double ax, ay;
  // The eight characters are x, three letters, Y, three letters: "xMaxYMin" gives 1 and 0. Both
  // halves go to locals first, so a bad second half does not leave the first one applied. Slice is
  // read only after a valid alignment.
  if (f.size() == 8 && f[0] == 'x' && f[4] == 'Y' && align(f.substr(1, 3), ax) && align(f.substr(5, 3), ay)) {
    a.ax = ax;
    a.ay = ay;
    a.slice = i + 1 < w.size() && w[i + 1] == "slice";
  }
  return a;
}

bool parseViewBox(std::string_view text, box& out) {
  auto n = numbers(text);
  // The negated comparisons refuse zero, negative and NaN sizes, which viewBoxTransform could not
  // divide by.
  if (n.size() != 4 || !(n[2] > 0) || !(n[3] > 0)) return false;
  out = {n[0], n[1], n[2], n[3]};
  return true;
}

// Without none, one scale serves both axes: the larger for slice, which covers the viewport, else
// the smaller, which fits inside. The space left over is shared out by ax and ay. A 10 by 20 box
// in 100 by 100 with slice has scales 10 and 5 and takes 10; its height becomes 200, so ay = 1
// shifts it by (100 - 200) * 1 = -100.
matrix viewBoxTransform(bool none, bool slice, const box& v, double ax, double ay, double width,
                        double height) {
  if (!(v.w > 0) || !(v.h > 0)) return {};
  double sx = width / v.w, sy = height / v.h;
  if (none) return {sx, 0, 0, sy, -v.x * sx, -v.y * sy};
  double s = slice ? std::max(sx, sy) : std::min(sx, sy);
  return {s, 0, 0, s, (width - v.w * s) * ax - v.x * s, (height - v.h * s) * ay - v.y * s};
}

// Copies one property from the parent, including those computeStyle has reset. An unknown name
// changes nothing.
void style::inherit(std::string_view p, const style& parent) {
  if (p == "fill") fill = parent.fill;
  else if (p == "stroke") stroke = parent.stroke;
  else if (p == "fill-opacity") fillOpacity = parent.fillOpacity;
  else if (p == "stroke-opacity") strokeOpacity = parent.strokeOpacity;
  else if (p == "fill-rule") fillEvenOdd = parent.fillEvenOdd;
  else if (p == "clip-rule") clipEvenOdd = parent.clipEvenOdd;
  else if (p == "stroke-width") strokeWidth = parent.strokeWidth;
  else if (p == "stroke-miterlimit") miterLimit = parent.miterLimit;
  else if (p == "stroke-linecap") cap = parent.cap;
  else if (p == "stroke-linejoin") join = parent.join;
  else if (p == "stroke-dasharray") dashes = parent.dashes;
  else if (p == "stroke-dashoffset") dashOffset = parent.dashOffset;
  else if (p == "color") {
    color = parent.color;
    colorSet = parent.colorSet;
  } else if (p == "visibility") visible = parent.visible;
  else if (p == "paint-order") strokeFirst = parent.strokeFirst;
  else if (p == "opacity") opacity = parent.opacity;
  else if (p == "display") display = parent.display;
  else if (p == "clip-path") clipPath = parent.clipPath;
  else if (p == "mask") mask = parent.mask;
  else if (p == "mask-type") maskAlpha = parent.maskAlpha;
  else if (p == "stop-color") stopColor = parent.stopColor;
  else if (p == "stop-opacity") stopOpacity = parent.stopOpacity;
}

// Later declarations override earlier ones, so e.props must already be in order of rising
// precedence. vw and vh are the viewport size used for percentages.
style computeStyle(const elem& e, const style& parent, double vw, double vh) {
  style s = parent;
  // From here to stopOpacity are the properties that do not pass to children unless "inherit" asks
  // for it.
  s.opacity = 1;
  s.display = true;
  s.clipPath.clear();
  s.mask.clear();
  s.maskAlpha = false;
  s.stopColor = paintSpec{paintColor, {0, 0, 0, 1}};
  s.stopOpacity = 1;
  // Percentages of stroke lengths refer to the viewport's normalised diagonal. For 300 by 150 it
  // is sqrt((90000 + 22500) / 2) = 237.17, so a width of 10% is 23.717.
  double diag = std::sqrt((vw * vw + vh * vh) / 2);
  std::string buf;
  for (const decl* d : e.props) {
    const std::string& p = d->name;
    std::string_view v = d->value;
    // Handled before the branches, so no value parser has to know the word.
    if (v == "inherit") {
      s.inherit(p, parent);
      continue;
    }
    if (p == "fill" || p == "stroke") {
      paintSpec ps;
      if (parsePaint(v, ps)) (p == "fill" ? s.fill : s.stroke) = std::move(ps);
    } else if (p == "fill-opacity") {
      s.fillOpacity = parseOpacity(v, s.fillOpacity);
    } else if (p == "stroke-opacity") {
      s.strokeOpacity = parseOpacity(v, s.strokeOpacity);
    } else if (p == "stop-opacity") {
      s.stopOpacity = parseOpacity(v, s.stopOpacity);
    } else if (p == "opacity") {
      s.opacity = parseOpacity(v, s.opacity);
    } else if (p == "fill-rule" || p == "clip-rule") {
      bool& r = p == "fill-rule" ? s.fillEvenOdd : s.clipEvenOdd;
      if (v == "evenodd") r = true;
      else if (v == "nonzero") r = false;
    } else if (p == "stroke-width") {
      double w;
      if (parseLength(v, diag, w) && w >= 0) s.strokeWidth = w;
    } else if (p == "stroke-linecap") {
      if (v == "butt") s.cap = 0;
      else if (v == "round") s.cap = 1;
      else if (v == "square") s.cap = 2;
    } else if (p == "stroke-linejoin") {
      // "miter-clip" and "arcs" are drawn as a plain miter.
      if (v == "miter" || v == "miter-clip" || v == "arcs") s.join = 0;
      else if (v == "round") s.join = 1;
      else if (v == "bevel") s.join = 2;
    } else if (p == "stroke-miterlimit") {
      double m;
      if (parseNumber(v, m) && m >= 1) s.miterLimit = m;
    } else if (p == "stroke-dasharray") {
      // Assigned without a check, unlike its neighbours: a bad list clears inherited dashes
      // instead of keeping them.
      s.dashes = parseDashes(v, diag);
    } else if (p == "stroke-dashoffset") {
      double o;
      if (parseLength(v, diag, o)) s.dashOffset = o;
    } else if (p == "color") {
      rgba c;
      // "currentColor" on color itself would refer to itself, so it keeps the inherited colour and
      // flag.
      if (!equalFold(v, "currentColor") && parseColor(v, c)) {
        s.color = c;
        s.colorSet = true;
      }
    } else if (p == "display") {
      s.display = v != "none";
    } else if (p == "visibility") {
      if (v == "visible") s.visible = true;
      else if (v == "hidden" || v == "collapse") s.visible = false;
    } else if (p == "paint-order") {
      // Only the order of fill and stroke matters, so the first of the two words decides and
      // others are passed over: "normal stroke" gives true.
      bool first = false;
      for (auto w : fields(v, false)) {
        if (w == "stroke") {
          first = true;
          break;
        }
        if (w == "fill") break;
      }
      s.strokeFirst = first;
    } else if (p == "clip-path") {
      // "none" and bad text both yield an empty id, which clears a reference set by an earlier
      // declaration.
      s.clipPath = urlID(v);
    } else if (p == "mask") {
      s.mask = urlID(v);
    } else if (p == "mask-type") {
      s.maskAlpha = v == "alpha";
    } else if (p == "stop-color") {
      rgba c;
      if (equalFold(v, "currentColor")) s.stopColor = paintSpec{paintCurrent};
      else if (parseColor(v, c)) s.stopColor = paintSpec{paintColor, c};
    }
  }
  return s;
}

}  // namespace vexo::svg::detail

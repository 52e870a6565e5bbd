// The router: URI references and their resolution, the history, matching, and the building
// of each level with its page transitions, kept pages and focus.
//
// Sections: references; locations; the history; routes; building a level.
#include "vexo/ui/router.h"

#include <algorithm>
#include <cmath>

#include "vexo/base/log.h"
#include "vexo/base/url.h"
#include "vexo/base/utf8.h"
#include "vexo/ui/access.h"
#include "vexo/ui/engine/access_record.h"
#include "vexo/ui/engine/address_check.h"
#include "vexo/ui/engine/input_core.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/local.h"
#include "vexo/ui/painter.h"

namespace vexo::ui {

using namespace detail;

namespace detail {

// ---- References ---------------------------------------------------------------------------

namespace {

// Bytes of 0x80 and above pass, so raw UTF-8 is accepted here. A percent sign needs two hex digits
// after it within the string: "%41" passes, "%4" and "%zz" do not. parseURIRef calls this first,
// so the parts it yields hold whole escapes.
bool validBytes(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return false;
    if (c == '%') {
      if (i + 2 >= s.size() || base::HexDigit(s[i + 1]) < 0 || base::HexDigit(s[i + 2]) < 0) {
        return false;
      }
    }
  }
  return true;
}

// Decodes bytes, not characters, so the result need not be valid UTF-8. With plus set, "+" becomes
// a space, as queries need; in a path it stays a plus sign. A broken escape makes the whole result
// none rather than a partly decoded string.
std::optional<std::string> unescape(std::string_view s, bool plus) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      if (i + 2 >= s.size() || base::HexDigit(s[i + 1]) < 0 || base::HexDigit(s[i + 2]) < 0) {
        return std::nullopt;
      }
      // "%41" gives 4 * 16 + 1 = 65, the letter A.
      out.push_back(char(base::HexDigit(s[i + 1]) * 16 + base::HexDigit(s[i + 2])));
      i += 2;
    } else if (plus && s[i] == '+') {
      out.push_back(' ');
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Path bytes that stay as they are in the URL form of a path.
bool keepsInPath(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '_': case '.': case '~': case '$': case '&': case '+': case ',': case '/':
    case ':': case ';': case '=': case '@':
      return true;
    default:
      return false;
  }
}

// Works byte by byte: "/a b" becomes "/a%20b", and a two-byte UTF-8 character becomes two escapes.
// The percent sign itself is escaped, so unescape gives back exactly the text that went in.
// Slashes stay, so the segments of the path stay apart.
std::string escapePath(std::string_view p) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : p) {
    auto c = static_cast<unsigned char>(ch);
    if (keepsInPath(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// RFC 3986, section 5.2.4.
std::string removeDots(std::string_view in) {
  std::string out;
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./")) {
      in.remove_prefix(2);
    } else if (in.starts_with("/./")) {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../") || in == "/..") {
      in = in.size() == 3 ? std::string_view("/") : in.substr(3);
      // Drops the last segment already written, with its slash. For "/a/b/../c", out is "/a/b"
      // when "/../" is met, is cut to "/a", and ends as "/a/c". With no slash left in out it
      // becomes empty, so ".." cannot climb above the root.
      size_t cut = out.rfind('/');
      out.resize(cut == std::string::npos ? 0 : cut);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // Moves one segment together with its leading slash. The search starts at 1 when the input
      // begins with a slash, or it would find that slash, move nothing and loop forever.
      size_t next = in.find('/', in[0] == '/' ? 1 : 0);
      if (next == std::string_view::npos) next = in.size();
      out.append(in.substr(0, next));
      in.remove_prefix(next);
    }
  }
  return out;
}

// Lexical cleaning of a slash-rooted path: one slash between names, no "." and no ".."
// (none above the root), no trailing slash but the root's.
std::string cleanPath(std::string_view p) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  // The bound includes p.size(), where substr still gives an empty piece; that piece is skipped
  // below. The step to j + 1 then passes the end and stops the loop.
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view seg = p.substr(i, j - i);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    i = j + 1;
  }
  std::string out;
  for (std::string_view s : parts) {
    out.push_back('/');
    out.append(s);
  }
  return out.empty() ? "/" : out;
}

// Outer slashes do not count, so "/", "" and "//" all have no parts, and patterns may be written
// with or without a leading slash. A doubled slash inside does give an empty part: "a//b" splits
// into "a", "" and "b".
std::vector<std::string> pathParts(std::string_view p) {
  while (!p.empty() && p.front() == '/') p.remove_prefix(1);
  while (!p.empty() && p.back() == '/') p.remove_suffix(1);
  std::vector<std::string> out;
  if (p.empty()) return out;
  size_t i = 0;
  while (true) {
    size_t j = p.find('/', i);
    out.emplace_back(p.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  return out;
}

}  // namespace

// The flags, not the texts, decide which separators are written, so "/a?" keeps its question mark
// although its query is empty.
std::string uriRef::str() const {
  std::string out;
  if (hasScheme) out += scheme + ":";
  if (hasAuthority) out += "//" + authority;
  out += path;
  if (hasQuery) out += "?" + query;
  if (hasFragment) out += "#" + fragment;
  return out;
}

// Takes the parts off the front of s in their fixed order: scheme, authority, path, query,
// fragment. Each step relies on the earlier ones having been removed. The parts stay
// percent-encoded; decoding earlier could turn an escaped "?" or "#" into a separator.
std::optional<uriRef> parseURIRef(std::string_view s) {
  if (!validBytes(s)) return std::nullopt;
  uriRef r;
  size_t end = s.find_first_of("/?#");
  size_t colon = s.find(':');
  if (colon != std::string_view::npos && (end == std::string_view::npos || colon < end)) {
    // A colon in the first segment: a scheme, or a relative path that cannot be written so.
    std::string_view scheme = s.substr(0, colon);
    // "a:b" gets here, but "x/a:b" does not, since its colon follows a slash and belongs to the
    // path.
    if (!base::IsScheme(scheme)) return std::nullopt;
    r.hasScheme = true;
    r.scheme = std::string(scheme);
    s.remove_prefix(colon + 1);
  }
  if (s.starts_with("//")) {
    s.remove_prefix(2);
    size_t a = s.find_first_of("/?#");
    if (a == std::string_view::npos) a = s.size();
    r.hasAuthority = true;
    r.authority = std::string(s.substr(0, a));
    s.remove_prefix(a);
  }
  size_t q = s.find_first_of("?#");
  if (q == std::string_view::npos) q = s.size();
  r.path = std::string(s.substr(0, q));
  s.remove_prefix(q);
  if (s.starts_with("?")) {
    size_t f = s.find('#');
    if (f == std::string_view::npos) f = s.size();
    r.hasQuery = true;
    // The question mark is at 0 and f is the index of "#" or the end, so f - 1 is the length: in
    // "?a=1#b", f is 4 and the query is the 3 bytes "a=1".
    r.query = std::string(s.substr(1, f - 1));
    s.remove_prefix(f);
  }
  if (s.starts_with("#")) {
    r.hasFragment = true;
    r.fragment = std::string(s.substr(1));
  }
  return r;
}

// The more the reference states itself, the less it takes from the base. The fragment comes from
// the reference in every case, never from the base.
uriRef resolveRef(const uriRef& b, const uriRef& r) {
  uriRef t;
  if (r.hasScheme) {
    t = r;
    t.path = removeDots(r.path);
  } else {
    if (r.hasAuthority) {
      t.hasAuthority = true;
      t.authority = r.authority;
      t.path = removeDots(r.path);
      t.hasQuery = r.hasQuery;
      t.query = r.query;
    } else {
      if (r.path.empty()) {
        t.path = b.path;
        // An empty path keeps the base's path, and also its query unless the reference brings one.
        // Against "/list?p=1", "?p=2" leads to "/list?p=2", while "" leads back to "/list?p=1".
        t.hasQuery = r.hasQuery || b.hasQuery;
        t.query = r.hasQuery ? r.query : b.query;
      } else {
        if (r.path[0] == '/') {
          t.path = removeDots(r.path);
        } else if (b.hasAuthority && b.path.empty()) {
          t.path = removeDots("/" + r.path);
        } else {
          size_t cut = b.path.rfind('/');
          // The reference replaces what follows the base's last slash: "sent" against
          // "/mail/inbox" gives "/mail/sent", but against "/mail/inbox/" it gives
          // "/mail/inbox/sent".
          std::string merged = cut == std::string::npos ? "" : b.path.substr(0, cut + 1);
          t.path = removeDots(merged + r.path);
        }
        t.hasQuery = r.hasQuery;
        t.query = r.query;
      }
      t.hasAuthority = b.hasAuthority;
      t.authority = b.authority;
    }
    t.hasScheme = b.hasScheme;
    t.scheme = b.scheme;
  }
  t.hasFragment = r.hasFragment;
  t.fragment = r.fragment;
  return t;
}

// ---- Locations ----------------------------------------------------------------------------

std::optional<std::pair<std::string, std::string>> resolveLocation(std::string_view base,
                                                                   std::string_view ref) {
  auto r = parseURIRef(ref);
  if (!r) return std::nullopt;
  // An empty base counts as the root, and so does one that does not parse, so a failure here comes
  // from the reference alone.
  auto b = parseURIRef(base.empty() ? "/" : base);
  if (!b) b = parseURIRef("/");
  uriRef t = resolveRef(*b, *r);
  std::string path = unescape(t.path, false).value_or(t.path);
  // Pages match decoded segments as text: bytes that are not UTF-8 name no page, and a page
  // shows its path and query: escaped controls are refused there as raw ones are.
  if (!base::ValidUTF8(path) || hiddenInAddress(path)) return std::nullopt;
  if (auto q = unescape(t.query, true); q && hiddenInAddress(*q)) return std::nullopt;
  // Cleaning follows decoding, so "%2E%2E" acts as ".." and "%2F" as a separator. For
  // "../a%20b?x=1" against "/mail/inbox" the clean path is "/a b" and the location "/a%20b?x=1".
  std::string clean = cleanPath("/" + path);
  std::string loc = escapePath(clean);
  // The query is carried over still encoded, and the fragment is dropped. An empty query leaves no
  // question mark, so "/a?" and "/a" are the same location, and so are "/a#x" and "/a".
  if (!t.query.empty()) loc += "?" + t.query;
  return std::pair{std::move(loc), std::move(clean)};
}

bool isPath(std::string_view s) {
  auto r = parseURIRef(s);
  return r && !r->hasScheme && !r->hasAuthority;
}

namespace {

std::string decodedPath(std::string_view loc) {
  auto r = parseURIRef(loc);
  if (!r) return std::string(loc);
  return unescape(r->path, false).value_or(r->path);
}

// Splits before decoding, so an escaped slash would stay inside its segment. A segment that does
// not decode is kept as written.
std::vector<std::string> segmentsOf(std::string_view loc) {
  auto r = parseURIRef(loc);
  std::vector<std::string> out = pathParts(r ? std::string_view(r->path) : loc);
  for (std::string& s : out) {
    if (auto d = unescape(s, false)) s = *d;
  }
  return out;
}

std::string queryOf(std::string_view loc, std::string_view key) {
  auto r = parseURIRef(loc);
  if (!r) return {};
  std::string_view q = r->query;
  while (!q.empty()) {
    size_t amp = q.find('&');
    std::string_view pair = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view{} : q.substr(amp + 1);
    size_t eq = pair.find('=');
    auto k = unescape(pair.substr(0, eq), true);
    // Keys are compared after decoding, so "a+b=1" answers to the key "a b". A key that does not
    // decode is passed over.
    if (!k || *k != key) continue;
    // The first match decides even without a value: in "b&b=2" the key "b" gives "". Only a value
    // that does not decode sends the search on to a later pair.
    if (eq == std::string_view::npos) return {};
    if (auto v = unescape(pair.substr(eq + 1), true)) return *v;
  }
  return {};
}

}  // namespace

}  // namespace detail

// ---- The history --------------------------------------------------------------------------

namespace {

// The pages and layouts the new path keeps from the entry being left.
void sharePages(const routeEntry& old, routeEntry& to, const std::string& newPath) {
  std::string oldPath = decodedPath(old.loc);
  if (newPath == oldPath) {
    // Where only the query differs, each level keeps its page identifier, so level sees no page
    // change and runs no transition.
    to.pages = old.pages;
    to.layouts = old.layouts;
    return;
  }
  std::vector<std::string> a = pathParts(oldPath), b = pathParts(newPath);
  size_t keep = 0;
  while (keep < old.pages.size() && keep < old.layouts.size()) {
    // A level's page survives if both paths agree on the segments consumed down to its nested
    // view. From "/mail/inbox" to "/mail/sent", with layouts[0] = 1, both start with "mail", so
    // level 0 keeps its identifier; level 1 has no nested view, so it ends the loop and gets a new
    // one.
    int l = old.layouts[keep];
    if (l < 0 || a.size() < size_t(l) || b.size() < size_t(l) ||
        !std::equal(a.begin(), a.begin() + l, b.begin())) {
      break;
    }
    ++keep;
  }
  to.pages.assign(old.pages.begin(), old.pages.begin() + std::ptrdiff_t(keep));
  to.layouts.assign(old.layouts.begin(), old.layouts.begin() + std::ptrdiff_t(keep));
}

}  // namespace

Router::Router() = default;
Router::~Router() = default;
Router::Router(Router&&) noexcept = default;
Router& Router::operator=(Router&&) noexcept = default;

// The history is filled on first use, which is why the public methods go through here before they
// read at_. Afterwards at_ is a valid index into entries_.
routeEntry& Router::current() {
  if (entries_.empty()) {
    entries_.push_back(std::make_shared<routeEntry>());
    entries_.back()->loc = "/";
    // A defaulted move copies at_ but takes the entries away, so a moved-from router may hold a
    // stale index here.
    at_ = 0;
  }
  return *entries_[size_t(at_)];
}

// life_ is set by View, so navigation before the first View, or after the engine has gone, just
// edits the history. Inside a frame the change is flagged on that frame; outside one, a new frame
// is requested.
void Router::changed() {
  std::shared_ptr<engineLife> life = life_.lock();
  if (!life || life->rt == nullptr) return;
  engine& e = *life->rt;
  if (e.inFrame) {
    e.consumed = true;
  } else {
    e.requestFrame();
  }
}

namespace {

// The entry that location, resolved against cur, leads to, sharing cur's kept pages; none when
// it does not resolve or leads where cur is. path is its decoded path.
std::shared_ptr<routeEntry> entryFor(const routeEntry& cur, std::string_view location,
                                     std::string& path) {
  auto res = resolveLocation(cur.loc, location);
  // Both sides are in the normal form resolveLocation produces, or the initial "/", so comparing
  // text is enough to tell whether anything changes.
  if (!res || res->first == cur.loc) return nullptr;
  auto e = std::make_shared<routeEntry>();
  e->loc = res->first;
  // Reads the new path, so it has to come before the move of res->second below.
  sharePages(cur, *e, res->second);
  path = std::move(res->second);
  return e;
}

}  // namespace

void Router::Push(std::string_view location) {
  routeEntry& cur = current();
  std::string path;
  auto e = entryFor(cur, location, path);
  if (!e) return;
  // Cuts off the forward entries: pushing D onto A, B, C while at B leaves A, B, D. The new entry
  // was built before this, from the current one.
  entries_.resize(size_t(at_) + 1);
  entries_.push_back(std::move(e));
  if (entries_.size() > RouterHistory) {
    // Drops the oldest entries from the front, which shifts the indices; at_ is therefore set from
    // the new size afterwards.
    entries_.erase(entries_.begin(), entries_.end() - std::ptrdiff_t(RouterHistory));
  }
  at_ = int(entries_.size()) - 1;
  changed();
}

void Router::Replace(std::string_view location) {
  routeEntry& cur = current();
  std::string path;
  auto e = entryFor(cur, location, path);
  if (!e) return;
  // From "/list?p=1" to "/list?p=2" the page stays the same, so its title holds until the page
  // sets another. Entries ahead in the history stay, unlike with Push.
  if (path == decodedPath(cur.loc)) e->title = cur.title;
  entries_[size_t(at_)] = std::move(e);
  changed();
}

void Router::Go(int n) {
  current();
  // The sum is made in 64 bits, so a very large n cannot overflow. With 3 entries and at_ = 1,
  // Go(5) ends at 2 and Go(-5) at 0. The call to current above ensures an entry, as clamp needs an
  // upper bound not below 0.
  int to = int(std::clamp(int64_t(at_) + n, int64_t(0), int64_t(entries_.size()) - 1));
  if (to == at_) return;
  at_ = to;
  changed();
}

bool Router::CanGoBack() {
  current();
  return at_ > 0;
}
bool Router::CanGoForward() {
  current();
  return at_ < int(entries_.size()) - 1;
}
std::string Router::Path() { return decodedPath(current().loc); }
std::string Router::Location() { return current().loc; }
std::string Router::Query(std::string_view key) { return queryOf(current().loc, key); }
std::string Router::Title() { return current().title; }

// ---- Routes -------------------------------------------------------------------------------

bool Route::Match(std::string_view pattern) {
  std::vector<std::string> parts = pathParts(pattern);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    bool capture = p.size() >= 2 && p.front() == '{' && p.back() == '}';
    if (capture) {
      std::string inner = p.substr(1, p.size() - 2);
      if (inner.size() >= 3 && inner.ends_with("...")) {
        if (i + 1 != parts.size()) {
          base::fatal("ui: {" + inner + "} does not end the pattern " + std::string(pattern));
        }
        std::string rest;
        for (size_t j = i; j < segments_.size(); ++j) {
          if (j > i) rest += "/";
          rest += segments_[j];
        }
        pairs.emplace_back(inner.substr(0, inner.size() - 3), std::move(rest));
        // rest_ counts the segments before the tail, which is where a nested View begins.
        // "mail/{rest...}" on "/mail/inbox/3" captures "inbox/3" and sets rest_ to 1; on "/mail"
        // it still matches, with "" and again 1.
        rest_ = int(std::min(i, segments_.size()));
        params_ = std::move(pairs);
        return true;
      }
      if (i >= segments_.size()) return false;
      pairs.emplace_back(std::move(inner), segments_[i]);
    } else if (i >= segments_.size() || segments_[i] != p) {
      return false;
    }
  }
  // Too few segments already failed inside the loop; this refuses extra ones, so "mail" does not
  // match "/mail/inbox".
  if (parts.size() != segments_.size()) return false;
  params_ = std::move(pairs);
  // Marks that no tail was captured, which makes a following Route::View call fatal.
  rest_ = -1;
  return true;
}

std::string Route::Param(std::string_view name) const {
  for (auto it = params_.rbegin(); it != params_.rend(); ++it) {
    if (it->first == name) return it->second;
  }
  // base_ lists the outermost level's captures first, so walking it backwards meets the nearest
  // level first.
  for (auto it = base_.rbegin(); it != base_.rend(); ++it) {
    if (it->first == name) return it->second;
  }
  return {};
}

// The path is relative to this level: a level nested after "mail" in "/mail/inbox" gives "/inbox".
// With no segments left it is "/".
std::string Route::Path() const {
  std::string out = "/";
  for (size_t i = 0; i < segments_.size(); ++i) {
    if (i) out += "/";
    out += segments_[i];
  }
  return out;
}

std::string Route::Query(std::string_view key) const {
  return entry_ ? queryOf(entry_->loc, key) : std::string();
}
void Route::Title(std::string title) {
  if (entry_) entry_->title = std::move(title);
}
Element Route::Page() const { return page_; }

// ---- Building a level ---------------------------------------------------------------------

namespace {

constexpr platform::Key browserBack = platform::Key::BrowserBack,
                        browserForward = platform::Key::BrowserForward;

// An identifier of 0 means not yet assigned; real ones start at 1 and the router's counter never
// hands one out twice. The reference points into e.pages, so it is good only until that vector
// grows.
uint64_t& pageOf(routeEntry& e, int level, uint64_t& counter) {
  if (e.pages.size() <= size_t(level)) e.pages.resize(size_t(level) + 1, 0);
  uint64_t& id = e.pages[size_t(level)];
  if (id == 0) id = ++counter;
  return id;
}

node* levelElement(engine& e) {
  node* n = e.c.newElement(kindBox);
  n->setGrow(1);
  n->editLs(&layoutStyle::self) = AlignStretch;
  n->editLs(&layoutStyle::minW) = n->editLs(&layoutStyle::minH) = {0, unitPx};
  n->behave.edit().widget = "Router";
  return n;
}

// Whether the remainder a is a proper prefix of b.
bool properPrefix(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // Equal lists do not count, so neither direction holds between two locations that differ only in
  // their query.
  return a.size() < b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// The count is clamped: a negative one removes nothing, and one past the end leaves an empty list.
std::vector<std::string> after(std::vector<std::string> v, int a) {
  auto cut = std::min<std::ptrdiff_t>(std::max(a, 0), std::ptrdiff_t(v.size()));
  v.erase(v.begin(), v.begin() + cut);
  return v;
}

// The colour of the page under a sliding one: the nearest background that shows.
Color pageColor(const node* n, const Theme& th) {
  for (const node* a = n; a != nullptr; a = a->parent) {
    if (a->bg.A != 0) return a->bg;
  }
  return th.Background;
}

}  // namespace

Element Router::View(Context& c, const std::function<void(Route&)>& page) {
  if (!c.Valid()) return {};
  engine& e = *c.runtime();
  // Lets changed reach the engine when navigation is called from outside a build.
  life_ = e.life;
  // Pairs with endBuild at the end. The return for an invalid context comes before it, so the
  // count stays balanced.
  ++e.building;
  node* n = levelElement(e);
  Element el = wrapElement(n);
  el.Bind(*this);
  // Navigation keys: inside the router, and window-wide for the first router of the pass.
  bool rtl = n->dir & dirRTL;
  platform::Key start = rtl ? platform::Key::Right : platform::Key::Left;
  platform::Key end = rtl ? platform::Key::Left : platform::Key::Right;
  // Every shortcut is asked, not only up to the first that fired: asking registers it.
  auto either = [](bool a, bool b) { return a || b; };
  bool back = either(el.Shortcut(0, browserBack), el.Shortcut(platform::ModAlt, start));
  bool forward = either(el.Shortcut(0, browserForward), el.Shortcut(platform::ModAlt, end));
  // The frame and pass are both compared, so the window-wide keys are asked once per pass, by
  // whichever router is built first in it.
  if (e.routerKeysFrame != e.frame || e.routerKeysPass != e.pass) {
    e.routerKeysFrame = e.frame;
    e.routerKeysPass = e.pass;
    // The either call stands on the left so that it runs even when back is already true; the other
    // way round, || would skip it and leave these shortcuts unregistered.
    back = either(c.Shortcut(0, browserBack), c.Shortcut(platform::ModAlt, start)) || back;
    forward = either(c.Shortcut(0, browserForward), c.Shortcut(platform::ModAlt, end)) || forward;
  }
  // Moves before the level is built, so this same pass already shows the new page.
  if (back) Back();
  if (forward) Forward();
  if (!view_) view_ = std::make_unique<routeView>();
  level(c, nullptr, *view_, page, n);
  e.endBuild();
  return el;
}

Element Route::View(Context& c, const std::function<void(Route&)>& page) {
  if (rest_ < 0) base::fatal("ui: Route.View with no {name...} in the pattern matched");
  if (!c.Valid() || router_ == nullptr) return {};
  engine& e = *c.runtime();
  ++e.building;
  node* n = levelElement(e);
  Element el = wrapElement(n);
  if (entry_->layouts.size() <= size_t(level_)) entry_->layouts.resize(size_t(level_) + 1, -1);
  // Counted from the root, not from this level. On "/mail/inbox/3", "mail/{r...}" stores 0 + 1 = 1
  // at level 0, and "{box}/{r...}" then stores 1 + 1 = 2 at level 1. sharePages compares paths by
  // these counts.
  entry_->layouts[size_t(level_)] = offset_ + rest_;
  // A nested level's animation state belongs to its element, whereas the top level's is held by
  // the router itself.
  routeView* view = Local<routeView>(el, "view", [] { return routeView{}; });
  if (view != nullptr) router_->level(c, this, *view, page, n);
  e.endBuild();
  return el;
}

Element Router::level(Context& c, Route* parent, routeView& view,
                      const std::function<void(Route&)>& pageFn, void* levelNode) {
  engine& e = *c.runtime();
  node* n = static_cast<node*>(levelNode);
  // A nested level follows its parent's entry rather than the current one, so a page sliding out
  // goes on showing its own location all the way down.
  std::shared_ptr<routeEntry> entry = parent ? parent->entry_ : nullptr;
  if (!entry) {
    current();
    entry = entries_[size_t(at_)];
  }
  int lvl = parent ? parent->level_ + 1 : 0;
  int consumed = parent ? parent->offset_ + parent->rest_ : 0;
  auto pageID = [&](routeEntry& en) { return pageOf(en, lvl, pages_); };
  // Has to agree with the key buildPage sets for a page, because the focus tests and the kept set
  // below find page elements by this identifier.
  auto pageElementID = [&](uint64_t pid) { return keyedID(n->id, ElementKey(pid)); };
  Time now = e.c.now;

  // Switching pages.
  if (view.shown && view.shown != entry && pageID(*view.shown) != pageID(*entry)) {
    // Reached when this level's page itself differs. Going from "/mail/inbox" to "/mail/sent"
    // leaves level 0 alone, as its identifier is shared, and the change runs in level 1. The first
    // build has no shown entry and so never animates.
    std::shared_ptr<routeEntry> old = view.shown;
    uint64_t oldPage = pageElementID(pageID(*old));
    // Noted before the focus is cleared below, so that coming back to this entry can restore it.
    if (e.focused != 0 && within(e, e.focused, oldPage)) old->focus = e.focused;
    // The focus moves into the new page if it was nowhere, inside this level or in the overlay. If
    // it is elsewhere, such as in a menu beside the router, it stays there and the new page's
    // title is announced instead.
    if (e.focused == 0 || within(e, e.focused, n->id) || within(e, e.focused, overlayID)) {
      view.focusing = true;
      e.focused = 0;
    } else {
      view.announcing = true;
    }
    view.shown = entry;
    // At most one page is leaving at a time: a change during a running transition drops the page
    // that was still on its way out.
    view.leaving = nullptr;
    view.dir = 0;
    for (auto& [id, rec] : e.trans.recs) rec->colorSet = false;
    if (Transition != TransitionNone && e.instantFrame != e.frame) {
      view.leaving = old;
      if (Transition == TransitionSlide && !e.preferences().ReduceMotion) {
        // The segments consumed by outer levels are removed first, so each level judges direction
        // by its own remainder. "/mail" to "/mail/3" is deeper, 1; the reverse is -1; "/mail" to
        // "/news" is 0 and fades.
        auto was = after(segmentsOf(old->loc), consumed);
        auto is = after(segmentsOf(entry->loc), consumed);
        view.dir = properPrefix(was, is) ? 1 : properPrefix(is, was) ? -1 : 0;
      }
      ui::Animation anim;  // the default easing eases out
      anim.Duration = view.dir != 0 ? std::chrono::milliseconds(250)
                                    : std::chrono::milliseconds(150);
      if (Animation) anim = *Animation;
      view.progress = channel::resting(0, now);
      view.progress.headFor(1, anim, now);
    }
  } else {
    view.shown = entry;
  }

  double progress = 1;
  if (view.leaving) {
    view.progress.advance(now);
    if (view.progress.active()) {
      e.animating = true;
      progress = std::clamp(view.progress.value, 0.0, 1.0);
    } else {
      // Once the animation has ended, progress stays at 1 and the new page is built alone, without
      // offset, shade or shadow.
      view.leaving = nullptr;
    }
  }

  // One page of an entry at this level.
  Router* saved = e.currentRouter;
  // Builds the page of one entry, live or inert. It changes the shared inert flag and current
  // router around the page function and puts both back, so the pages of one pass do not affect
  // each other.
  auto buildPage = [&](const std::shared_ptr<routeEntry>& en, bool inert) {
    Route r;
    r.router_ = this;
    r.entry_ = en;
    r.level_ = lvl;
    r.offset_ = consumed;
    if (parent) {
      r.base_ = parent->base_;
      r.base_.insert(r.base_.end(), parent->params_.begin(), parent->params_.end());
    }
    r.segments_ = after(segmentsOf(en->loc), consumed);
    // The key is the page identifier, not the entry, so entries that share a page also share its
    // element and the states kept under it.
    e.c.pendKey(ElementKey(pageID(*en)));
    node* p = e.c.newElement(kindBox);
    p->setGrow(1);
    p->editLs(&layoutStyle::minW) = p->editLs(&layoutStyle::minH) = {0, unitPx};
    p->flags |= flagPage;
    bool wasInert = e.c.inert;
    if (inert) {
      p->flags |= flagInert;
      // The flag is raised here but not lowered for a live page, so a level nested in a leaving
      // page stays inert although it builds its own page as live.
      e.c.inert = true;
    } else {
      p->flags |= flagFocusable | flagPageFocus;
      p->role = RoleRadioGroup;
      e.currentRouter = this;
    }
    r.page_ = wrapElement(p);
    r.pageEpoch_ = e.epoch;
    e.c.children(p, [&] { pageFn(r); });
    // Set after the children, because the page function is what names the page through
    // Route::Title.
    p->acc.edit().label = en->title;
    e.c.inert = wasInert;
    e.currentRouter = saved;
    return p;
  };

  node* live = nullptr;
  e.c.children(n, [&] {
    if (!view.leaving) {
      live = buildPage(entry, false);
    } else if (view.dir == 0) {
      live = buildPage(entry, false);
      wrapElement(live).Opacity(float(progress));
    } else {
      // Both sliding pages reach past the edges of the level, so it has to clip them.
      n->flags |= flagClipX | flagClipY;
      Color bg = pageColor(n, *e.c.theme);
      bool deeper = view.dir > 0;
      // b is how far the upper page covers the lower one, rising to 1 when going deeper and
      // falling to 0 when going back. Deeper at progress 0.25, b is 0.25: the lower page starts at
      // -7.5 percent, the upper one at 75, and the shade's alpha is 4.
      double b = deeper ? progress : 1 - progress;
      // The lower page is built first and the moving one second. Going deeper the leaving page
      // lies below; going back the new page does, and the leaving one slides off it.
      node* beneath = deeper ? buildPage(view.leaving, true) : (live = buildPage(entry, false));
      Element under = wrapElement(beneath);
      under.Background(bg).StartPercent(float(-30 * b));
      uint8_t shade = uint8_t(std::lround(0.06 * b * 255));
      under.DrawOver([shade](Painter& pt, Rect r) { pt.Fill(r, RGBA(0, 0, 0, shade)); });
      node* moving = deeper ? (live = buildPage(entry, false)) : buildPage(view.leaving, true);
      wrapElement(moving)
          .Absolute()
          .Top(0)
          .WidthPercent(100)
          .HeightPercent(100)
          .Background(bg)
          .StartPercent(float((1 - b) * 100))
          .Shadow(0, 0, 16, 0, RGBA(0, 0, 0, 38));
    }
  });

  // Keep the pages of nearby entries.
  int added = 0;
  uint64_t own = pageElementID(pageID(*entry));
  // While sliding, the leaving page is built in this pass as well, so like the page shown it must
  // not use up one of the ten places.
  uint64_t leavingID = view.leaving && view.dir != 0 && view.leaving->pages.size() > size_t(lvl)
                           ? pageElementID(view.leaving->pages[size_t(lvl)])
                           : 0;
  // Walks outwards from the current entry, the older neighbour first: with 5 entries and at_ = 2
  // the order is 1, 3, 0, 4. It stops at ten pages or when both sides have run out.
  for (int d = 1; added < 10; ++d) {
    int lo = at_ - d, hi = at_ + d;
    if (lo < 0 && hi >= int(entries_.size())) break;
    for (int idx : {lo, hi}) {
      if (idx < 0 || idx >= int(entries_.size()) || added >= 10) continue;
      const routeEntry& en = *entries_[size_t(idx)];
      if (en.pages.size() <= size_t(lvl) || en.pages[size_t(lvl)] == 0) continue;
      // A nested page's element lies under its parent page, so only entries with the same parent
      // page can have a page in this level.
      if (lvl > 0 && (en.pages.size() < size_t(lvl) || entry->pages.size() < size_t(lvl) ||
                      en.pages[size_t(lvl) - 1] != entry->pages[size_t(lvl) - 1])) {
        continue;
      }
      uint64_t id = pageElementID(en.pages[size_t(lvl)]);
      // Neighbouring entries may share a page, so an identifier already kept is not counted again.
      if (id == own || id == leavingID || e.kept.contains(id)) continue;
      e.kept.insert(id);
      ++added;
    }
  }

  // Waits until the page has been built, since its elements must exist to take the focus. If the
  // page function focused something itself, that choice stands.
  if (view.focusing && live != nullptr) {
    view.focusing = false;
    if (e.focused == 0) {
      detail::state* st = entry->focus ? e.existing(entry->focus) : nullptr;
      // The remembered element counts only if it was built in this very frame and pass; otherwise
      // the page element takes the focus.
      if (st && st->seen == e.frame && st->pass == e.pass) {
        e.focused = entry->focus;
      } else {
        wrapElement(live).Focus();
      }
    }
  }
  if (view.announcing) {
    view.announcing = false;
    // Read after the build, when the page has had the chance to set its title. An untitled page,
    // or a level inside an inert page, announces nothing.
    if (!entry->title.empty() && !e.c.inert) e.announcements.push_back(entry->title);
  }
  return wrapElement(n);
}

// The pointer is set while a live page's function runs and restored after it, so with routers
// inside one another a page gets the innermost.
Router* Context::Router() const { return Valid() ? runtime()->currentRouter : nullptr; }

}  // namespace vexo::ui

/*
 * Keeps one text engine, made on first use, and caches the fonts and layouts that come from it,
 * behind a single mutex. A System call takes the mutex and then works through impl helpers that do
 * not lock. A layout request is looked up by the content of its Params; on a miss it is laid out,
 * sized and, if the limits allow, added to the back of a list ordered by last use, whose front is
 * evicted first. Settings that change the engine's results raise the generation and drop what was
 * cached under the old ones.
 */
#include "vexo/internal/text/system.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <new>
#include <set>

#include "vexo/base/log.h"
#include "vexo/base/unicode.h"
#include "vexo/internal/text/internal.h"

namespace vexo::text {

using namespace detail;

namespace {

size_t mix(size_t h, size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2)); }
size_t hf(float f) { return std::bit_cast<uint32_t>(f); }
// Most of a request's strings are empty; they need no call into the byte hash.
size_t hs(const std::string& s) { return s.empty() ? 0 : std::hash<std::string>{}(s); }
// Compares bits, as hf hashes them, so equal keys hash equally. With == a NaN width would never
// match its own entry, and 0.0 and -0.0 would be equal with different hashes.
bool feq(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

size_t hashStyle(const Style& s) {
  size_t h = hs(s.Family);
  h = mix(h, hf(s.Size));
  h = mix(h, static_cast<size_t>(s.Weight));
  h = mix(h, s.Italic);
  h = mix(h, hf(s.LineHeight));
  h = mix(h, hf(s.LetterSpacing));
  h = mix(h, hs(s.Features));
  h = mix(h, hs(s.Lang));
  h = mix(h, hf(s.OpticalScale));
  return h;
}

// Must compare the same fields that hashStyle mixes in; a new Style field that affects layout
// belongs in both.
bool styleEq(const Style& a, const Style& b) {
  return a.Family == b.Family && feq(a.Size, b.Size) && a.Weight == b.Weight &&
         a.Italic == b.Italic && feq(a.LineHeight, b.LineHeight) &&
         feq(a.LetterSpacing, b.LetterSpacing) && a.Features == b.Features && a.Lang == b.Lang &&
         feq(a.OpticalScale, b.OpticalScale);
}

// Estimated sizes, in bytes, of the parts of a cached layout.
constexpr int64_t kEntryBytes = 608, kLineBytes = 152, kGlyphBytes = 56, kRuneLineBytes = 72;
constexpr int64_t kMiB = 1 << 20;
// Above the soft limit only layouts unused for kRecentFrames are evicted; above the hard limit
// even recent ones go. A single layout over the huge limit is never cached.
constexpr int64_t kSoftLimit = 8 * kMiB, kHugeLimit = 32 * kMiB, kHardLimit = 64 * kMiB;
constexpr int64_t kMaxLayouts = 4096;
constexpr uint64_t kRecentFrames = 8, kOldFrames = 240;

}  // namespace

size_t paramsHash::operator()(const Params* p) const {
  size_t h = hs(p->Text);
  h = mix(h, hashStyle(p->Style));
  h = mix(h, hf(p->Width));
  h = mix(h, static_cast<size_t>(p->MaxLines));
  h = mix(h, hs(p->Ellipsis));
  // The flags take bits 0 to 4 and Align starts at bit 8: NoWrap with Justify gives 17, and an
  // Align of 2 adds 512 for 529.
  h = mix(h, (p->NoWrap ? 1 : 0) | (p->RTL ? 2 : 0) | (p->KeepSpaces ? 4 : 0) |
                 (p->NoBreakWords ? 8 : 0) | (p->Justify ? 16 : 0) |
                 (static_cast<size_t>(p->Align) << 8));
  h = mix(h, hf(p->Indent));
  h = mix(h, hs(p->Spans));
  return h;
}

bool paramsEq::operator()(const Params* a, const Params* b) const {
  return a->Text == b->Text && styleEq(a->Style, b->Style) && feq(a->Width, b->Width) &&
         a->MaxLines == b->MaxLines && a->Ellipsis == b->Ellipsis && a->NoWrap == b->NoWrap &&
         a->Align == b->Align && a->RTL == b->RTL && a->KeepSpaces == b->KeepSpaces &&
         a->NoBreakWords == b->NoBreakWords && feq(a->Indent, b->Indent) &&
         a->Justify == b->Justify && a->Spans == b->Spans;
}

size_t styleKeyHash::operator()(const Style& s) const { return hashStyle(s); }
size_t glyphKeyHash::operator()(const glyphKey& k) const {
  size_t h = std::hash<const void*>{}(k.font);
  h = mix(h, k.id);
  h = mix(h, k.scale);
  return mix(h, k.subX | (k.shade << 8) | (k.subpixel << 16));
}
size_t placeKeyHash::operator()(const placeKey& k) const {
  return mix(mix(std::hash<const void*>{}(k.font), k.scale), k.subpixel);
}
size_t runKeyHash::operator()(const runKey& k) const {
  return mix(std::hash<const void*>{}(k.font), hs(k.key));
}
size_t markKeyHash::operator()(const markKey& k) const {
  return mix(mix(hashStyle(k.style), hs(k.mark)), k.rtl);
}

System::System(EngineFactory make)
    : MaskAtlas(std::make_shared<scene::Atlas>(scene::NewAtlas(1, 256))),
      ColorAtlas(std::make_shared<scene::Atlas>(scene::NewAtlas(4, 1))),
      m_(std::make_unique<impl>()) {
  m_->make = std::move(make);
  m_->window = atlasSet(MaskAtlas, ColorAtlas);
  m_->window.shared = true;
}

// Defined here, where impl is a complete type, since the unique_ptr has to delete it.
System::~System() = default;

// Never deleted, so destructors of other static objects can still use it at exit.
System& Shared() {
  static System* s = new System();
  return *s;
}

// Call with mu held. A factory, when given, replaces the platform engine; if the chosen source
// yields none, the stub engine steps in, so eng is not null afterwards.
engine& System::impl::engineLocked() {
  if (!eng) {
    if (make) {
      eng = make();
    } else if (auto e = newPlatformEngine()) {
      eng = std::move(*e);
    } else {
      base::Log("vexo: {}: text will not show", e.error());
    }
    if (!eng) eng = newStubEngine();
    forgetter = dynamic_cast<fontForgetter*>(eng.get());
    // Settings made before the engine existed were only stored, so they are applied now.
    if (auto* u = dynamic_cast<uiFamilySetter*>(eng.get())) u->setUIFamily(uiFamily);
    if (auto* r = dynamic_cast<fontRenderer*>(eng.get()); r && rendering)
      r->setFontRendering((*rendering)[0], (*rendering)[1], (*rendering)[2]);
  }
  return *eng;
}

std::shared_ptr<const Font> System::impl::font(const Style& s) {
  // The key holds only what selects a font, so styles that differ in line height, letter spacing
  // or language share one entry. Weight 0 becomes 400 and 1200 becomes 999.
  Style key;
  key.Family = s.Family;
  key.Size = FontSize(s);
  key.Weight = s.Weight <= 0 ? 400 : std::min<int64_t>(s.Weight, 999);
  key.Italic = s.Italic;
  if (auto it = fonts.find(key); it != fonts.end()) return it->second;
  auto f = engineLocked().font(key);
  // The whole cache is dropped at 1024 entries; f and fonts held elsewhere live on through their
  // shared pointers.
  if (fonts.size() >= 1024) fonts.clear();
  fonts.emplace(std::move(key), f);
  return f;
}

FontMetrics System::impl::metricsOf(const Font* f, const Style& s) {
  const float size = FontSize(s);
  FontMetrics m;
  float gap = 0;
  // Without a usable font the metrics come from the size alone: size 10 gives ascent 8, descent 2
  // and, with no LineHeight set, a line height of 10.
  if (f && f->Ascent > 0) {
    m.Ascent = f->Ascent;
    m.Descent = f->Descent;
    gap = f->LineGap > 0 ? f->LineGap : 0;
  } else {
    m.Ascent = 0.8f * size;
    m.Descent = 0.2f * size;
  }
  // A set LineHeight multiplies the font size and ignores the font's gap: size 20 with 1.5 gives
  // 30.
  m.LineHeight = s.LineHeight > 0 ? size * s.LineHeight : m.Ascent + m.Descent + gap;
  return m;
}

// An estimate from capacities, not an exact count. Five ASCII letters on one line, with capacity
// for just five runes and five glyphs and no other strings, come to 5 + 68 + 608 + 280 + 432 =
// 1393 bytes.
int64_t layoutBytes(const text::Layout& l) {
  const Params& p = l.Params;
  int64_t b = static_cast<int64_t>(p.Text.size() + p.Spans.size() + p.Ellipsis.size() +
                                   p.Style.Family.size() + p.Style.Features.size() +
                                   p.Style.Lang.size());
  const auto n = static_cast<int64_t>(l.Runes.size());
  b += 4 * static_cast<int64_t>(l.Runes.capacity()) + 8 * n + 8;
  b += kEntryBytes;
  if (l.Lines.capacity() >= 2) b += kLineBytes * static_cast<int64_t>(l.Lines.capacity());
  for (const Line& ln : l.Lines)
    b += kGlyphBytes * static_cast<int64_t>(ln.Glyphs.capacity()) +
         kRuneLineBytes * (ln.End - ln.Start) + kRuneLineBytes;
  return b;
}

void System::impl::clearLayouts() {
  layouts.clear();
  recency.clear();
  layoutBytes = 0;
  marks.clear();
}

void System::impl::removeLayout(std::list<cachedLayout>::iterator it) {
  // The index is keyed by a pointer to the Params inside the list node, so its entry must go
  // before the node is erased.
  layouts.erase(&it->key);
  layoutBytes -= it->bytes;
  recency.erase(it);
}

void System::impl::useLayout(std::list<cachedLayout>::iterator it) {
  it->used = window.frame;
  // Splicing moves the node without copying it, so the iterator and key pointer in the index stay
  // valid.
  recency.splice(recency.end(), recency, it);
}

std::shared_ptr<const text::Layout> System::impl::cachedLayoutFor(const Params& p) {
  if (auto it = layouts.find(&p); it != layouts.end()) {
    useLayout(it->second);
    return it->second->layout;
  }
  auto l = layout(p);
  const int64_t bytes = text::layoutBytes(*l);
  if (bytes > kSoftLimit) {
    if (bytes > kHugeLimit) return l;
    // Admitted only when the room it needs can come from layouts not used lately.
    int64_t room = kHardLimit - layoutBytes;
    // This walk only counts what could be freed, so a refusal evicts nothing. With 60 MiB cached,
    // a 20 MiB layout has 4 MiB of room and needs 16 MiB more from the front; meeting a layout
    // used in the last 8 frames first means it is returned uncached.
    int64_t n = static_cast<int64_t>(layouts.size());
    auto it = recency.begin();
    while (room < bytes || n >= kMaxLayouts) {
      if (it == recency.end() || window.frame - it->used < kRecentFrames) return l;
      room += it->bytes;
      n--;
      ++it;
    }
  }
  while (!recency.empty()) {
    auto& oldest = recency.front();
    if (layoutBytes + bytes > kHardLimit ||
        (layoutBytes + bytes > kSoftLimit && window.frame - oldest.used >= kRecentFrames) ||
        static_cast<int64_t>(layouts.size()) >= kMaxLayouts) {
      removeLayout(recency.begin());
    } else {
      break;
    }
  }
  recency.push_back({p, l, window.frame, bytes});
  auto it = std::prev(recency.end());
  // The key must point into the list node, not at the caller's p, which may be gone after the
  // call.
  layouts.emplace(&it->key, it);
  layoutBytes += bytes;
  return l;
}

// The list is ordered by last use, so both loops can stop at the first entry that may stay. The
// second drops layouts unused for more than 240 frames even when memory is plentiful.
void System::impl::endFrameEviction() {
  while (!recency.empty() &&
         (layoutBytes > kHardLimit ||
          (layoutBytes > kSoftLimit && window.frame - recency.front().used >= kRecentFrames)))
    removeLayout(recency.begin());
  while (!recency.empty() && window.frame - recency.front().used > kOldFrames)
    removeLayout(recency.begin());
}

// A text too long for the memory left shows as no text, rather than std::bad_alloc ending the
// program; it is laid out again when asked again. Shape leaves it to its callers, which lay
// out pieces and say what did not fit.
std::shared_ptr<text::Layout> System::impl::emptyLayout(const Params& p) {
  base::Log("text: out of memory laying out {} bytes of text", p.Text.size());
  Params q;
  q.Style = p.Style;
  q.Width = p.Width;
  q.RTL = p.RTL;
  q.Align = p.Align;
  q.Indent = p.Indent;
  try {
    // Calls layout directly, so the empty result is not cached under the text that failed.
    return layout(q);
  } catch (const std::bad_alloc&) {
    return std::make_shared<text::Layout>();
  }
}

std::shared_ptr<const text::Layout> System::Layout(const Params& p) {
  std::lock_guard lk(m_->mu);
  try {
    return m_->cachedLayoutFor(p);
  } catch (const std::bad_alloc&) {
    return m_->emptyLayout(p);
  }
}

// Neither reads nor fills the layout cache.
std::shared_ptr<text::Layout> System::Shape(const Params& p) {
  std::lock_guard lk(m_->mu);
  return m_->layout(p);
}

FontMetrics System::Metrics(const Style& s) {
  std::lock_guard lk(m_->mu);
  auto f = m_->font(s);
  return m_->metricsOf(f.get(), s);
}

void System::SetLanguage(const std::string& lang) {
  std::lock_guard lk(m_->mu);
  if (lang == m_->lang) return;
  m_->lang = lang;
  m_->gen++;
  // Fonts stay cached, as their key holds no language.
  m_->clearLayouts();
}

std::string System::Language() {
  std::lock_guard lk(m_->mu);
  return m_->lang;
}

void System::SetUIFamily(const std::string& family) {
  std::lock_guard lk(m_->mu);
  if (family == m_->uiFamily) return;
  m_->uiFamily = family;
  // An engine made later is handed the stored family when it is created.
  if (auto* u = dynamic_cast<uiFamilySetter*>(m_->eng.get())) {
    u->setUIFamily(family);
    m_->gen++;
    m_->fonts.clear();
    m_->clearLayouts();
  }
}

void System::SetFontRendering(const std::string& a, const std::string& b, const std::string& c) {
  std::lock_guard lk(m_->mu);
  std::array<std::string, 3> t{a, b, c};
  if (m_->rendering && *m_->rendering == t) return;
  m_->rendering = t;
  if (auto* r = dynamic_cast<fontRenderer*>(m_->eng.get())) {
    r->setFontRendering(a, b, c);
    m_->gen++;
    m_->fonts.clear();
    m_->forgetGlyphs();
    m_->clearLayouts();
  }
}

void System::UseJustify() {
  std::lock_guard lk(m_->mu);
  m_->justify = justifyLine;
}

base::Result<void> System::RegisterFont(std::span<const uint8_t> data, const std::string& alias) {
  std::lock_guard lk(m_->mu);
  auto r = m_->engineLocked().registerFont(data, alias);
  // A failed registration leaves the caches and the generation untouched.
  if (!r) return r;
  m_->listed = false;
  m_->families.clear();
  // Tells a FontFamilies call that is listing right now not to store its result.
  m_->familiesGen++;
  m_->gen++;
  m_->fonts.clear();
  m_->clearLayouts();
  return {};
}

std::vector<FontFamily> System::FontFamilies() {
  std::vector<FontFamily> app, sys;
  uint64_t gen = 0;
  bool listed = false;
  std::function<std::vector<FontFamily>()> lister;
  {
    std::lock_guard lk(m_->mu);
    engine& e = m_->engineLocked();
    app = e.appFamilies();
    sys = m_->families;
    gen = m_->familiesGen;
    listed = m_->listed;
    if (!listed) lister = e.systemFamilies();
  }
  if (!listed) {
    // Runs without the mutex, so other calls can go on while the system fonts are listed.
    sys = lister ? lister() : std::vector<FontFamily>{};
    std::lock_guard lk(m_->mu);
    // If a font was registered meanwhile, this caller still gets the list, but the next call lists
    // again.
    if (m_->familiesGen == gen) {
      m_->families = sys;
      m_->listed = true;
    }
  }
  std::vector<FontFamily> out;
  std::map<std::string, size_t> seen;  // lower-case name → index in out
  // Names match regardless of case. Duplicates within one list merge and are monospaced if either
  // is; a name already in an earlier list is skipped, so a registered "Sans" hides a system
  // "sans".
  auto group = [&](const std::vector<FontFamily>& list, bool registered) {
    size_t from = out.size();
    std::map<std::string, size_t> mine;
    for (const FontFamily& f : list) {
      if (f.Name.empty()) continue;
      std::string key = base::ToLower(f.Name);
      if (auto it = mine.find(key); it != mine.end()) {
        out[it->second].Monospaced = out[it->second].Monospaced || f.Monospaced;
        continue;
      }
      if (seen.contains(key)) continue;
      mine[key] = out.size();
      out.push_back({f.Name, f.Monospaced, registered});
    }
    for (auto& [k, i] : mine) seen[k] = i;
    // Sorts only this group, keeping registered families first. The indexes in mine and seen are
    // stale afterwards, so seen serves only to test for names.
    std::stable_sort(out.begin() + static_cast<ptrdiff_t>(from), out.end(),
                     [](const FontFamily& a, const FontFamily& b) {
                       std::string la = base::ToLower(a.Name), lb = base::ToLower(b.Name);
                       if (la != lb) return la < lb;
                       return a.Name < b.Name;
                     });
  };
  group(app, true);
  group(sys, false);
  return out;
}

void System::Preload() {
  std::lock_guard lk(m_->mu);
  // Makes the engine too, if there is none yet, so a later call need not wait for it.
  m_->font(Style{});
}

uint64_t System::LayoutsMade() {
  std::lock_guard lk(m_->mu);
  return m_->made;
}

uint64_t System::Generation() {
  std::lock_guard lk(m_->mu);
  return m_->gen;
}

uint64_t System::frameNumber() {
  std::lock_guard lk(m_->mu);
  return m_->window.frame;
}

int64_t System::cachedLayouts() {
  std::lock_guard lk(m_->mu);
  return static_cast<int64_t>(m_->layouts.size());
}

int64_t System::cachedBytes() {
  std::lock_guard lk(m_->mu);
  return m_->layoutBytes;
}

engine* System::engineForTest() {
  std::lock_guard lk(m_->mu);
  return &m_->engineLocked();
}

}  // namespace vexo::text

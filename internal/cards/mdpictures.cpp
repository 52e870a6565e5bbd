/*
 * Turns picture bytes into canvas assets with data URLs, writes the Markdown that refers to them,
 * and holds the decoded bitmaps that a Markdown view loads by URL. Files pass from path to MIME
 * type to newPictureAsset, and drop out at the first step that fails. For display, prepare stores
 * the bitmaps of a text's asset links in a map, and load answers from that map alone, so a link
 * resolves only after prepare has seen it. The mutex guards each access to the map.
 */
#include "internal/cards/mdpictures.h"

#include <algorithm>
#include <tuple>

#include "vexo/base/base64.h"
#include "vexo/base/file.h"
#include "vexo/internal/image/image.h"

namespace plenith::cards {

// Only the header decides whether the bytes are accepted; name and mime are stored as given.
std::optional<doc::Asset> newPictureAsset(std::string_view name, std::string_view mime,
                                          std::string_view bytes) {
  auto header = readPictureHeader(bytes);
  if (!header || !vexo::image::CheckSize(header->W, header->H)) return std::nullopt;
  doc::Asset a;
  a.ID = doc::NewAssetID();
  a.Mime = mime;
  a.Name = name;
  std::tie(a.W, a.H) = header->upright();
  a.Src = "data:" + std::string(mime) + ";base64," + vexo::base::Base64Encode(bytes);
  return a;
}

std::string_view lastElement(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string markdownImage(const doc::Asset& a) {
  std::string_view name = a.Name;
  std::string_view last = lastElement(name);
  if (size_t dot = last.rfind('.'); dot != std::string_view::npos) {
    // Cuts by length from the end, so dots in directories stay: in "C:\p.q\r.jpeg" the last
    // element has 6 characters with its dot at 1, and 5 of the 13 go, leaving "C:\p.q\r".
    name = name.substr(0, name.size() - (last.size() - dot));
  }
  std::string alt;
  for (char c : name) {
    // Brackets could end the alt text early, and a line break could split the link, so
    // "[x]\ny.gif" becomes "x y".
    if (c == '[' || c == ']') continue;
    alt += c == '\n' ? ' ' : c;
  }
  return "![" + alt + "](asset:" + std::string(a.ID.str()) + ")";
}

std::string pictureMime(std::string_view path) {
  std::string_view last = lastElement(path);
  size_t dot = last.rfind('.');
  if (dot == std::string_view::npos) return "";
  std::string ext(last.substr(dot));
  std::ranges::transform(ext, ext.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".png") return "image/png";
  if (ext == ".gif") return "image/gif";
  if (ext == ".bmp") return "image/bmp";
  if (ext == ".tif" || ext == ".tiff") return "image/tiff";
  if (ext == ".webp") return "image/webp";
  return "";
}

std::vector<doc::Asset> readPictureFiles(const std::vector<std::string>& paths) {
  std::vector<doc::Asset> out;
  for (const std::string& p : paths) {
    std::string mime = pictureMime(p);
    if (mime.empty()) continue;
    auto bytes = vexo::base::ReadFile(p);
    if (!bytes) continue;
    // lastElement returns a view into p, which lives as long as this loop step.
    if (auto a = newPictureAsset(lastElement(p), mime, *bytes)) out.push_back(std::move(*a));
  }
  return out;
}

vexo::base::Result<std::shared_ptr<const vexo::ui::ImageSource>> markdownImages::load(
    const std::string& url) const {
  constexpr std::string_view scheme = "asset:";
  if (url.starts_with(scheme)) {
    std::lock_guard lock(mu);
    // The returned shared pointer keeps its bitmap alive even if prepare replaces the entry
    // afterwards.
    if (auto it = m.find(doc::ID(url.substr(scheme.size()))); it != m.end()) return it->second;
  }
  return std::unexpected(ErrNoSuchPicture);
}

namespace {

// Whether the text holds "asset:", found by its colon: every frame asks this of every Markdown
// card, and prose has far fewer colons than a's.
bool mentionsAsset(std::string_view text) {
  constexpr std::string_view word = "asset";
  // Starting at index 5 skips colons with too little text before them, for which at - word.size()
  // would wrap around.
  for (size_t at = text.find(':', word.size()); at != std::string_view::npos;
       at = text.find(':', at + 1)) {
    if (text.substr(at - word.size(), word.size()) == word) return true;
  }
  return false;
}

}  // namespace

Clock::Duration markdownImages::prepare(std::string_view text, const doc::Canvas& cv,
                                        pictureCache& pictures, Clock::Time t, bool still) {
  if (!mentionsAsset(text)) return {};
  doc::Node probe;
  probe.Kind = doc::Kind::Markdown;
  probe.Text = text;
  Clock::Duration next{};
  for (const doc::ID& id : doc::AssetsIn(probe)) {
    auto a = cv.Assets.find(id);
    if (a == cv.Assets.end() || !a->second) continue;
    // This call only finds out whether there is a picture; the bitmap to keep is fetched after
    // advanceGIF, which may change the frame.
    if (!pictures.bitmap(*a->second)) continue;
    Clock::Duration d = pictures.advanceGIF(id, t, still);
    std::shared_ptr<const vexo::ui::Bitmap> bm = pictures.bitmap(*a->second);  // the frame of t
    {
      // Locked just for the swap, so loading tasks do not wait while pictures are decoded.
      std::lock_guard lock(mu);
      auto& slot = m[id];
      if (slot != bm) slot = bm;
    }
    // Zero means nothing is due, so it must not win the minimum: 40 ms, 0 and 25 ms give 25 ms.
    if (d > Clock::Duration{} && (next == Clock::Duration{} || d < next)) next = d;
  }
  return next;
}

size_t markdownImages::size() const {
  std::lock_guard lock(mu);
  return m.size();
}

}  // namespace plenith::cards

// Pictures in Markdown text: a card's image links "![alt](asset:ID)" name picture assets of the
// same canvas. New assets from file or clipboard bytes, the image reference of an asset, and
// the picture source the Markdown view loads from, which resolves only such links.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "internal/cards/pictures.h"
#include "internal/doc/canvas.h"
#include "vexo/base/error.h"
#include "vexo/ui/bitmap.h"

namespace plenith::cards {

// Why a Markdown picture does not load: any URL but an "asset:" link to a prepared picture.
inline const vexo::base::Error& ErrNoSuchPicture =
    vexo::base::NewSentinel("no such picture in the canvas");

// A new picture asset of the bytes, or none when their header is not a picture's or states
// more pixels than a picture may have. Its size is the picture's turned upright.
std::optional<doc::Asset> newPictureAsset(std::string_view name, std::string_view mime,
                                          std::string_view bytes);
// The image reference of an asset: its name without extension as alt text.
std::string markdownImage(const doc::Asset& a);
// The last element of a path; "/" and "\" both end an element.
std::string_view lastElement(std::string_view path);
// The picture MIME type of a path by its extension, any letter case; "" when it has none.
std::string pictureMime(std::string_view path);
// The picture assets of files in path order; files of other extensions, unreadable files and
// bytes that are not pictures are skipped.
std::vector<doc::Asset> readPictureFiles(const std::vector<std::string>& paths);

// The decoded pictures a Markdown view may show, by asset ID: filled on the UI thread, read by
// the view's loading tasks. Entries are replaced whole.
class markdownImages {
 public:
  // The picture of an "asset:" URL; ErrNoSuchPicture for anything else.
  vexo::base::Result<std::shared_ptr<const vexo::ui::ImageSource>> load(
      const std::string& url) const;
  // Keeps the pictures of a text's asset links, decoded through the picture cache, and brings
  // their animations to t; the time until the next frame is due (0: none).
  Clock::Duration prepare(std::string_view text, const doc::Canvas& cv, pictureCache& pictures,
                          Clock::Time t, bool still);
  size_t size() const;

 private:
  mutable std::mutex mu;
  std::unordered_map<doc::ID, std::shared_ptr<const vexo::ui::ImageSource>> m;
};

}  // namespace plenith::cards

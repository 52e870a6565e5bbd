// The frame level of the software renderer: the drawer that splits a frame into bands.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

#include "vexo/internal/raster/band.h"
#include "vexo/internal/scene/fold.h"

namespace vexo::raster {

// One parallel run: parts are bands of the areas, numbered area by area.
struct bandJob {
  Image* dst = nullptr;
  const scene::Scene* s = nullptr;
  std::span<const IRect> areas;
  // The first part of every area, and the number of parts after the last.
  std::span<const int64_t> first;
  // The rows where each area's bands start, and its end: area k's from first[k] + k on.
  std::span<const int64_t> tops;
  std::span<const IRect> bounds;
  int64_t from = 0, to = 0;
  // Parts before the bands that index the glyph runs the bands draw, and the parts that draw
  // the bands, one a member.
  int64_t indexParts = 0, bandParts = 0;
  scene::EffectPixels* px = nullptr;
  const scene::BackdropImage* b = nullptr;
  // The bands are drawn in the members' own rows first.
  bool apart = false;
};

// The parts of a run, grouped into homes by the member that took each the last time: each
// member takes from its own home first, whose reads and stores its cache may still hold.
struct homeParts {
  // The parts grouped by home: home m's are member m's, home `members` those of no member of
  // the run. next counts a home's parts taken.
  std::vector<int64_t> order;
  struct alignas(64) home {
    std::atomic<int64_t> next{0};
    int64_t end = 0;
  };
  std::array<home, maxMembers + 1> homes;
  int members = 0;

  // Groups the parts of a run of `members`, in claim order, by tookBy (-1 for none), as
  // groupByHome does. Before the run, on the caller.
  void plan(std::span<const int64_t> claimOrder, std::span<const int8_t> tookBy, int members);
  // The next part for the member: from its home, then from the parts of no home, then from
  // the other members' homes, the next member's first; -1 when none is left.
  int64_t take(int member);
};

// The bytes of pixels a member's cache is taken to keep from one frame to the next: about
// half the second-level cache of current x86 cores.
constexpr int64_t cachedBandBytes = 512 * 1024;

// The blurred, down-sampled copy of the pixels under a backdrop effect.
struct backdrop {
  scene::BackdropImage img;
  std::vector<float> tmp;
  std::vector<float> weights;
  team lines;
  const Image* dst = nullptr;
  int64_t pass = 0;

  void read(const Image& target, const scene::Backdrop& b);
  void run(int64_t pass, int64_t n, int64_t work);
  void line(int64_t index);
  void average(int64_t row);
  void blur(float* d, const float* src, int64_t step, int64_t stride, int64_t n, int64_t index);
};

struct drawer {
  std::vector<renderer> rs;
  // The frame's runs: the diff's box pass, then the glyph index and the bands.
  team bands;
  bandJob job;
  blurredList blurred;
  scene::TranslationFolder fold;
  glyphIndex runs;
  fillSetups fills;
  // The ops that are clips or reach a piece of the frame, when listed.
  std::vector<int64_t> reach;
  // Every op's kind as the bands look for clips: PushClip, PopClip, or else Fill.
  std::vector<scene::Kind> clipKinds;
  // Where the bands' walk may step over ops that miss their rows, by place in the walk: each
  // clip with the ops it holds, and runs of up to skipRun neighbours at one clip depth (ops
  // and clips with theirs); the place after them, and the pixels of the ops they hold.
  walkSkips skips;
  struct skipLevel {
    size_t push = 0, run = 0, members = 0;
    IRect held, runHeld;
  };
  std::vector<skipLevel> skipLevels;
  static constexpr size_t skipRun = 16;
  // The pass that finds reach in parts of consecutive ops: the part's reach and its pictures
  // and effects that meet a piece.
  struct reachPart {
    std::vector<int64_t> reach, shown;
  };
  std::vector<reachPart> reachParts;
  static constexpr size_t reachPartOps = 256;
  bool listed = false;
  static constexpr size_t maxListedPieces = 32;
  backdrop bd;
  std::unordered_map<const scene::Effect*, std::shared_ptr<scene::EffectPixels>> fx;
  const canvasCache* canvases = nullptr;
  // The differ that diffed the scene being drawn against the last one drawn, if any.
  const scene::Differ* diff = nullptr;
  // The disjoint pieces of the rectangles being drawn, and their first parts.
  std::vector<IRect> pieces;
  std::vector<int64_t> first, tops;
  // The rows of the indexed glyph runs that reach an area.
  std::vector<std::pair<int64_t, int64_t>> lines;
  // Work of the frame that the run of bands takes along after its bands, so that members
  // with no band left have it; parts is zeroed once they are taken.
  struct {
    int64_t parts = 0;
    std::function<void(int64_t)> fn;
  } tail;
  // The bands of the last run of bands, cut as areas and tops, what each took to draw and
  // the member that drew it (-1 for none): a run cut the same way claims its dearest bands
  // first, so that it does not end on one while the other members wait, and each member
  // first the bands it drew, whose pixels its cache may still hold.
  // A band's record is a line of its own: members ending bands side by side then store to
  // lines of their own.
  struct alignas(64) bandTook {
    int64_t cost = 0;
    int8_t by = -1;
  };
  struct {
    std::vector<IRect> areas;
    std::vector<int64_t> tops;
    std::vector<bandTook> took;
  } lastBands;
  // The costs and members of the last run's bands gathered for the claim order; the bands in
  // the order to claim them, and by home.
  std::vector<int64_t> lastCost;
  std::vector<int8_t> lastDrew;
  std::vector<int64_t> byCost;
  // The last run's costs of one area's bands, as cutBands evens them.
  std::vector<int64_t> cutCost;
  // The share of the cost each band of the run is cut to.
  std::vector<double> shares;
  // The member whose block of neighbouring bands each band is in, for bands too many to stay
  // in the members' caches from frame to frame.
  std::vector<int8_t> blocks;
  // Whether lastCost, lastDrew and byCost hold the last run's, worked out during the differ's
  // run by its first member with no part left, while the others finish theirs; taken, or
  // dropped, by the next drawOps. ordering is claimed by that member.
  bool orderedAhead = false;
  std::atomic<bool> ordering{false};
  homeParts bandHomes;
  // The differ's parts by home, and the member that took each last: each member first takes
  // the glyphs it compared the last time, which its cache may still hold, rather than those
  // another member's holds.
  homeParts diffHomes;
  std::vector<int64_t> diffOrder;
  std::vector<int8_t> diffTookBy;
  // Tests and benchmarks limit the members of a run; 0 means no limit.
  int maxWorkers = 0;
  // Drawing a frame while the window's thread builds the next: that thread keeps a processor.
  bool aside = false;
  // The processors a run of the frame may use.
  int usable() const { return std::max(1, processors() - (aside ? 1 : 0)); }
  // The most members a run of bands of the last frame had, 0 when it drew nothing.
  int lastMembers = 0;

  // Draws the rectangles of the frame, which may overlap.
  void draw(Image& img, const scene::Scene& s, std::span<const IRect> rects,
            std::span<const IRect> bounds);
  // Draws one area in segments split at the effects with a CPU implementation.
  void findSkips(std::span<const IRect> bounds);
  void segments(Image& img, const scene::Scene& s, const IRect& area,
                std::span<const IRect> bounds);
  bool opensSegment(const scene::Scene& s, size_t i, const IRect& area,
                    std::span<const IRect> bounds);
  void drawOps(Image& img, const scene::Scene& s, std::span<const IRect> areas, int64_t from,
               int64_t to, std::span<const IRect> bounds, scene::EffectPixels* px,
               const scene::BackdropImage* b);
  void band(int member, int64_t part);
  // Gathers the last run of bands' costs and members and sorts its bands dearest first.
  void orderBands();
  void drawBand(int member, int64_t band);
  // Runs fn(part) for every part in [0, parts) on the team, in parallel for more than one
  // part; with homes, each member first takes the parts it took in the last run with homes.
  void shareParts(int64_t parts, const std::function<void(int64_t)>& fn, bool homes);
  // The rows where the bands of the areas start, into tops: for a run whose members take
  // the blocks of blockOf (by band; empty for none) and that is cut like the last, moved so
  // that the bands cost their shares, falling along each block, by what the last run's
  // took, each of at most mostRows rows; then off the lines of the glyph runs already
  // indexed.
  void cutBands(const scene::Scene& s, std::span<const IRect> areas, int64_t from, int64_t to,
                std::span<const IRect> bounds, std::span<const int8_t> blockOf,
                int64_t mostRows);
  scene::EffectPixels* pixels(const std::shared_ptr<const scene::Effect>& e);
};

// The rectangles, clipped to the bounds, as pieces that do not overlap and cover the same
// pixels.
void disjoint(std::span<const IRect> rects, const IRect& bounds, std::vector<IRect>& out);
// Bands shorter than this cost more in their fixed work than their pixels save.
constexpr int64_t minBandRows = 8;
// Splits the areas into bands of about `rows` rows for a run of `workers` members, into
// first: the first part of each area and, last, the number of parts, which it returns. The
// bands of an area are of equal height to within a row.
int64_t splitBands(std::span<const IRect> areas, int64_t rows, int64_t workers,
                   std::vector<int64_t>& first);
// The first row of band j of the n bands of the area; band n's is the area's end.
inline int64_t bandTop(const IRect& area, int64_t n, int64_t j) {
  return area.MinY + j * area.Dy() / n;
}
// Moves the inner cuts between bands (tops holds an area's band starts and its end) out of
// the rows, sorted and apart, where they would split a range, each by at most a quarter of the
// bands' mean height, so that a glyph line is set up by one band rather than two.
void avoidRows(std::span<int64_t> tops, std::span<const std::pair<int64_t, int64_t>> rows);
// Moves the inner cuts between an area's bands (tops holds their starts and the area's end)
// so that each band costs its share of the whole (the same for all without shares), each
// row costing its part of what the band it lay in took when the area was cut at `was` (as
// many bands, the same ends). A band's cost is capped at a few times the median, so that one
// band that lost its processor does not squeeze the next cut; bands keep at least
// minBandRows rows where the area has room, and at most mostRows, which bound the members'
// own rows.
void evenCosts(std::span<int64_t> tops, std::span<const int64_t> was,
               std::span<const int64_t> cost, std::span<const double> shares,
               int64_t mostRows);
// How far a block's first band's share of the cost lies above the mean and its last band's
// below: a member ends its block on cheap bands, so that the members' last bands, which
// nothing can share, end close together.
constexpr double lastBandSpread = 0.5;
// The shares of the bands of a run whose members take blocks of neighbouring bands
// (blockOf, by band): falling evenly from 1 + lastBandSpread to 1 - lastBandSpread along
// each block.
void blockShares(std::span<const int8_t> blockOf, std::vector<double>& shares);
// The bands in the order to claim them, by what each cost: dearest first, and bands that cost
// the same in their own order.
void dearestFirst(std::span<const int64_t> cost, std::vector<int64_t>& order);
// Groups the bands of a run of `members`, in claim order, by the member that drew each last
// (drewBy, -1 for none) into out: home m's bands, m < members, from starts[m] to
// starts[m + 1], then from starts[members] to starts[members + 1] those of no member of the
// run. Each home keeps the claim order.
void groupByHome(std::span<const int64_t> order, std::span<const int8_t> drewBy, int members,
                 std::vector<int64_t>& out, std::array<int64_t, maxMembers + 2>& starts);
// Fewer pixels than this are not worth waking another worker for.
constexpr int64_t pixelsPerWorker = 32768;
// Nor than this for a worker already with the team.
constexpr int64_t pixelsPerAwakeWorker = 8192;
// The members a parallel run may have at most (1 to 8); for benchmarks and tests.
void setMaxWorkers(Renderer& r, int n);
// Whether the frames drawn next are drawn aside (AsideDrawer).
void setAside(Renderer& r, bool on);

}  // namespace vexo::raster

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <numeric>
#include <thread>
#include <utility>
#if defined(__linux__)
#include <sched.h>
#endif

#include "vexo/base/scope.h"
#include "vexo/internal/raster/band.h"
#include "vexo/internal/raster/frame.h"
#include "vexo/internal/raster/pixels.h"
#include "vexo/internal/scene/fold.h"

namespace vexo::raster {

using scene::Kind;

int allowedProcessors() {
#if defined(__linux__)
  // A process pinned to a few cores (taskset, a container's share) counts only those: members
  // beyond them would wait for a core while the frame waits for their bands.
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return std::max(1, int(std::thread::hardware_concurrency()));
}

int processors() {
  static const int n = allowedProcessors();
  return n;
}

std::shared_ptr<Image> NewImage(int64_t w, int64_t h) {
  auto img = std::make_shared<Image>();
  img->Resize(w, h);
  return img;
}

// Worker pool -----------------------------------------------------------------------------
//
// Seven workers and the caller make the eight members a run has at most. Worker k is always
// member k + 1, so a team reaches a worker through its seat: a mailbox holding the team it
// should join. A member that joined stays with the team a while after each run, watching for
// the next: the runs of one frame (the diff's, the bands') then start without a wake or a
// join, and a run ends when its parts are done, not when its members have left. A member
// leaves when another team calls at its seat, when its team ends, or after a bounded wait;
// it then parks, so an idle renderer costs nothing.

namespace {

// About a tenth of a millisecond of pauses on current x86 processors.
constexpr int spinLimit = 4096;

// One step of a spin. Every so often the thread offers its processor to others, so that
// on a machine with more runnable threads than processors the spin does not keep a member
// with parts left from running.
inline void cpuRelax(int spin) {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
  if ((spin & 255) == 255) std::this_thread::yield();
}

// The doorbell is a condition variable rather than an atomic wait: where the library emulates
// atomic waits with shared proxies (MinGW), a notify could wake another seat's sleeper and
// leave this one parked for good.
struct alignas(64) seat {
  std::atomic<team::control*> mail{nullptr};
  std::atomic<bool> parked{false};
  std::mutex mu;
  std::condition_variable bell;
  uint32_t rings = 0;  // under mu
};

seat* seats();

// Wakes a parked worker; a spinning or busy one needs no wake.
void ring(seat& s) {
  if (s.parked.load(std::memory_order_seq_cst)) {
    {
      std::lock_guard lock(s.mu);
      ++s.rings;
    }
    s.bell.notify_one();
  }
}

void seatLoop(seat& me, int k) {
  int spins = 0;
  for (;;) {
    team::control* c = me.mail.load(std::memory_order_acquire)
                           ? me.mail.exchange(nullptr, std::memory_order_acq_rel)
                           : nullptr;
    if (c) {
      // A member that waited out its team's pause has spun enough: it parks at once.
      spins = team::join(c, k + 1) ? spinLimit : 0;
      continue;
    }
    if (spins < spinLimit) {
      cpuRelax(spins++);
      continue;
    }
    {
      // A ring after the mark counts even if it comes before the wait: the count moves on.
      std::unique_lock lock(me.mu);
      uint32_t b = me.rings;
      me.parked.store(true, std::memory_order_seq_cst);
      if (!me.mail.load(std::memory_order_seq_cst)) {
        me.bell.wait(lock, [&] { return me.rings != b; });
      }
    }
    me.parked.store(false, std::memory_order_relaxed);
    spins = 0;
  }
}

// Started by the first parallel run and never stopped, since any renderer of the process
// may use them; each worker of the pool runs one seat for good.
seat* seats() {
  static seat* all = [] {
    auto* s = new seat[7];
    auto* pool = new base::TaskPool(7, 7);
    for (int k = 0; k < 7; ++k) pool->Go([s, k] { seatLoop(s[k], k); });
    return s;
  }();
  return all;
}

// A run as one word, so that a member reads and claims a part of one run in one step: the
// run's number, its members, its parts and the next part to claim.
constexpr int partBits = 19, memberBits = 4;
constexpr uint64_t partMask = (uint64_t(1) << partBits) - 1;
constexpr int64_t maxParts = int64_t(partMask);
constexpr int genShift = 2 * partBits + memberBits;

uint64_t packRun(uint64_t gen, int members, int64_t parts) {
  return (gen << genShift) | (uint64_t(members) << (2 * partBits)) |
         (uint64_t(parts) << partBits);
}
uint64_t genOf(uint64_t w) { return w >> genShift; }
int membersOf(uint64_t w) { return int((w >> (2 * partBits)) & ((1u << memberBits) - 1)); }
int64_t partsOf(uint64_t w) { return int64_t((w >> partBits) & partMask); }
int64_t nextOf(uint64_t w) { return int64_t(w & partMask); }

}  // namespace

int parkedWorkers() {
  int n = 0;
  for (int k = 0; k < 7; ++k) n += seats()[k].parked.load(std::memory_order_relaxed) ? 1 : 0;
  return n;
}

// What the members poll and what they count on lines of their own, apart from what they
// only read, so that claims and counts do not slow each other down.
struct team::control {
  alignas(64) std::atomic<uint64_t> run{0};
  // The number of the last run, which waiting members poll: were they to poll the run word,
  // every claim would take it from all of them.
  alignas(64) std::atomic<uint64_t> posted{0};
  // Parts of the run under way that are done, and whether the caller sleeps until they all are.
  alignas(64) std::atomic<int64_t> done{0};
  std::atomic<bool> sleeping{false};
  alignas(64) std::atomic<int> refs{1};
  // The members with the team, by bit, and how many members wakes reach.
  std::atomic<uint32_t> in{0};
  std::atomic<int> reach{0};
  std::atomic<bool> closed{false};
  // Set by the caller before a run, read by members that claimed a part of it.
  const std::function<void(int, int64_t)>* fn = nullptr;
  int64_t base = 0;
  uint64_t gen = 0;  // the caller's
  std::mutex mu;
  std::condition_variable idle;

  // Hands member m's seat this team.
  void post(int m) {
    refs.fetch_add(1, std::memory_order_relaxed);
    seat& s = seats()[m - 1];
    // A ticket left there by another team is one that team no longer needs: its runs go on
    // with the members they have.
    if (control* old = s.mail.exchange(this, std::memory_order_seq_cst)) old->release();
    ring(s);
  }

  // The followers of member m in the tree of wakes: the caller (0) wakes 1 and 2, 1 wakes 3
  // and 4, and so on, so that no one member pays for all the wakes. Members with the team
  // need none.
  void wake(int m) {
    int of = reach.load(std::memory_order_relaxed);
    uint32_t present = in.load(std::memory_order_seq_cst);
    for (int f = 2 * m + 1; f <= 2 * m + 2 && f < of; ++f) {
      if (!(present & (1u << f))) post(f);
    }
  }

  // Claims the next part of the run under way for the member; w is the run it belongs to.
  bool claim(int member, int64_t& part, uint64_t& w) {
    w = run.load(std::memory_order_acquire);
    while (member < membersOf(w) && nextOf(w) < partsOf(w)) {
      if (run.compare_exchange_weak(w, w + 1, std::memory_order_acq_rel,
                                    std::memory_order_acquire)) {
        part = nextOf(w);
        return true;
      }
    }
    return false;
  }

  // Counts k parts of a run of `parts` done; a member counts its parts once it has claimed
  // the last it will, so that the count is not one more line every part takes.
  void finish(int64_t parts, int64_t k) {
    if (k == 0) return;
    if (done.fetch_add(k, std::memory_order_seq_cst) + k == parts &&
        sleeping.load(std::memory_order_seq_cst)) {
      std::lock_guard lock(mu);
      idle.notify_all();
    }
  }

  void release() {
    if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
};

bool team::join(control* c, int member) {
  const uint32_t bit = 1u << member;
  seat& me = seats()[member - 1];
  bool waited = false;
  if (!c->closed.load(std::memory_order_acquire)) {
    c->in.fetch_or(bit, std::memory_order_seq_cst);
    uint64_t seen = ~uint64_t(0);
    // Each new run passes its wakes on, whether it is seen while waiting or first claimed.
    auto see = [&](uint64_t w) {
      if (genOf(w) == seen) return;
      seen = genOf(w);
      c->wake(member);
    };
    for (;;) {
      uint64_t w = c->run.load(std::memory_order_acquire);
      see(w);
      int64_t part = 0, parts = 0, k = 0;
      while (c->claim(member, part, w)) {
        see(w);
        (*c->fn)(member, c->base + part);
        parts = partsOf(w);
        ++k;
      }
      c->finish(parts, k);
      auto calm = [&] {
        return !c->closed.load(std::memory_order_relaxed) &&
               !me.mail.load(std::memory_order_relaxed);
      };
      int spins = 0;
      while (spins < spinLimit && calm() && c->posted.load(std::memory_order_acquire) == seen) {
        cpuRelax(spins++);
      }
      if (calm() && genOf(c->run.load(std::memory_order_acquire)) != seen) continue;
      c->in.fetch_and(~bit, std::memory_order_seq_cst);
      // A run that came as the member left found it still there and sent it no ticket.
      if (calm() && genOf(c->run.load(std::memory_order_seq_cst)) != seen) {
        c->in.fetch_or(bit, std::memory_order_seq_cst);
        continue;
      }
      waited = spins >= spinLimit;
      break;
    }
  }
  // Released last: this may be the last reference.
  c->release();
  return waited;
}

team::team() : c_(new control) {}
team::~team() {
  c_->closed.store(true, std::memory_order_release);
  c_->release();
}

void team::run(int m, int64_t p) {
  if (p <= 0) return;
  int members = int(std::clamp<int64_t>(std::min<int64_t>(p, m), 1, maxMembers));
  if (members == 1) {
    for (int64_t part = 0; part < p; ++part) fn(0, part);
    return;
  }
  control* c = c_;
  c->fn = &fn;
  c->reach.store(members, std::memory_order_relaxed);
  for (int64_t base = 0; base < p; base += maxParts) {
    const int64_t n = std::min(p - base, maxParts);
    c->base = base;
    c->done.store(0, std::memory_order_relaxed);
    c->run.store(packRun(++c->gen, members, n), std::memory_order_seq_cst);
    c->posted.store(genOf(packRun(c->gen, 0, 0)), std::memory_order_release);
    c->wake(0);
    int64_t part = 0;
    uint64_t w = 0;
    int64_t k = 0;
    while (c->claim(0, part, w)) {
      fn(0, base + part);
      ++k;
    }
    c->finish(n, k);
    // The parts still under way are the last: wait for them awake a little first.
    for (int spins = 0; spins < spinLimit && c->done.load(std::memory_order_acquire) != n;
         ++spins) {
      cpuRelax(spins);
    }
    if (c->done.load(std::memory_order_acquire) != n) {
      std::unique_lock lock(c->mu);
      c->sleeping.store(true, std::memory_order_seq_cst);
      c->idle.wait(lock, [&] { return c->done.load(std::memory_order_seq_cst) == n; });
      c->sleeping.store(false, std::memory_order_relaxed);
    }
  }
}

int team::present() const { return 1 + std::popcount(c_->in.load(std::memory_order_relaxed)); }

void team::warm(int members) {
  members = std::clamp(members, 1, maxMembers);
  c_->reach.store(members, std::memory_order_relaxed);
  // A run of no parts, so that the members with the team pass the wakes on too.
  c_->run.store(packRun(++c_->gen, members, 0), std::memory_order_seq_cst);
  c_->posted.store(genOf(packRun(c_->gen, 0, 0)), std::memory_order_release);
  c_->wake(0);
}

// Drawer ----------------------------------------------------------------------------------

void disjoint(std::span<const IRect> rects, const IRect& bounds, std::vector<IRect>& out) {
  out.clear();
  for (const IRect& r0 : rects) {
    IRect r = r0.Intersect(bounds);
    if (r.Empty()) continue;
    // Cut the new rectangle by every piece kept so far; what is left is new ground.
    size_t begin = out.size();
    out.push_back(r);
    for (size_t k = 0; k < begin; ++k) {
      const IRect q = out[k];
      for (size_t j = begin; j < out.size();) {
        IRect a = out[j];
        if (!a.Overlaps(q)) {
          ++j;
          continue;
        }
        out.erase(out.begin() + long(j));
        IRect cut[4] = {{a.MinX, a.MinY, a.MaxX, q.MinY},
                        {a.MinX, q.MaxY, a.MaxX, a.MaxY},
                        {a.MinX, std::max(a.MinY, q.MinY), q.MinX, std::min(a.MaxY, q.MaxY)},
                        {q.MaxX, std::max(a.MinY, q.MinY), a.MaxX, std::min(a.MaxY, q.MaxY)}};
        for (const IRect& c : cut) {
          // Pieces cut from a are outside q, so they need no second look against it.
          if (!c.Empty()) out.insert(out.begin() + long(j++), c);
        }
      }
    }
  }
}

int64_t splitBands(std::span<const IRect> areas, int64_t rows, int64_t workers,
                   std::vector<int64_t>& first) {
  rows = std::max<int64_t>(rows, 1);
  first.clear();
  int64_t parts = 0, height = 0;
  for (const IRect& a : areas) {
    first.push_back(parts);
    parts += (std::max<int64_t>(a.Dy(), 0) + rows - 1) / rows;
    height += std::max<int64_t>(a.Dy(), 0);
  }
  first.push_back(parts);
  // A run is as long as its busiest member: with a count of parts that is not a multiple of
  // the members, some take one more band than the others while those wait. The few bands
  // added go to the areas whose bands are tallest.
  const int64_t even = workers > 1 ? (parts + workers - 1) / workers * workers : parts;
  if (even == parts || even * minBandRows > height) return parts;
  std::vector<int64_t> n(areas.size());
  for (size_t k = 0; k < areas.size(); ++k) n[k] = first[k + 1] - first[k];
  for (int64_t extra = even - parts; extra > 0; --extra) {
    size_t tallest = 0;
    for (size_t k = 1; k < areas.size(); ++k) {
      // a / n against b / m, without the division's rounding.
      if (areas[k].Dy() * n[tallest] > areas[tallest].Dy() * n[k]) tallest = k;
    }
    ++n[tallest];
  }
  for (size_t k = 0; k < areas.size(); ++k) first[k + 1] = first[k] + n[k];
  return even;
}

void dearestFirst(std::span<const int64_t> cost, std::vector<int64_t>& order) {
  order.resize(cost.size());
  std::iota(order.begin(), order.end(), int64_t(0));
  std::sort(order.begin(), order.end(), [&](int64_t a, int64_t b) {
    return cost[size_t(a)] != cost[size_t(b)] ? cost[size_t(a)] > cost[size_t(b)] : a < b;
  });
}

void groupByHome(std::span<const int64_t> order, std::span<const int8_t> drewBy, int members,
                 std::vector<int64_t>& out, std::array<int64_t, maxMembers + 2>& starts) {
  members = std::clamp(members, 1, maxMembers);
  auto homeOf = [&](int64_t band) {
    const int m = size_t(band) < drewBy.size() ? drewBy[size_t(band)] : -1;
    return m >= 0 && m < members ? m : members;
  };
  starts.fill(0);
  for (int64_t b : order) ++starts[size_t(homeOf(b)) + 1];
  for (size_t h = 1; h < starts.size(); ++h) starts[h] += starts[h - 1];
  std::array<int64_t, maxMembers + 2> at = starts;
  out.resize(order.size());
  for (int64_t b : order) out[size_t(at[size_t(homeOf(b))]++)] = b;
}

void avoidRows(std::span<int64_t> tops, std::span<const std::pair<int64_t, int64_t>> rows) {
  if (tops.size() < 3 || rows.empty()) return;
  const size_t n = tops.size() - 1;
  const int64_t most = (tops[n] - tops[0]) / int64_t(n) / 4;
  size_t r = 0;
  for (size_t j = 1; j < n; ++j) {
    const int64_t t = tops[j];
    while (r < rows.size() && rows[r].second <= t) ++r;
    if (r == rows.size() || rows[r].first >= t) continue;
    const int64_t up = rows[r].first, down = rows[r].second;
    const int64_t near = t - up <= down - t ? up : down, far = near == up ? down : up;
    for (int64_t c : {near, far}) {
      if (std::abs(c - t) <= most && c > tops[j - 1] && c < tops[j + 1]) {
        tops[j] = c;
        break;
      }
    }
  }
}

void evenCosts(std::span<int64_t> tops, std::span<const int64_t> was,
               std::span<const int64_t> cost, std::span<const double> shares,
               int64_t mostRows) {
  const size_t n = cost.size();
  if (n < 2 || tops.size() != n + 1 || was.size() != n + 1 || tops[0] != was[0] ||
      tops[n] != was[n] || (!shares.empty() && shares.size() != n) ||
      int64_t(n) * mostRows < tops[n] - tops[0]) {
    return;
  }
  double shareSum = 0;
  for (size_t j = 0; j < n; ++j) {
    if (cost[j] < 0 || was[j + 1] <= was[j]) return;
    const double share = shares.empty() ? 1 : shares[j];
    if (!(share > 0)) return;
    shareSum += share;
  }
  std::vector<double> c(cost.begin(), cost.end());
  std::nth_element(c.begin(), c.begin() + std::ptrdiff_t(n / 2), c.end());
  const double cap = 4 * c[n / 2];
  double total = 0;
  for (size_t j = 0; j < n; ++j) total += c[j] = std::min(double(cost[j]), cap);
  if (!(total > 0)) return;
  const int64_t least = std::min<int64_t>(minBandRows, (tops[n] - tops[0]) / int64_t(n));
  // One walk down the old bands: cut j goes where the cost from the top reaches the shares
  // of the bands above it.
  size_t b = 0;
  double above = 0, shared = 0;
  for (size_t j = 1; j < n; ++j) {
    shared += shares.empty() ? 1 : shares[j - 1];
    const double want = total * shared / shareSum;
    while (b + 1 < n && above + c[b] <= want) above += c[b++];
    const double part = c[b] > 0 ? std::clamp((want - above) / c[b], 0.0, 1.0) : 0;
    const int64_t y = was[b] + std::llround(part * double(was[b + 1] - was[b]));
    const int64_t left = int64_t(n - j);
    tops[j] = std::clamp(y, std::max(tops[j - 1] + least, tops[n] - left * mostRows),
                         std::min(tops[j - 1] + mostRows, tops[n] - left * least));
  }
}

void blockShares(std::span<const int8_t> blockOf, std::vector<double>& shares) {
  shares.assign(blockOf.size(), 1);
  for (size_t b0 = 0; b0 < blockOf.size();) {
    size_t b1 = b0 + 1;
    while (b1 < blockOf.size() && blockOf[b1] == blockOf[b0]) ++b1;
    for (size_t b = b0; b1 - b0 > 1 && b < b1; ++b) {
      shares[b] = 1 + lastBandSpread * (1 - 2 * double(b - b0) / double(b1 - b0 - 1));
    }
    b0 = b1;
  }
}

void drawer::cutBands(const scene::Scene& s, std::span<const IRect> areas, int64_t from,
                      int64_t to, std::span<const IRect> bounds,
                      std::span<const int8_t> blockOf, int64_t mostRows) {
  // What the last run's bands took, when it was cut into as many bands of the same areas.
  // Only for blocks: a run whose bands go first to the members that drew them keeps its cuts,
  // which those members' caches hold the pixels of.
  const bool costed = blockOf.size() == size_t(first.back()) &&
                      lastBands.areas.size() == areas.size() &&
                      std::ranges::equal(lastBands.areas, areas) &&
                      lastBands.took.size() + areas.size() == lastBands.tops.size() &&
                      lastBands.took.size() == size_t(first.back());
  if (costed) blockShares(blockOf, shares);
  tops.clear();
  for (size_t k = 0; k < areas.size(); ++k) {
    const IRect& a = areas[k];
    const int64_t n = first[k + 1] - first[k];
    const size_t at = tops.size();
    for (int64_t j = 0; j <= n; ++j) tops.push_back(bandTop(a, n, j));
    if (costed && n >= 2 && lastBands.tops[at] == a.MinY &&
        lastBands.tops[at + size_t(n)] == a.MaxY) {
      cutCost.resize(size_t(n));
      for (int64_t j = 0; j < n; ++j) {
        cutCost[size_t(j)] = lastBands.took[size_t(first[k] + j)].cost;
      }
      evenCosts(std::span<int64_t>(tops).subspan(at, size_t(n) + 1),
                std::span<const int64_t>(lastBands.tops).subspan(at, size_t(n) + 1), cutCost,
                std::span<const double>(shares).subspan(size_t(first[k]), size_t(n)),
                mostRows);
    }
    // Only the listed ops are cheap to look through, and only a scene with glyphs has lines.
    // A run not indexed yet this frame shows where its lines were when it last was: a cut off
    // them costs nothing if they moved.
    if (n < 2 || !listed || s.Glyphs.empty()) continue;
    lines.clear();
    for (int64_t i : reach) {
      const size_t u = size_t(i);
      if (i < from || i >= to || u >= bounds.size() || s.Ops[u].Kind != Kind::GlyphRun ||
          !bounds[u].Overlaps(a)) {
        continue;
      }
      const glyphIndex::run* r = runs.last(u);
      if (!r || r->transformed) continue;
      for (const auto& row : r->rows) {
        if (row.second > a.MinY && row.first < a.MaxY) lines.push_back(row);
      }
    }
    mergeRows(lines);
    avoidRows(std::span<int64_t>(tops).subspan(at, size_t(n) + 1), lines);
  }
}

bool drawer::opensSegment(const scene::Scene& s, size_t i, const IRect& area,
                          std::span<const IRect> bounds) {
  const scene::Op& op = s.Ops[i];
  if (op.Kind != Kind::Effect || op.Start < 0 || size_t(op.Start) >= s.Effects.size() ||
      i >= bounds.size() || bounds[i].Empty() || !bounds[i].Overlaps(area)) {
    return false;
  }
  return pixels(s.Effects[size_t(op.Start)].Effect) != nullptr;
}

void drawer::draw(Image& img, const scene::Scene& in, std::span<const IRect> rects,
                  std::span<const IRect> bounds) {
  const scene::Scene& s = fold.Fold(in);
  base::ScopeExit release([this] { fold.Release(); });
  // Every frame, drawn or not, so that the index knows which scene its runs are of. The runs
  // the differ found kept are the input's: glyphs the fold moved are not.
  bool own = std::as_const(s.Glyphs).data() == std::as_const(in.Glyphs).data();
  runs.start(s, own ? diff : nullptr);
  disjoint(rects, IRect{0, 0, img.W, img.H}, pieces);
  // A frame that draws nothing leaves the workers to park: the next one is not foreseen.
  lastMembers = 0;
  if (pieces.empty()) return;
  IRect all;
  for (const IRect& a : pieces) all = all.Union(a);
  fills.start(s, all.MinX, all.MaxX);
  // Bands walk only the ops that may reach them: a damaged frame's pieces meet few. Against
  // many pieces the list would cost this thread what it spares the bands, so then there is
  // none. The same pass over the ops finds the pictures to read again, blurred pictures and
  // effects with a CPU implementation among the ops that meet a piece: it reads every op, so
  // the members already with the team (from the diff's run) share it for scenes of many.
  listed = pieces.size() <= maxListedPieces;
  const size_t n = s.Ops.size();
  clipKinds.resize(n);
  const int64_t parts = bands.present() > 1
                            ? std::max<int64_t>(1, int64_t(n / reachPartOps))
                            : 1;
  reachParts.resize(size_t(parts));
  shareParts(parts, [&](int64_t p) {
    std::vector<int64_t>& found = reachParts[size_t(p)].reach;
    std::vector<int64_t>& shown = reachParts[size_t(p)].shown;
    found.clear();
    shown.clear();
    const size_t end = n * size_t(p + 1) / size_t(parts);
    for (size_t i = n * size_t(p) / size_t(parts); i < end; ++i) {
      const scene::Kind k = s.Ops[i].Kind;
      clipKinds[i] = k == Kind::PushClip || k == Kind::PopClip ? k : Kind::Fill;
      if (k == Kind::PushClip || k == Kind::PopClip) {
        if (listed) found.push_back(int64_t(i));
        continue;
      }
      if ((!listed && k != Kind::Image && k != Kind::Effect) || i >= bounds.size() ||
          bounds[i].Empty() || !bounds[i].Overlaps(all) ||
          std::none_of(pieces.begin(), pieces.end(),
                       [&](const IRect& a) { return bounds[i].Overlaps(a); })) {
        continue;
      }
      if (listed) found.push_back(int64_t(i));
      if (k == Kind::Image || k == Kind::Effect) shown.push_back(int64_t(i));
    }
  }, false);
  reach.clear();
  bool effects = false, blurs = false;
  for (const reachPart& part : reachParts) {
    reach.insert(reach.end(), part.reach.begin(), part.reach.end());
    // Pictures and effects in op order on this thread: reading a picture and making an
    // effect's pixels are not for the team.
    for (int64_t i : part.shown) {
      const scene::Op& op = s.Ops[size_t(i)];
      if (op.Kind == Kind::Image && op.Image) {
        op.Image->Pixels();
        blurs = blurs || op.Blur > 0;
      } else if (op.Kind == Kind::Effect && !effects && op.Start >= 0 &&
                 size_t(op.Start) < s.Effects.size()) {
        effects = pixels(s.Effects[size_t(op.Start)].Effect) != nullptr;
      }
    }
  }
  findSkips(bounds);
  blurred = blurs ? blurImages(s, pieces, bounds, canvases) : blurredList{};
  if (effects) {
    // Each effect reads the pixels of the area drawn before it, so areas go one by one.
    for (const IRect& a : pieces) segments(img, s, a, bounds);
  } else {
    // Without effects, the bands of all areas are one run.
    drawOps(img, s, pieces, 0, int64_t(s.Ops.size()), bounds, nullptr, nullptr);
  }
  blurred.clear();
}

void drawer::findSkips(std::span<const IRect> bounds) {
  // Every band walks the frame's list of ops, with a clip around each card of a canvas: a
  // band that looked at each would cost as much as all the cards, not as those it draws.
  const size_t n = clipKinds.size(), walk = listed ? reach.size() : n;
  skips.clipEnds.resize(walk);
  skips.clipHeld.resize(walk);
  skips.runEnds.assign(walk, 0);
  skips.runHeld.resize(walk);
  skipLevels.assign(1, skipLevel{});
  auto endRun = [&](skipLevel& l, size_t end) {
    if (l.members >= 2) {
      skips.runEnds[l.run] = int64_t(end);
      skips.runHeld[l.run] = l.runHeld;
    }
    l.members = 0;
    l.runHeld = IRect{};
  };
  // One more neighbour at the innermost depth, from place `at` to before `end`.
  auto member = [&](size_t at, size_t end, const IRect& held) {
    skipLevel& l = skipLevels.back();
    if (l.members == 0) l.run = at;
    ++l.members;
    l.runHeld = l.runHeld.Union(held);
    l.held = l.held.Union(held);
    if (l.members == skipRun) endRun(l, end);
  };
  // A clip's run ends before its PopClip, which the band that walks into it must reach.
  auto closeClip = [&](size_t pop, size_t end) {
    endRun(skipLevels.back(), pop);
    const skipLevel inner = skipLevels.back();
    skipLevels.pop_back();
    skips.clipEnds[inner.push] = int64_t(end);
    skips.clipHeld[inner.push] = inner.held;
    member(inner.push, end, inner.held);
  };
  for (size_t k = 0; k < walk; ++k) {
    const size_t i = listed ? size_t(reach[k]) : k;
    const Kind kind = clipKinds[i];
    if (kind == Kind::PushClip) {
      skipLevels.push_back({.push = k});
    } else if (kind == Kind::PopClip && skipLevels.size() > 1) {
      closeClip(k, k + 1);
    } else {
      // A pop without its push pops nothing.
      const bool draws = kind != Kind::PopClip && i < bounds.size() && !bounds[i].Empty();
      member(k, k + 1, draws ? bounds[i] : IRect{});
    }
  }
  // Clips left open hold everything after them.
  while (skipLevels.size() > 1) closeClip(walk, walk);
  endRun(skipLevels.back(), walk);
}

void drawer::segments(Image& img, const scene::Scene& s, const IRect& area,
                      std::span<const IRect> bounds) {
  // Effects with a CPU implementation split the ops into segments, so that each effect sees
  // (and may blur) everything drawn before it.
  std::span<const IRect> one(&area, 1);
  int64_t g = 0;
  scene::EffectPixels* cur = nullptr;
  const scene::BackdropImage* curB = nullptr;
  int64_t n = int64_t(s.Ops.size());
  for (int64_t i = 0; i < n; ++i) {
    if (!opensSegment(s, size_t(i), area, bounds)) continue;
    const scene::Op& op = s.Ops[size_t(i)];
    const scene::EffectOp& eo = s.Effects[size_t(op.Start)];
    scene::EffectPixels* impl = pixels(eo.Effect);
    drawOps(img, s, one, g, i, bounds, cur, curB);
    curB = nullptr;
    if (eo.Effect->Backdrop) {
      Rect box = op.Transform.Set ? op.Transform.Bounds(op.Rect) : op.Rect;
      // A sigma that is no number blurs nothing, as on the GPU path (an infinite one is capped).
      float sigma = std::isnan(eo.Blur) ? 0 : eo.Blur;
      bd.read(img, s.BackdropOf(img.W, img.H, box, saneBlur(sigma)));
      bd.img.Transform = op.Transform;
      curB = &bd.img;
    }
    Rect box = op.Rect;
    if (eo.Masked()) {
      box.X = eo.Origin[0];
      box.Y = eo.Origin[1];
    }
    impl->Begin(eo, scene::EffectOp::WordsOf(s.Words, eo.Uniforms), box,
                scene::FitRadii(op.Rect, op.Radii));
    cur = impl;
    g = i;
  }
  drawOps(img, s, one, g, n, bounds, cur, curB);
}

void drawer::drawOps(Image& img, const scene::Scene& s, std::span<const IRect> areas,
                     int64_t from, int64_t to, std::span<const IRect> bounds,
                     scene::EffectPixels* px, const scene::BackdropImage* b) {
  // Worked out for the bands as they were before this call, so good for this call alone.
  const bool ahead = std::exchange(orderedAhead, false);
  if (to <= from && from > 0) return;
  int64_t pixelCount = 0, height = 0;
  for (const IRect& a : areas) {
    pixelCount += a.Dx() * a.Dy();
    height += a.Dy();
  }
  // Bands of 64 rows (16 where a CPU effect makes pixels dear), made shorter down to 8 rows
  // so that every worker has about six to claim and none idles long at the end. The pieces
  // of a damaged frame are narrow, so a band's fixed cost (its pass over the ops) weighs more
  // against its pixels: there, about three each.
  int64_t maxRows = px ? 16 : 64;
  // Bands are cut for the most members a run of these pixels may have, not for those with
  // the team now: a frame that finds fewer cuts them as the last did, and keeps their claim
  // order and the members that drew them.
  int64_t most = std::min<int64_t>({usable(), pixelCount / pixelsPerAwakeWorker, maxMembers});
  int64_t workers = std::min<int64_t>({usable(), pixelCount / pixelsPerWorker, maxMembers});
  // Members still with the team from this frame's diff or the last frame's runs need no wake:
  // they take smaller shares.
  workers = std::max<int64_t>(workers, std::min<int64_t>(bands.present(), most));
  if (maxWorkers > 0) {
    workers = std::min<int64_t>(workers, maxWorkers);
    most = std::min<int64_t>(most, maxWorkers);
  }
  workers = std::max<int64_t>(workers, 1);
  most = std::max(most, workers);
  // Pixels that outgrow the members' caches are drawn band by band in each member's own
  // rows, which stay in its cache, and copied to the image once: the image's memory is then
  // written once, in order.
  const bool apart = !px && from == 0 && 4 * pixelCount > most * cachedBandBytes;
  int64_t each = 2 * pixelCount < img.W * img.H ? 3 : 6;
  int64_t rows = std::clamp<int64_t>((height + each * most - 1) / (each * most), minBandRows,
                                      maxRows);
  const int64_t parts = splitBands(areas, rows, most, first);
  workers = std::min(workers, parts);
  if (rs.size() < size_t(std::max<int64_t>(workers, 1))) rs.resize(size_t(std::max<int64_t>(workers, 1)));
  for (auto& e : rs) {
    e.blurred = &blurred;
    e.canvases = canvases;
    e.runs = &runs;
    e.fills = &fills;
    e.reach = listed ? &reach : nullptr;
    e.clipKinds = clipKinds.data();
    e.skips = &skips;
  }
  // Where a member's share of the pixels is more than its cache keeps, what it drew last is
  // gone from there anyway: each member takes a block of neighbouring bands first instead,
  // dearest first. Neighbours draw the same ops, whose set-ups the member then makes for
  // itself and finds in its cache, instead of reading them from another member's.
  const bool blocked = workers > 1 && 4 * pixelCount > workers * cachedBandBytes;
  if (blocked) {
    blocks.resize(size_t(parts));
    for (int64_t b = 0; b < parts; ++b) blocks[size_t(b)] = int8_t(b * workers / parts);
  }
  // Bands cut by cost keep their rows, which are the image's stride long, within about the
  // part of a member's cache that holds them while they are drawn.
  const int64_t costRows =
      std::clamp<int64_t>(3 * cachedBandBytes / (2 * std::max<int64_t>(img.Stride, 1)),
                          minBandRows, maxRows);
  cutBands(s, areas, from, to, bounds,
           blocked ? std::span<const int8_t>(blocks) : std::span<const int8_t>(), costRows);
  if (workers <= 1) {
    lastMembers = std::max(lastMembers, 1);
    // Band by band on one member too where an area's pixels outgrow the cache: a band's stay
    // there while the ops pile up on them, where a whole frame's would go to memory and back
    // between ops. A smaller area is one band, which saves the bands' own work.
    for (size_t k = 0; k < areas.size(); ++k) {
      if (4 * areas[k].Dx() * areas[k].Dy() <= cachedBandBytes) {
        rs[0].render(img, s, areas[k], from, to, bounds, px, b);
        continue;
      }
      for (int64_t j = first[k]; j < first[k + 1]; ++j) {
        const size_t t = size_t(j) + k;
        rs[0].render(img, s, {areas[k].MinX, tops[t], areas[k].MaxX, tops[t + 1]}, from, to,
                     bounds, px, b, apart);
      }
    }
    return;
  }
  // Bands cut as the last run's cost about what they cost then: the dearest go first, and
  // the cheap ones fill the members' ends.
  // Each member first claims the bands it drew then: stores to pixels another member wrote
  // last wait for their lines to come from that member's cache.
  const bool same = lastBands.took.size() == size_t(parts) &&
                    std::ranges::equal(lastBands.areas, areas) && lastBands.tops == tops;
  if (same) {
    if (!ahead) orderBands();
  } else {
    byCost.resize(size_t(parts));
    std::iota(byCost.begin(), byCost.end(), int64_t(0));
    lastDrew.assign(size_t(parts), -1);
    lastBands.took.assign(size_t(parts), bandTook{});
  }
  std::span<const int8_t> drew = lastDrew;
  if (blocked) drew = blocks;
  bandHomes.plan(byCost, drew, int(workers));
  lastBands.areas.assign(areas.begin(), areas.end());
  lastBands.tops = tops;
  // Claimed first, the index parts are done or under way before any band looks for a run.
  int64_t indexParts = runs.plan(s, areas, bounds, from, to, 2 * workers);
  // A part of the run per member, whose bands it takes from the homes: the run's word is
  // claimed once a member, not once a band.
  job = {&img, &s, areas, first, tops, bounds, from, to, indexParts, workers, px, b, apart};
  int64_t tailParts = std::exchange(tail.parts, 0);
  bands.fn = [this](int member, int64_t part) { band(member, part); };
  bands.run(int(workers), indexParts + workers + tailParts);
  job = {};
  lastMembers = std::max(lastMembers, int(workers));
}

void drawer::band(int member, int64_t part) {
  if (part < job.indexParts) {
    runs.build(*job.s, part);
    return;
  }
  part -= job.indexParts;
  if (part >= job.bandParts) {
    tail.fn(part - job.bandParts);
    return;
  }
  for (int64_t b; (b = bandHomes.take(member)) >= 0;) drawBand(member, b);
}

void drawer::orderBands() {
  const size_t n = lastBands.took.size();
  lastCost.resize(n);
  lastDrew.resize(n);
  for (size_t k = 0; k < n; ++k) {
    lastCost[k] = lastBands.took[k].cost;
    lastDrew[k] = lastBands.took[k].by;
  }
  dearestFirst(lastCost, byCost);
}

void drawer::drawBand(int member, int64_t part) {
  // Only the order of the next run's claims depends on the time taken and the member, never
  // a pixel.
  const auto start = std::chrono::steady_clock::now();
  bandTook& record = lastBands.took[size_t(part)];
  record.by = int8_t(member);
  base::ScopeExit took([&] {
    record.cost =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                             start)
            .count();
  });
  // The area whose parts include this one: the last whose first part is not after it.
  size_t k = size_t(std::upper_bound(job.first.begin(), job.first.end() - 1, part) -
                    job.first.begin()) - 1;
  const IRect& area = job.areas[k];
  const size_t t = size_t(part) + k;
  IRect a{area.MinX, job.tops[t], area.MaxX, job.tops[t + 1]};
  rs[size_t(member)].render(*job.dst, *job.s, a, job.from, job.to, job.bounds, job.px, job.b,
                            job.apart);
}

void homeParts::plan(std::span<const int64_t> claimOrder, std::span<const int8_t> tookBy,
                     int n) {
  members = std::clamp(n, 1, maxMembers);
  std::array<int64_t, maxMembers + 2> starts;
  groupByHome(claimOrder, tookBy, members, order, starts);
  for (size_t h = 0; h <= size_t(members); ++h) {
    homes[h].next.store(starts[h], std::memory_order_relaxed);
    homes[h].end = starts[h + 1];
  }
}

int64_t homeParts::take(int member) {
  const int n = members;
  for (int k = 0; k <= n; ++k) {
    const int h = k == 0 ? member : k == 1 ? n : (member + k - 1) % n;
    home& at = homes[size_t(h)];
    if (at.next.load(std::memory_order_relaxed) >= at.end) continue;
    const int64_t i = at.next.fetch_add(1, std::memory_order_relaxed);
    if (i < at.end) return order[size_t(i)];
  }
  return -1;
}

void drawer::shareParts(int64_t parts, const std::function<void(int64_t)>& fn, bool homes) {
  int members = std::min(usable(), maxMembers);
  if (maxWorkers > 0) members = std::min(members, maxWorkers);
  if (members <= 1 || parts <= 1) {
    for (int64_t p = 0; p < parts; ++p) fn(p);
    return;
  }
  if (!homes) {
    bands.fn = [&fn](int, int64_t p) { fn(p); };
    bands.run(members, parts);
    bands.fn = nullptr;
    return;
  }
  members = int(std::min<int64_t>(members, parts));
  // A scene of other ops or glyphs may cut its parts a little differently: part k still
  // holds about the same glyphs, so the homes are kept for what they are worth.
  diffTookBy.resize(size_t(std::max<int64_t>(parts, 0)), -1);
  diffOrder.resize(diffTookBy.size());
  std::iota(diffOrder.begin(), diffOrder.end(), int64_t(0));
  diffHomes.plan(diffOrder, diffTookBy, members);
  // The claim order of the next run of bands, if cut as the last, is the caller's work
  // between the diff and that run: the first member out of parts here does it instead.
  const bool order = !lastBands.took.empty();
  ordering.store(false, std::memory_order_relaxed);
  bands.fn = [this, &fn, order](int member, int64_t) {
    for (int64_t p; (p = diffHomes.take(member)) >= 0;) {
      // Stored only when it changes: otherwise this one line, which every part stores to,
      // would move from member to member part after part.
      if (diffTookBy[size_t(p)] != member) diffTookBy[size_t(p)] = int8_t(member);
      fn(p);
    }
    if (order && !ordering.exchange(true, std::memory_order_relaxed)) orderBands();
  };
  // A part of the run per member, which takes the parts from the homes.
  bands.run(members, members);
  bands.fn = nullptr;
  orderedAhead = order;
}

scene::EffectPixels* drawer::pixels(const std::shared_ptr<const scene::Effect>& e) {
  if (!e || !e->Pixels) return nullptr;
  auto it = fx.find(e.get());
  if (it != fx.end() && it->second) return it->second.get();
  auto made = e->Pixels();
  if (!made) return nullptr;
  auto* p = made.get();
  fx[e.get()] = std::move(made);
  return p;
}

// Canvases --------------------------------------------------------------------------------

void canvasCache::update(const scene::Scene& s) {
  ++frame_;
  s.EachCanvas([this](const std::shared_ptr<scene::Image>& img) {
    entry& e = entries_[img->ID()];
    e.frame = frame_;
    e.img = img;
    if (e.version == img->Version() && e.pix.W == img->W && e.pix.H == img->H) return;
    img->Scene->Width = img->W;
    img->Scene->Height = img->H;
    // A new buffer, so that a canvas showing itself reads its previous rendering.
    scene::Bitmap next;
    next.Resize(img->W, img->H);
    Renderer r;
    auto bounds = r.opBounds(*img->Scene);
    r.d_->canvases = this;
    IRect whole{0, 0, img->W, img->H};
    r.d_->draw(next, *img->Scene, std::span<const IRect>(&whole, 1), bounds);
    // Drawn as B, G, R, A; pictures are R, G, B, A.
    for (size_t i = 0; i + 3 < next.Pix.size(); i += 4) std::swap(next.Pix[i], next.Pix[i + 2]);
    e.pix = std::move(next);
    e.version = img->Version();
  });
  // A kept layer not shown this frame (an element's look shown in turns) keeps its rendering
  // while its image lives; a short-lived one goes as soon as a frame passes without it.
  std::erase_if(entries_, [this](const auto& kv) {
    if (kv.second.frame == frame_) return false;
    auto img = kv.second.img.lock();
    return !img || img->Transient;
  });
}

scene::Bitmap canvasCache::pixels(const scene::Image& img) const {
  if (!img.Scene) return img.View();
  auto it = entries_.find(img.ID());
  if (it == entries_.end()) return {};
  const scene::Bitmap& p = it->second.pix;
  return scene::Bitmap(p.Pix, p.W, p.H, p.Stride);
}

// Renderer --------------------------------------------------------------------------------

Renderer::Renderer() : d_(std::make_unique<drawer>()) {
  // The differ's parts in a Render are its compare's: the copy of its glyphs is planned by
  // Render, which runs it without the compare's homes.
  diff_.Parallel = [this](int64_t parts, const std::function<void(int64_t)>& fn) {
    d_->shareParts(parts, fn, true);
  };
  // whole redraws everything once the damage covers half the image.
  diff_.StopAtHalf = true;
}
Renderer::~Renderer() = default;

void Renderer::Invalidate() { diff_.Invalidate(); }

void Renderer::Release() {
  mem_.reset();
  Image = raster::Image();
  int limit = d_->maxWorkers;
  d_ = std::make_unique<drawer>();
  d_->maxWorkers = limit;
  canvases_.reset();
  diff_.Release();
  diff_.Invalidate();
  damage_ = {};
}

void Renderer::resize(int64_t w, int64_t h) {
  size_t n = size_t(std::max<int64_t>(0, 4 * w * h));
  if (!mem_ || mem_->size() < n) {
    mem_.reset();
    mem_ = std::make_unique<pixels>(n);
  }
  Image.W = w;
  Image.H = h;
  Image.Stride = 4 * w;
  Image.Pix = std::span<uint8_t>(mem_->data(), n);
}

bool Renderer::whole(const scene::Scene& s) {
  diff_.Reach = 1;
  auto d = diff_.Diff(s);
  if (!d) return true;
  damage_ = diff_.AddBackdrops(s, std::vector<IRect>(d->begin(), d->end()));
  int64_t sum = 0;
  for (const IRect& r : damage_) sum += r.Dx() * r.Dy();
  return 2 * sum >= s.Width * s.Height;
}

std::span<const IRect> Renderer::opBounds(const scene::Scene& s) {
  diff_.Reach = 1;
  diff_.Diff(s);
  return diff_.Bounds();
}

std::span<const IRect> Renderer::Render(const scene::Scene& s) {
  if (!canvases_) canvases_ = std::make_unique<canvasCache>();
  canvases_->update(s);
  d_->canvases = canvases_.get();
  damage_.clear();
  // The diff runs while the workers of the last frame's bands wake.
  if (d_->lastMembers > 1) d_->bands.warm(d_->lastMembers);
  bool all = whole(s);
  if (all || Image.W != s.Width || Image.H != s.Height) {
    resize(s.Width, s.Height);
    damage_.assign(1, IRect{0, 0, s.Width, s.Height});
  }
  d_->diff = &diff_;
  // The differ's copy of the scene goes with the bands, for members that have none left: the
  // ops first, then the glyphs, in parts small enough that the last does not keep the frame.
  const int64_t opParts = diff_.OpParts(s);
  d_->tail.parts = opParts + diff_.GlyphParts(s);
  d_->tail.fn = [this, &s, opParts](int64_t p) {
    if (p < opParts) {
      diff_.CopyOps(s, p);
    } else {
      diff_.CopyGlyphs(s, p - opParts);
    }
  };
  d_->draw(Image, s, damage_, diff_.Bounds());
  // Not taken by a run of bands: copied here, in parallel where there is more than one part.
  if (const int64_t left = std::exchange(d_->tail.parts, 0); left > 0) {
    d_->shareParts(left, d_->tail.fn, false);
  }
  d_->tail.fn = nullptr;
  diff_.Remember(s);
  return damage_;
}

void setMaxWorkers(Renderer& r, int n) { r.d_->maxWorkers = n; }
void setAside(Renderer& r, bool on) { r.d_->aside = on; }

void Render(Image& img, const scene::Scene& s) {
  canvasCache canvases;
  canvases.update(s);
  Renderer r;
  auto bounds = r.opBounds(s);
  r.d_->canvases = &canvases;
  IRect whole{0, 0, img.W, img.H};
  r.d_->draw(img, s, std::span<const IRect>(&whole, 1), bounds);
}

}  // namespace vexo::raster

/*
 * Turns two boxes and their chosen sides into an orthogonal line, and edits the document's
 * connections so that a pair of cards shares one. ConnectionPath takes the sharp route from
 * detail::connectionRoute, which finds the anchors, scores a fixed set of candidate paths and
 * tidies the winner, then bends its corners. PathPoint and PathClosest convert between a place on
 * such a line and a fraction of its length. The Editor methods check their input first and write
 * through step, so a refused edit leaves the document untouched.
 */
#include "internal/editor/connection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "internal/editor/editor.h"

namespace plenith::editor {

namespace {

constexpr double stub = 24;
constexpr double straightSlack = 12;
// Larger than stub, so a guide outside both boxes clears the stub ends by at least 8 instead of
// running along them.
constexpr double guideMargin = 32;
constexpr double pointCost = 12;
// Dwarfs ordinary lengths, so a path with fewer cuts wins however long its detour.
constexpr double cutCost = 1e9;
constexpr double cornerRadius = 10;

double dist(Vec a, Vec b) { return std::hypot(b.X - a.X, b.Y - a.Y); }

// Five points hold the longest shape connectionRoute tries: qA, three bends and qB. A longer shape
// needs a larger array.
struct Candidate {
  std::array<Vec, 5> p;
  size_t n = 0;
};

// An extra bend has to shorten the path by more than 12 to pay off. The stubs between the anchors
// and qA or qB are not in c, so they go unscored.
double score(const Candidate& c, const Box& a, const Box& b) {
  double s = pointCost * static_cast<double>(c.n);
  for (size_t i = 0; i + 1 < c.n; ++i) {
    s += dist(c.p[i], c.p[i + 1]);
    if (detail::cutsBox(c.p[i], c.p[i + 1], a)) s += cutCost;
    if (detail::cutsBox(c.p[i], c.p[i + 1], b)) s += cutCost;
  }
  return s;
}

// Drops repeated points and the middle points of straight runs; a turn back stays.
std::vector<Vec> cleanRoute(const std::vector<Vec>& in) {
  std::vector<Vec> out;
  out.reserve(in.size());
  for (Vec pt : in) {
    if (!out.empty() && pt == out.back()) continue;
    // Dropping a point exposes an earlier one to the same test, hence the loop. After (0,0),
    // (10,0), a next point (20,0) gives cross 0 and dot 100, so (10,0) goes; (5,0) gives dot -50
    // and it stays.
    while (out.size() >= 2) {
      Vec last = out.back();
      Vec prev = out[out.size() - 2];
      double cross = (pt.Y - last.Y) * (last.X - prev.X) - (pt.X - last.X) * (last.Y - prev.Y);
      double dot = (pt.X - last.X) * (last.X - prev.X) + (pt.Y - last.Y) * (last.Y - prev.Y);
      if (std::abs(cross) <= 0.001 && dot >= 0) {
        out.pop_back();
      } else {
        break;
      }
    }
    out.push_back(pt);
  }
  return out;
}

std::vector<Vec> curveCorners(const std::vector<Vec>& pts) {
  if (pts.size() < 3) return pts;
  std::vector<Vec> out;
  out.reserve(pts.size() * 6);
  out.push_back(pts.front());
  for (size_t i = 1; i + 1 < pts.size(); ++i) {
    Vec p = pts[i - 1], c = pts[i], n = pts[i + 1];
    double lin = dist(p, c), lout = dist(n, c);
    // Half the shorter neighbour at most, so the curves at both ends of a segment may meet but not
    // overlap.
    double r = std::min(cornerRadius, 0.5 * std::min(lin, lout));
    // Leaves the corner out when a neighbouring segment is under 0.02 long, which also keeps a
    // zero length out of the divisions below.
    if (r < 0.01) continue;
    Vec a = c.Add(p.Sub(c).Mul(r / lin));
    Vec b = c.Add(n.Sub(c).Mul(r / lout));
    out.push_back(a);
    // A quadratic curve with the corner as control point; t = 1 lands on b, so a corner yields six
    // points.
    for (double t : {0.2, 0.4, 0.6, 0.8, 1.0}) {
      double u = 1 - t;
      out.push_back(a.Mul(u * u).Add(c.Mul(2 * u * t)).Add(b.Mul(t * t)));
    }
  }
  out.push_back(pts.back());
  return out;
}

}  // namespace

namespace detail {

// The box shrinks by 0.01 on each edge, so an anchor lying on it is no cut. The exact comparisons
// expect axis-aligned segments; a diagonal one reports false.
bool cutsBox(Vec p, Vec q, const Box& b) {
  double l = b.X + 0.01, r = b.X + b.W - 0.01, t = b.Y + 0.01, u = b.Y + b.H - 0.01;
  if (p.Y == q.Y) {
    return t < p.Y && p.Y < u && std::max(p.X, q.X) > l && std::min(p.X, q.X) < r;
  }
  if (p.X == q.X) {
    return l < p.X && p.X < r && std::max(p.Y, q.Y) > t && std::min(p.Y, q.Y) < u;
  }
  return false;
}

std::vector<Vec> connectionRoute(const doc::Side& sideA, const Box& a, const doc::Side& sideB,
                                 const Box& b) {
  auto [pA, dA] = ConnectionAnchor(sideA, a, b.Center());
  auto [pB, dB] = ConnectionAnchor(sideB, b, a.Center());
  double dx = pB.X - pA.X, dy = pB.Y - pA.Y;
  double s = stub;
  // Holds when the sides face each other: a leaves to the right, b lies further right and leaves
  // to the left, or the mirror image.
  if (dA.X == -dB.X && dA.X != 0 && dA.X * dx > 0) {
    double top = std::max(a.Y, b.Y), bottom = std::min(a.Bottom(), b.Bottom());
    if (top < bottom && std::abs(dy) <= straightSlack) {
      // Clamped so both ends stay on their boxes. With a spanning 0 to 2 and b spanning 1 to 21,
      // the middle of the anchors is 6 and y becomes 2.
      double y = std::max(top, std::min(bottom, (pA.Y + pB.Y) / 2));
      return {{pA.X, y}, {pB.X, y}};
    }
    // At a third of the gap the two stubs cannot pass each other: a gap of 30 gives stubs of 10
    // with 10 left between.
    s = std::min(stub, std::abs(dx) / 3);
  }
  if (dA.Y == -dB.Y && dA.Y != 0 && dA.Y * dy > 0) {
    double left = std::max(a.X, b.X), right = std::min(a.Right(), b.Right());
    if (left < right && std::abs(dx) <= straightSlack) {
      double x = std::max(left, std::min(right, (pA.X + pB.X) / 2));
      return {{x, pA.Y}, {x, pB.Y}};
    }
    s = std::min(s, std::abs(dy) / 3);
  }
  Vec qA = pA.Add(dA.Mul(s)), qB = pB.Add(dB.Mul(s));
  // Two guides pass outside both boxes and one runs midway between the stub ends.
  std::array<double, 3> xs = {std::min(a.X, b.X) - guideMargin,
                              std::max(a.Right(), b.Right()) + guideMargin, (qA.X + qB.X) / 2};
  std::array<double, 3> ys = {std::min(a.Y, b.Y) - guideMargin,
                              std::max(a.Bottom(), b.Bottom()) + guideMargin, (qA.Y + qB.Y) / 2};

  Candidate best;
  double bestScore = std::numeric_limits<double>::infinity();
  auto consider = [&](std::initializer_list<Vec> pts) {
    Candidate c;
    for (Vec v : pts) c.p[c.n++] = v;
    double sc = score(c, a, b);
    // Strictly less, so the earlier candidate wins a tie; reordering the calls below changes which
    // of two equal routes is drawn.
    if (sc < bestScore) {
      bestScore = sc;
      best = c;
    }
  };
  consider({qA, {qB.X, qA.Y}, qB});
  consider({qA, {qA.X, qB.Y}, qB});
  for (double x : xs) consider({qA, {x, qA.Y}, {x, qB.Y}, qB});
  for (double y : ys) consider({qA, {qA.X, y}, {qB.X, y}, qB});
  for (double x : xs) {
    for (double y : ys) {
      consider({qA, {x, qA.Y}, {x, y}, {qB.X, y}, qB});
      consider({qA, {qA.X, y}, {x, y}, {x, qB.Y}, qB});
    }
  }
  std::vector<Vec> route;
  route.reserve(best.n + 2);
  route.push_back(pA);
  // The stubs join here, and cleanRoute then merges them with a first or last leg that runs on in
  // the same direction.
  route.insert(route.end(), best.p.begin(), best.p.begin() + static_cast<ptrdiff_t>(best.n));
  route.push_back(pB);
  std::vector<Vec> clean = cleanRoute(route);
  // Two anchors at one point still make a route.
  if (clean.size() < 2) return {pA, pB};
  return clean;
}

}  // namespace detail

std::pair<Vec, Vec> ConnectionAnchor(const doc::Side& side, const Box& b, Vec t) {
  Vec c = b.Center();
  doc::Side s = side;
  if (s.empty()) {
    // Offsets are measured in box sizes, so a wide card does not favour its left and right sides.
    // The floor of 1 keeps an empty box from dividing by zero.
    double rx = std::abs(t.X - c.X) / std::max(b.W, 1.0);
    double ry = std::abs(t.Y - c.Y) / std::max(b.H, 1.0);
    if (rx >= ry) {
      s = t.X - c.X >= 0 ? doc::Side::Right : doc::Side::Left;
    } else {
      s = t.Y - c.Y >= 0 ? doc::Side::Bottom : doc::Side::Top;
    }
  }
  if (s == doc::Side::Left) return {{b.X, c.Y}, {-1, 0}};
  if (s == doc::Side::Top) return {{c.X, b.Y}, {0, -1}};
  if (s == doc::Side::Bottom) return {{c.X, b.Y + b.H}, {0, 1}};
  // Also the result for a side that is neither empty nor one of the names above.
  return {{b.X + b.W, c.Y}, {1, 0}};
}

std::vector<Vec> ConnectionPath(const doc::Side& sideA, const Box& a, const doc::Side& sideB,
                                const Box& b) {
  std::vector<Vec> route = detail::connectionRoute(sideA, a, sideB, b);
  return curveCorners(route);
}

double PathLength(const std::vector<Vec>& route) {
  double l = 0;
  for (size_t i = 1; i < route.size(); ++i) l += dist(route[i - 1], route[i]);
  return l;
}

Vec PathPoint(const std::vector<Vec>& route, double f) {
  if (route.empty()) return {};
  double d = f * PathLength(route);
  for (size_t i = 1; i < route.size(); ++i) {
    double len = dist(route[i - 1], route[i]);
    if (len == 0) continue;
    if (d <= len) return route[i - 1].Add(route[i].Sub(route[i - 1]).Mul(d / len));
    d -= len;
  }
  // Reached when the fraction is past 1, when rounding leaves a remainder, or when the points all
  // coincide.
  return route.back();
}

std::pair<double, double> PathClosest(const std::vector<Vec>& route, Vec p) {
  double total = PathLength(route);
  double best = std::numeric_limits<double>::infinity();
  double fraction = 0;
  double walked = 0;
  for (size_t i = 1; i < route.size(); ++i) {
    Vec s = route[i - 1];
    Vec d = route[i].Sub(s);
    double dd = d.X * d.X + d.Y * d.Y;
    if (!(dd > 0)) continue;
    double len = std::sqrt(dd);
    Vec sp = p.Sub(s);
    double t = std::clamp((sp.X * d.X + sp.Y * d.Y) / dd, 0.0, 1.0);
    double dp = dist(p, s.Add(d.Mul(t)));
    if (dp < best) {
      best = dp;
      // For a route shorter than 1 the divisor is 1, so the fraction at its end stays below 1.
      fraction = (walked + t * len) / std::max(total, 1.0);
    }
    walked += len;
  }
  return {best, fraction};
}

// Node finds cards of the current space, so an end in another space counts as missing.
bool Editor::validEnds(const doc::Endpoint& from, const doc::Endpoint& to) {
  doc::Node* a = Node(from.Node);
  doc::Node* b = Node(to.Node);
  if (a == nullptr || b == nullptr || a == b || from.Node == to.Node) return false;
  if (a->Kind == doc::Kind::Ink || b->Kind == doc::Kind::Ink) return false;
  return doc::ValidSide(from.Side) && doc::ValidSide(to.Side);
}

namespace {

bool joins(const doc::Connection& e, const doc::ID& a, const doc::ID& b) {
  return (e.From.Node == a && e.To.Node == b) || (e.From.Node == b && e.To.Node == a);
}

// SetConnection skips the write when this is true, so a field left out here would lose edits that
// touch it alone.
bool sameConnection(const doc::Connection& a, const doc::Connection& b) {
  return a.ID == b.ID && a.From.Node == b.From.Node && a.From.Side == b.From.Side &&
         a.To.Node == b.To.Node && a.To.Side == b.To.Side && a.Arrows == b.Arrows &&
         a.Color == b.Color && a.Dashed == b.Dashed && a.Label == b.Label &&
         a.LabelPosition == b.LabelPosition;
}

}  // namespace

doc::ID Editor::Connect(const doc::Endpoint& from, const doc::Endpoint& to) {
  if (!validEnds(from, to)) return {};
  // An existing connection is returned as it is; the sides asked for in this call are not applied
  // to it.
  for (const auto& e : Doc->Connections) {
    if (e && joins(*e, from.Node, to.Node)) return e->ID;
  }
  auto e = std::make_shared<doc::Connection>();
  e->ID = doc::NewConnectionID();
  e->From = from;
  e->To = to;
  e->Arrows = doc::ArrowsEnd;
  e->LabelPosition = 0.5;
  doc::ID id = e->ID;
  // On a refused commit the document is already restored, so no ID may be handed out.
  if (!step([&] { Doc->Connections.push_back(e); })) return {};
  return id;
}

void Editor::SetConnection(const doc::Connection& c) {
  doc::Connection* stored = Doc->Connection(c.ID);
  if (stored == nullptr || !validEnds(c.From, c.To)) return;
  // Skips the connection being edited, which may keep its own pair or swap its ends.
  for (const auto& e : Doc->Connections) {
    if (e && e->ID != c.ID && joins(*e, c.From.Node, c.To.Node)) return;
  }
  if (sameConnection(*stored, c)) return;
  step([&] { *stored = c; });
}

void Editor::RemoveConnection(const doc::ID& id) {
  if (Doc->Connection(id) == nullptr) return;
  step([&] {
    std::erase_if(Doc->Connections, [&](const auto& e) { return e && e->ID == id; });
  });
}

}  // namespace plenith::editor

// The rooms of a route as cells of its ground plan.
#include "tools/worldgen/routes/room_cells.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

namespace worldgen {

namespace {

// A point of a polygon being clipped, with what is interpolated along its edges.
struct ClipPoint {
    Vec3 p;
    TexCoord uv;
    int edge = -1;  // label of the edge that starts at this point
};

// Keeps the part of a convex polygon where a x + b y <= c; the new edge along the line gets `label`.
std::vector<ClipPoint> clip(const std::vector<ClipPoint>& poly, double a, double b, double c, int label) {
    std::vector<ClipPoint> out;
    const size_t n = poly.size();
    auto cross_point = [&](const ClipPoint& s, const ClipPoint& e, double ds, double de, int edge) {
        const double t = ds / (ds - de);
        return ClipPoint{lerp(s.p, e.p, t),
                         {s.uv.first + (e.uv.first - s.uv.first) * t, s.uv.second + (e.uv.second - s.uv.second) * t},
                         edge};
    };
    for (size_t i = 0; i < n; ++i) {
        const ClipPoint& s = poly[i];
        const ClipPoint& e = poly[(i + 1) % n];
        const double ds = a * s.p.x + b * s.p.y - c, de = a * e.p.x + b * e.p.y - c;
        if (ds < 0 && de > 0) {
            out.push_back(s);
            out.push_back(cross_point(s, e, ds, de, label));  // the way out runs along the line
        } else if (ds <= 0) {
            out.push_back(s);
            if (de > 0) out.back().edge = label;
        } else if (de < 0) {
            out.push_back(cross_point(s, e, ds, de, s.edge));  // back in, along the old edge
        }
    }
    // Points closer than a millimetre add nothing but zero-length edges.
    auto same = [](const ClipPoint& p, const ClipPoint& q) {
        return std::hypot(p.p.x - q.p.x, p.p.y - q.p.y) <= 1e-3 && std::fabs(p.p.z - q.p.z) <= 1e-3;
    };
    std::vector<ClipPoint> kept;
    for (const ClipPoint& q : out) {
        if (!kept.empty() && same(kept.back(), q)) {
            kept.back().edge = q.edge;
            continue;
        }
        kept.push_back(q);
    }
    while (kept.size() > 1 && same(kept.front(), kept.back())) kept.pop_back();
    return kept;
}

// The half-plane of points nearer to seed i than to seed j: a x + b y <= c.
void bisector(const Vec3& si, const Vec3& sj, double& a, double& b, double& c) {
    a = sj.x - si.x;
    b = sj.y - si.y;
    c = 0.5 * ((sj.x * sj.x + sj.y * sj.y) - (si.x * si.x + si.y * si.y));
}

// Pieces reach this far past their room's border: drawn through a door, the room beyond is cut
// at the door's edge to the pixel, and the piece on this side covers the seam.
constexpr double kOverlap = 0.3;

double area2(const std::vector<ClipPoint>& poly) {
    double s = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const Vec3& p = poly[i].p;
        const Vec3& q = poly[(i + 1) % poly.size()].p;
        s += p.x * q.y - q.x * p.y;
    }
    return s;
}

// Horizontal distance from a point to the segment p-q.
double segment_distance(double x, double y, const Vec3& p, const Vec3& q) {
    const double dx = q.x - p.x, dy = q.y - p.y, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((x - p.x) * dx + (y - p.y) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(x - (p.x + t * dx), y - (p.y + t * dy));
}

}  // namespace

RoomCells::RoomCells(std::vector<Vec3> seeds, PlanRect bounds) {
    const size_t n = seeds.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < i; ++j)
            if (std::hypot(seeds[i].x - seeds[j].x, seeds[i].y - seeds[j].y) < 1.0)
                throw std::logic_error("two room seeds in one place");
    for (size_t i = 0; i < n; ++i) {
        std::vector<ClipPoint> poly{{{bounds.x0, bounds.y0, 0}, {}, -1},
                                    {{bounds.x1, bounds.y0, 0}, {}, -1},
                                    {{bounds.x1, bounds.y1, 0}, {}, -1},
                                    {{bounds.x0, bounds.y1, 0}, {}, -1}};
        for (size_t j = 0; j < n && !poly.empty(); ++j) {
            if (j == i) continue;
            double a, b, c;
            bisector(seeds[i], seeds[j], a, b, c);
            poly = clip(poly, a, b, c, static_cast<int>(j));
        }
        Cell cell;
        cell.seed = seeds[i];
        for (const ClipPoint& q : poly) {
            cell.outline.push_back({q.p.x, q.p.y, 0});
            cell.edge_owner.push_back(q.edge);
        }
        if (cell.outline.size() < 3) throw std::logic_error("a room seed outside the bounds");
        cells_.push_back(std::move(cell));
    }
}

int RoomCells::room_of(double x, double y) const {
    int best = 0;
    double best_d = std::numeric_limits<double>::max();
    for (size_t i = 0; i < cells_.size(); ++i) {
        const double dx = cells_[i].seed.x - x, dy = cells_[i].seed.y - y;
        const double d = dx * dx + dy * dy;
        if (d < best_d) {
            best_d = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

std::vector<RoomCells::Border> RoomCells::borders(int room) const {
    const Cell& c = cells_[static_cast<size_t>(room)];
    std::vector<Border> out;
    for (size_t i = 0; i < c.outline.size(); ++i) {
        if (c.edge_owner[i] < 0) continue;
        const Vec3& p = c.outline[i];
        const Vec3& q = c.outline[(i + 1) % c.outline.size()];
        if (std::hypot(q.x - p.x, q.y - p.y) < 0.5) continue;
        out.push_back({c.edge_owner[i], p, q});
    }
    return out;
}

double RoomCells::border_distance(double x, double y) const {
    const int room = room_of(x, y);
    double best = std::numeric_limits<double>::max();
    for (const Border& b : borders(room)) best = std::min(best, segment_distance(x, y, b.p, b.q));
    return best;
}

std::vector<int> RoomCells::rooms_within(double x, double y, double radius) const {
    const int own = room_of(x, y);
    std::vector<int> out{own};
    for (size_t i = 0; i < cells_.size(); ++i) {
        if (static_cast<int>(i) == own) continue;
        // The point lies outside this convex cell: the place reaches in when an edge is near enough.
        const std::vector<Vec3>& o = cells_[i].outline;
        for (size_t k = 0; k < o.size(); ++k) {
            if (segment_distance(x, y, o[k], o[(k + 1) % o.size()]) <= radius) {
                out.push_back(static_cast<int>(i));
                break;
            }
        }
    }
    return out;
}

std::vector<RoomCells::Piece> RoomCells::cut(const std::vector<Vec3>& points, const std::vector<TexCoord>& uv) const {
    std::set<int> rooms;
    for (const Vec3& p : points) rooms.insert(room_of(p.x, p.y));
    if (rooms.size() == 1) return {Piece{*rooms.begin(), points, uv}};
    // A face across a border may also clip the corner of a room that holds none of its points.
    std::set<int> candidates = rooms;
    for (int r : rooms)
        for (const Border& b : borders(r)) candidates.insert(b.neighbour);
    std::vector<Piece> out;
    std::vector<ClipPoint> whole;
    for (size_t i = 0; i < points.size(); ++i) whole.push_back({points[i], uv[i], -1});
    for (int r : candidates) {
        const Cell& cell = cells_[static_cast<size_t>(r)];
        std::vector<ClipPoint> poly = whole;
        for (size_t j = 0; j < cells_.size() && poly.size() >= 3; ++j) {
            if (static_cast<int>(j) == r) continue;
            double a, b, c;
            bisector(cell.seed, cells_[j].seed, a, b, c);
            poly = clip(poly, a, b, c + kOverlap * std::hypot(a, b), -1);
        }
        if (poly.size() < 3 || std::fabs(area2(poly)) < 1e-4) continue;
        Piece piece{r, {}, {}};
        for (const ClipPoint& q : poly) {
            piece.points.push_back(q.p);
            piece.uv.push_back(q.uv);
        }
        out.push_back(std::move(piece));
    }
    return out;
}

}  // namespace worldgen

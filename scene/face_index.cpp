// The face list's boxes, and its grid: faces listed by the cells their boxes cover, looked up by a move's box.
#include "scene/face_index.h"

#include <algorithm>
#include <cmath>

namespace {

// Every box grows by this much, so that the contact tests' own tolerances stay inside it.
constexpr float kMargin = 0.01f;
// A face whose vertices lie farther than this from its plane is not flat: it is tested always.
constexpr float kFlatness = 1e-3f;
constexpr int kMaxCellsPerSide = 512;

// The cell a grid coordinate (in cells from the grid's origin) falls in, kept within 0..cells-1:
// floor(v) clamped, without the library call (a NaN, like any v below 0, gives the first cell).
int cell_of(float v, int cells) {
    if (!(v >= 0.0f)) return 0;
    if (v >= float(cells)) return cells - 1;
    return int(v);
}

}  // namespace

void vrFaceIndex::build(const std::vector<vrCFace>& faces) {
    always_.clear();
    cellStart_.clear();
    cellFaces_.clear();
    cellBoxes_.clear();
    nx_ = ny_ = 0;
    all_ = Box{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
    boxed_ = !faces.empty();
    // Each face's box, wanted only while the grid is filled.
    std::vector<Box> boxes(faces.size());

    std::vector<uint32_t> indexed;
    for (uint32_t i = 0; i < faces.size(); ++i) {
        const vrCFace& f = faces[i];
        const T_Vector n = f.plane.normal();
        const float r = float(f.radius);
        bool ok = finite(n) && dot(n, n) > 0.5f && finite(f.centre) && std::isfinite(r) && !f.points.empty();
        Box& b = boxes[i];
        for (int k = 0; k < 3 && ok; ++k) {
            // The point query accepts a point within the face's bounding sphere, which may reach
            // beyond its vertices.
            b.lo[k] = f.centre[k] - r;
            b.hi[k] = f.centre[k] + r;
        }
        for (const T_Vector& p : f.points) {
            if (!ok) break;
            ok = finite(p) && std::fabs(dot(n, p) + f.plane.d) <= kFlatness;
            for (int k = 0; k < 3 && ok; ++k) {
                b.lo[k] = std::min(b.lo[k], p[k]);
                b.hi[k] = std::max(b.hi[k], p[k]);
            }
        }
        for (int k = 0; k < 3 && ok; ++k) {
            const float grow = kMargin + 1e-4f * (b.hi[k] - b.lo[k]) + 1e-6f * std::fabs(b.lo[k]) + 1e-6f * std::fabs(b.hi[k]);
            b.lo[k] -= grow;
            b.hi[k] += grow;
            ok = std::isfinite(b.lo[k]) && std::isfinite(b.hi[k]);
        }
        if (!ok) {
            always_.push_back(i);
            b = Box{{-INFINITY, -INFINITY, -INFINITY}, {INFINITY, INFINITY, INFINITY}};
            continue;
        }
        indexed.push_back(i);
        for (int k = 0; k < 3; ++k) {
            all_.lo[k] = std::min(all_.lo[k], b.lo[k]);
            all_.hi[k] = std::max(all_.hi[k], b.hi[k]);
        }
    }
    if (faces.size() < kMinFaces) return;
    float x0 = all_.lo[0], y0 = all_.lo[1], x1 = all_.hi[0], y1 = all_.hi[1];
    if (indexed.empty()) {
        x0 = y0 = 0;
        x1 = y1 = 1;
    }

    // About two cells to a face.
    const double w = double(x1) - x0, h = double(y1) - y0;
    double cell = std::sqrt(std::max(w * h, 1e-6) / std::max<double>(1.0, indexed.size() * 2.0));
    cell = std::max({cell, w / kMaxCellsPerSide, h / kMaxCellsPerSide, 1e-3});
    x0_ = x0;
    y0_ = y0;
    cell_ = float(cell);
    nx_ = std::clamp(int(w / cell) + 1, 1, kMaxCellsPerSide + 1);
    ny_ = std::clamp(int(h / cell) + 1, 1, kMaxCellsPerSide + 1);

    auto span = [&](float lo, float hi, float origin, int cells, int& first, int& last) {
        first = std::clamp(int(std::floor((lo - origin) / cell_)), 0, cells - 1);
        last = std::clamp(int(std::floor((hi - origin) / cell_)), 0, cells - 1);
    };
    cellStart_.assign(size_t(nx_) * ny_ + 1, 0);
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<uint32_t> fill;
        if (pass == 1) {
            for (size_t c = 1; c < cellStart_.size(); ++c) cellStart_[c] += cellStart_[c - 1];
            cellFaces_.assign(cellStart_.back(), 0);
            fill.assign(cellStart_.begin(), cellStart_.end() - 1);
        }
        for (uint32_t i : indexed) {
            int ix0, ix1, iy0, iy1;
            span(boxes[i].lo[0], boxes[i].hi[0], x0_, nx_, ix0, ix1);
            span(boxes[i].lo[1], boxes[i].hi[1], y0_, ny_, iy0, iy1);
            for (int y = iy0; y <= iy1; ++y)
                for (int x = ix0; x <= ix1; ++x) {
                    const size_t c = size_t(y) * nx_ + x;
                    if (pass == 0) ++cellStart_[c + 1];
                    else cellFaces_[fill[c]++] = i;
                }
        }
    }
    // Appended, not resized and overwritten: a long list's cells hold many boxes.
    cellBoxes_.reserve(cellFaces_.size());
    for (uint32_t face : cellFaces_) cellBoxes_.push_back(boxes[face]);
}

bool vrFaceIndex::candidates(const T_Vector& a, const T_Vector& b, float grow, std::vector<uint32_t>& out) const {
    out.clear();
    if (!boxed() || !finite(a) || !finite(b) || !std::isfinite(grow)) return false;
    // A point query takes crossings a hair beyond the move's ends. The move's length is bounded by
    // the sum of its sides, without a root: most moves ask a list far from them, and a box a hair
    // larger only names a face more, which its own tests turn down.
    const T_Vector d = b - a;
    grow += kMargin + 2e-5f * (std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z));
    float lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(a[k], b[k]) - grow;
        hi[k] = std::max(a[k], b[k]) + grow;
    }
    auto reaches = [&](const Box& f) {
        return !(f.hi[0] < lo[0] || f.lo[0] > hi[0] || f.hi[1] < lo[1] || f.lo[1] > hi[1] || f.hi[2] < lo[2] ||
                 f.lo[2] > hi[2]);
    };
    // A move beyond every bounded face's box can reach only the unbounded faces.
    if (!reaches(all_)) {
        if (!always_.empty()) out = always_;
        return true;
    }
    // A short list within reach is walked whole: a face's own first tests turn it down about as
    // soon as its box would, without the list of survivors.
    if (!built()) return false;
    const bool misses = hi[0] < x0_ || hi[1] < y0_ || lo[0] > x0_ + cell_ * nx_ || lo[1] > y0_ + cell_ * ny_;
    bool single = true;
    if (!misses) {
        const int ix0 = cell_of((lo[0] - x0_) / cell_, nx_);
        const int ix1 = cell_of((hi[0] - x0_) / cell_, nx_);
        const int iy0 = cell_of((lo[1] - y0_) / cell_, ny_);
        const int iy1 = cell_of((hi[1] - y0_) / cell_, ny_);
        const size_t cells = size_t(ix1 - ix0 + 1) * size_t(iy1 - iy0 + 1);
        if (cells > 64 && cells * 4 > size_t(nx_) * ny_) return false;
        single = cells == 1;
        for (int y = iy0; y <= iy1; ++y)
            for (int x = ix0; x <= ix1; ++x) {
                const size_t c = size_t(y) * nx_ + x;
                for (uint32_t k = cellStart_[c]; k < cellStart_[c + 1]; ++k) {
                    if (reaches(cellBoxes_[k])) out.push_back(cellFaces_[k]);
                }
            }
    }
    // One cell's list is ascending and each face once already.
    if (always_.empty() && single) return true;
    out.insert(out.end(), always_.begin(), always_.end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

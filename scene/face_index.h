// A box round every face of a list, and for a long list a grid over them, that name the faces a
// move can reach, so that the list answers as its walk in array order would without testing
// every face.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "display/face.h"
#include "engine/math.h"

class vrFaceIndex {
public:
    // Lists shorter than this get no grid: a move within their faces' boxes walks them whole.
    static constexpr size_t kMinFaces = 16;

    // Builds the faces' boxes and, for a long list, the grid over their horizontal extent.
    void build(const std::vector<vrCFace>& faces);
    bool boxed() const { return boxed_; }
    bool built() const { return !cellStart_.empty(); }

    // The faces that a point or a sphere of radius grow moving from a to b may touch, ascending and
    // each once, into out. False when the move covers so much of the grid that walking the whole
    // list is the cheaper answer, when a short list without a grid is within the move's reach (or
    // the move is not made of finite numbers); out is then empty.
    bool candidates(const T_Vector& a, const T_Vector& b, float grow, std::vector<uint32_t>& out) const;

private:
    struct Box {
        float lo[3], hi[3];
    };
    // Faces that no box bounds (not flat, without a plane, or with a coordinate that is not a
    // finite number): they are candidates of every query, and their boxes are the whole space.
    std::vector<uint32_t> always_;
    bool boxed_ = false;  // there are faces at all
    // What the bounded faces' boxes cover together: a move beyond it reaches none of them.
    Box all_{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
    float x0_ = 0, y0_ = 0, cell_ = 1;
    int nx_ = 0, ny_ = 0;
    std::vector<uint32_t> cellStart_;  // nx_ * ny_ + 1 offsets into cellFaces_
    std::vector<uint32_t> cellFaces_;  // each cell's faces, ascending
    std::vector<Box> cellBoxes_;       // their boxes in the same order, read together in a look-up
};

// A grid over a face list that names the faces a move can reach, so that a long list answers as
// its walk in array order would without testing every face.
#pragma once

#include <cstdint>
#include <vector>

#include "display/face.h"
#include "engine/math.h"

class vrFaceIndex {
public:
    // Lists shorter than this are walked whole.
    static constexpr size_t kMinFaces = 16;

    // Builds the grid over the faces' horizontal extent; a short list gets none.
    void build(const std::vector<vrCFace>& faces);
    bool built() const { return !cellStart_.empty(); }

    // The faces that a point or a sphere of radius grow moving from a to b may touch, ascending and
    // each once, into out. False when the move covers so much of the grid that walking the whole
    // list is the cheaper answer (or the move is not made of finite numbers); out is then empty.
    bool candidates(const T_Vector& a, const T_Vector& b, float grow, std::vector<uint32_t>& out) const;

private:
    struct Box {
        float lo[3], hi[3];
    };
    // Faces that no box bounds (not flat, without a plane, or with a coordinate that is not a
    // finite number): they are candidates of every query.
    std::vector<uint32_t> always_;
    std::vector<Box> boxes_;
    float x0_ = 0, y0_ = 0, cell_ = 1;
    int nx_ = 0, ny_ = 0;
    std::vector<uint32_t> cellStart_;  // nx_ * ny_ + 1 offsets into cellFaces_
    std::vector<uint32_t> cellFaces_;  // each cell's faces, ascending
};

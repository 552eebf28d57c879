// Sprite pictures: distant trees as silhouettes in three sizes, chosen by how large the tree
// stands on the screen, and the glint of a lamp.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/worldgen/formats/palette.h"
#include "tools/worldgen/formats/picture.h"

namespace worldgen {

struct TreeSilhouette {
    std::string file;  // its name in the resource description's mask files
    Picture picture;
    std::vector<bool> covered;
};

// Smallest first; the mask index of each is its place in this list.
std::vector<TreeSilhouette> paint_tree_silhouettes();
// The glint of a lamp seen from afar (the reflector sprites), the mask after the silhouettes.
TreeSilhouette paint_flare();
inline constexpr int kFlareMask = 3;

// Heights in pixels of the silhouettes, and the on-screen sizes from which each is drawn.
inline constexpr int kSilhouetteHeights[] = {6, 10, 16};
inline constexpr double kSilhouetteFrom[] = {4.0, 8.0, 13.0};

}  // namespace worldgen

// The gallery: every place of a generated world photographed headless, from its start and at
// eleven more points along its road, through the game's own scene application and renderer.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace gallery {

struct Shot {
    std::string file;     // the picture's name in the output folder, "circ_00.tga"
    double along = 0;     // metres along the road from the start
    double uncovered = 0; // share of the picture's pixels still in the cleared page's colour
};

// Photographs each place of the world in `world` (written by the generator with its default
// seed) into `out`, 640x480 in 8 bits whatever the world's truck.ini says; the shots taken.
std::vector<Shot> photograph(const std::filesystem::path& world, const std::filesystem::path& out);

int main(int argc, char** argv);

}  // namespace gallery

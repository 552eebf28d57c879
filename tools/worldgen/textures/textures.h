// Procedural textures of the default world: asphalt with markings, kerbs, grass, dirt,
// concrete, brick, facades, roofs, rails, the start line, the truck's paint and tyres, and the
// sky panorama.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/worldgen/formats/picture.h"

namespace worldgen {

struct NamedPicture {
    std::string name;  // file name as the resource description lists it, e.g. "asphalt.txr"
    Picture picture;
};

// Every tiling texture of the routes and the trucks, in a fixed order (the texture table order).
std::vector<NamedPicture> paint_world_textures(uint64_t seed);
inline constexpr size_t kWorldTextures = 33;
// The smoke's and the vapour's sheets (textures 30 and 31): 4 x 4 pictures of a puff, each
// cell's corners see-through.
inline constexpr int kPuffSheetSide = 128;
// The route descriptions' sky pictures, one for each sky case the race selects (0 to 5).
inline constexpr size_t kSkyCases = 6;
// The sky panorama drawn behind the scene (512 x 256, its bottom row at the horizon): a clear
// day's, an overcast one's, a night's.
// Its top rows, this share of its height, are the plain zenith colour: the view fills everything
// above the picture with its top-left pixel, so a star or a cloud there would become a band.
enum class SkyKind { kClear, kOvercast, kNight };
inline constexpr double kSkyPlainTop = 0.08;
Picture paint_sky(uint64_t seed, SkyKind kind = SkyKind::kClear);
// A road running to the horizon between fields, a truck beside it (320 x 200), without words:
// the loading screens' picture and the movies' backdrop.
Picture paint_road_scene(uint64_t seed, int variant);
// The two loading screens (320 x 200).
Picture paint_loading_screen(uint64_t seed, int variant);
// The title picture shown while the game starts (640 x 400), its line in the language's words.
Picture paint_title(uint64_t seed, bool english);

// Road texture layout: u runs across the carriageway (0 = left edge), v along it; one tile
// covers the whole width and kRoadTileLength metres.
inline constexpr double kRoadTileLength = 16.0;

}  // namespace worldgen

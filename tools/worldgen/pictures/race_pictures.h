// The race's 2D pictures, packed into every route's resources under the names the race looks
// them up by: the cab panel with its steering wheel and gauges, the TV monitor's frame, the map
// icons and the notices of the overlay, the in-race pause picture, the replay panel, and the
// effects' sprites (exhaust smoke, vapour and flame, rain, raindrops, the sun's and the moon's
// glare).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/worldgen/formats/mask_canvas.h"
#include "tools/worldgen/formats/palette.h"
#include "tools/worldgen/formats/resource_file.h"

namespace worldgen {

// A make's own cab panel: the picture name its technical data gives, and its paint.
struct MakePanel {
    std::string name;  // "msk\\panel_zarech.msk"
    int paint = 0;     // palette entry
};

// The picture sets' folders: 8-bit, 15-bit and 16-bit screens. The pictures are 8-bit masks
// in every set (the game converts them for a 16-bit screen), so the sets differ only by name.
inline constexpr const char* kPictureSets[] = {"msk", "m15", "m16"};

// Geometry of the cab panel that the cockpit's layout keys describe: on a 640 x 480 screen the
// panel's picture is drawn 80 pixels left of the screen and 30 above, the view begins behind the
// roof and ends at row 420 of it, and a plain box covers the screen below the picture's foot. The
// picture reaches 30 rows (the panel's sway) past the screen's foot, so that at that size the
// dashboard fills the screen's bottom however the panel sways. The cab is laid out on the 800
// columns a 640 screen sees (windscreen between the two pillars); wider windows see on past the
// right pillar, so the picture goes on to the right edge of a 1024 window with the panel swayed
// its 30 pixels left.
inline constexpr int kPanelLayoutWidth = 800, kPanelWidth = 80 + 1024 + 30, kPanelHeight = 540;
inline constexpr int kWheelFrames = 39, kNeedleFrames = 18;
// Consecutive pictures of the exhaust clouds: 16 sizes in each of 4 layers.
inline constexpr int kCloudPictures = 16 * 4;
// Consecutive pictures of the glare (the sun's, the moon's) and of the exhaust flame (12 sizes
// in each of 4 layers over 8 frames).
inline constexpr int kSunPictures = 4, kMoonPictures = 7, kFlamePictures = 12 * 4 * 8;

// Every picture as a mask file under its name, in the order of the route's mask table.
std::vector<ResourceItem> race_mask_files(uint64_t seed, const Palette& palette, const std::vector<MakePanel>& makes);

}  // namespace worldgen

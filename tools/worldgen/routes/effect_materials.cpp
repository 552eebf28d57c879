// The world effects' materials.
#include "tools/worldgen/routes/effect_materials.h"

#include <string>

#include "tools/worldgen/formats/palette.h"

namespace worldgen {

namespace {

std::string colour(int entry) { return "col " + std::to_string(entry + 1); }

}  // namespace

std::vector<MaterialDef> effect_materials() {
    // The clouds set their own opacity as they fade, and step through their keyed sheets of
    // puffs; the flash and the burst glow at full light.
    return {
        {"msmoke", "ttx 30 transp 0.5"},
        {"mvapor", "ttx 31 transp 0.5"},
        {"flash", colour(pal::kWhite)},
        {"firework", colour(pal::kYellow + 15)},
        // The glare of the sun and the moon on the device: faint layers that add up towards the
        // source, and the lens's spots across the view.
        {"glare_sun", colour(pal::kYellow + 15) + " transp 0.8"},
        {"glare_spot", colour(pal::kYellow + 12) + " transp 0.75"},
        {"glare_moon", colour(pal::kCloud + 12) + " transp 0.8"},
        {"moon_disc", colour(pal::kCloud + 14)},
        // The windscreen the race draws its drops into: the see-through-keyed texture 28; the
        // drops are water, the world shows through them.
        {"glass", "ttx 28 transp 0.6"},
        // The falling rain's sheets before the eye: their streaks scroll down the sheets, 1.6
        // texture heights a second (the texture's top row first).
        {"rain_streaks", "ttx 29 move 0 -1.6 transp 0.55"},
        // Broad-leaved crowns take the leaves' texture; the second kind is a darker conifer green.
        {"tr0_top", "tex 18"},
        {"tr1_top", colour(pal::kGreen + 6)},
    };
}

}  // namespace worldgen

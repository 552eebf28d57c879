// The materials every route's scene file names, with their resource-description lines.
#include <stdexcept>

#include "tools/worldgen/routes/effect_materials.h"
#include "tools/worldgen/trucks/overlays.h"
#include "tools/worldgen/formats/palette.h"
#include "tools/worldgen/routes/route.h"
#include "tools/worldgen/textures/sprites.h"

namespace worldgen {

namespace {

// Texture numbers follow paint_world_textures(); colours are palette entries plus one.
std::vector<MaterialDef> places_materials() {
    return {
        {"road_asphalt", "tex 1"},
        {"road_start", "tex 2"},
        {"road_kerb", "tex 3"},
        {"grass", "tex 4"},
        {"dirt", "tex 5"},
        {"concrete", "tex 6"},
        {"brick", "tex 7"},
        {"facade", "tex 8"},
        {"facade_brick", "tex 9"},
        {"garage", "tex 10"},
        {"roof", "tex 11"},
        {"rail", "ttx 12"},
        {"banner", "tex 13"},
        {"truck_cab", "tex 14"},
        {"truck_cargo", "tex 15"},
        {"truck_wheel", "tex 16"},
        {"truck_tread", "tex 17"},
        {"truck_chassis", "col " + std::to_string(pal::kGrey + 4 + 1)},
        {"truck_lamp", "col " + std::to_string(pal::kLamp + 1)},
        {"truck_glass", "col " + std::to_string(pal::kGlass + 1)},
        {"light_red", "col " + std::to_string(pal::kRed + 1)},
        {"light_green", "col " + std::to_string(6 + 1)},
        {"light_off", "col " + std::to_string(pal::kGrey + 2 + 1)},
        {"light_yellow", "col " + std::to_string(pal::kYellow + 15 + 1)},
        {"truck_tail", "col " + std::to_string(pal::kTailRed + 1)},
        {"metal", "col " + std::to_string(pal::kMetal + 4 + 1)},
        {"foliage", "tex 18"},
        {"bark", "col " + std::to_string(pal::kBrown + 8 + 1)},
        // Tyre marks: the race looks these up by name ("shadow" for the software renderer).
        {"shadow", "col " + std::to_string(pal::kGrey + 1 + 1) + " transp 0.6"},
        {"trace", "col " + std::to_string(pal::kGrey + 1 + 1) + " transp 0.5"},
        // The trucks' paints, their smoke and the glint of their lamps (the flare mask).
        {"paint_zarech", "col " + std::to_string(pal::kKerbRed + 1)},
        {"paint_valkyr", "col " + std::to_string(pal::kTruckBlue + 11 + 1)},
        {"paint_haul", "col " + std::to_string(pal::kYellow + 13 + 1)},
        {"paint_nordika", "col " + std::to_string(pal::kGreen + 20 + 1)},
        {"paint_brax", "col " + std::to_string(pal::kOrange + 1)},
        {"paint_torino", "col " + std::to_string(pal::kGrey + 29 + 1)},
        {"paint_king", "col " + std::to_string(pal::kBrick + 12 + 1)},
        {"paint_volgar", "col " + std::to_string(pal::kMetal + 5 + 1)},
        {"paint_mistral", "col " + std::to_string(pal::kTruckBlue + 5 + 1)},
        {"smoke", "col " + std::to_string(pal::kGrey + 6 + 1) + " transp 0.5"},
        {"glass_rain", "col " + std::to_string(pal::kCloud + 10 + 1) + " transp 0.6"},
        // The rainy sky's dome: low cloud, lighter at the horizon; darker over the night city.
        {"rain_sky", "col " + std::to_string(pal::kGrey + 19 + 1)},
        {"rain_sky_low", "col " + std::to_string(pal::kFog + 1)},
        {"rain_sky_night", "col " + std::to_string(pal::kGrey + 3 + 1)},
        {"rain_sky_night_low", "col " + std::to_string(pal::kGrey + 5 + 1)},
        {"flare", "col " + std::to_string(pal::kLamp + 1) + " msk " + std::to_string(kFlareMask + 1)},
        // The places beyond the circuit: signs in two languages, water, fields, gravel, rock, house
        // fronts lit at night, and advertising boards.
        {"sign_rus", "tex 19"},
        {"sign_eng", "tex 20"},
        {"water", "tex 21"},
        {"field", "tex 22"},
        {"gravel", "tex 23"},
        {"rock", "tex 24"},
        {"facade_night", "tex 25"},
        {"reklama1", "tex 26"},
        {"reklama2", "tex 27"},
        // The loose cargo lying about: crates, drums and bales.
        {"crate", "col " + std::to_string(pal::kBrown + 18 + 1)},
        {"drum", "col " + std::to_string(pal::kTruckBlue + 8 + 1)},
        {"bale", "col " + std::to_string(pal::kYellow + 11 + 1)},
        // The town's name boards, a sheet for each language (textures 32 and 33, after the puffs').
        {"town_rus", "tex 32"},
        {"town_eng", "tex 33"},
    };
}

}  // namespace

const std::vector<MaterialDef>& world_materials() {
    static const std::vector<MaterialDef> kMaterials = [] {
        std::vector<MaterialDef> m = places_materials();
        for (MaterialDef& d : effect_materials()) m.push_back(std::move(d));
        // Each cab's instrument board, on the deferred textures after the world's.
        for (size_t i = 0; i < truck_makes().size(); ++i)
            m.push_back({cab_board_material(truck_makes()[i].car_node), "tex " + std::to_string(kWorldTextures + 1 + i)});
        // The circuit's start straight shows off: a chrome board that mirrors the grey metal of its
        // frame, a warning beacon whose striped face turns, and a screen whose picture has the
        // field's furrows scrolling over it as lines (a second layer that darkens it, the next
        // material).
        m.push_back({"chrome", "tex 6 env 1 1"});
        m.push_back({"beacon", "tex 3 rot 120 RotPoint 0.5 0.5"});
        m.push_back({"screen", "tex 27 att " + std::to_string(m.size() + 2)});
        m.push_back({"screen_lines", "itx 22 move 0 -0.4"});
        return m;
    }();
    return kMaterials;
}

int material_index(const std::string& name) {
    const auto& m = world_materials();
    for (size_t i = 0; i < m.size(); ++i)
        if (m[i].name == name) return static_cast<int>(i);
    throw std::logic_error("no material " + name);
}

}  // namespace worldgen

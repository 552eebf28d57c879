// The overlay descriptions and the cab boards their clusters hold.
#include "tools/worldgen/trucks/overlays.h"

#include "tools/worldgen/formats/palette.h"
#include "tools/worldgen/textures/texture_painters.h"

namespace worldgen {

std::string cab_board_file(const std::string& car_node) { return car_node + "_cab.txr"; }
std::string cab_board_material(const std::string& car_node) { return "cab_" + car_node; }

std::string town_sign_sheet(bool english) { return english ? "town_eng.txr" : "town_rus.txr"; }
bool is_town_sign_sheet(const std::string& file) { return file == town_sign_sheet(true) || file == town_sign_sheet(false); }

std::vector<NamedPicture> paint_cab_boards() {
    const Palette palette;
    std::vector<NamedPicture> out;
    for (const TruckMake& make : truck_makes()) {
        const Rgb trim = palette[make.paint];
        out.push_back({cab_board_file(make.car_node), painters::instrument_board(painters::rgb(trim.r, trim.g, trim.b))});
    }
    return out;
}

std::string overlay_description(const std::vector<TruckModel>& trucks, bool town) {
    std::string text = "; Deferred resources paged in by the hardware renderer\n";
    auto cluster = [&](const std::string& name, const std::vector<std::string>& items) {
        text += "CLUSTER " + name + "\n";
        for (const std::string& item : items) text += item + "\n";
        text += "END\n";
    };
    for (const TruckModel& truck : trucks) cluster(truck.names.prefix + "_cab_cl", {cab_board_file(truck.names.car_node)});
    text += "OVERLAY\n";
    for (const TruckModel& truck : trucks) text += truck.names.prefix + "_cab_cl\n";
    text += "END\n";
    // The skies, the background pictures, the rain streaks and the signs are drawn by every
    // renderer, so they stay loaded: these clusters are there for the race to show and hold none.
    for (const char* name : {"sky_dn1_cl", "sky_dn2_cl", "fon_cl", "rain_cl"}) cluster(name, {});
    // The town's name boards in the game's language: showing a language's cluster pages in its
    // sheet. The two take turns in one place, so only one language is ever held.
    if (town) {
        cluster("eng_cl", {town_sign_sheet(true)});
        cluster("rus_cl", {town_sign_sheet(false)});
        text += "OVERLAY\neng_cl\nrus_cl\nEND\n";
    }
    return text;
}

}  // namespace worldgen

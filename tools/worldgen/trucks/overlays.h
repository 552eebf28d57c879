// The overlay descriptions (.ovl) beside the scenes' resource descriptions, and the deferred
// ("noload") resources their clusters page in: each make's cab instrument board.
#pragma once
#include <string>
#include <vector>

#include "tools/worldgen/textures/textures.h"
#include "tools/worldgen/trucks/truck_model.h"

namespace worldgen {

// The cab board texture's file name and material of a make ("zarech_cab.txr", "cab_zarech").
std::string cab_board_file(const std::string& car_node);
std::string cab_board_material(const std::string& car_node);
// The nine makes' boards in the makes' order, listed after the world's textures and deferred:
// only the hardware renderer's cab channel draws them, after it has shown the make's cluster.
std::vector<NamedPicture> paint_cab_boards();

// The town's name-board sheet of a language ("town_eng.txr", "town_rus.txr"); whether a texture
// file is one of the two (the town's resources defer them to its language clusters).
std::string town_sign_sheet(bool english);
bool is_town_sign_sheet(const std::string& file);

// A scene's overlay description: a cluster "<Prefix>_cab_cl" of each make's deferred board, the
// nine as the alternatives of one root overlay (one cab is resident at a time); the sky, the
// background and the rain clusters the race shows with hardware rendering; in the town also the
// language clusters, each holding its name-board sheet, the two the alternatives of a second root
// overlay. Lines stay within the reader's 69 characters.
std::string overlay_description(const std::vector<TruckModel>& trucks, bool town);

}  // namespace worldgen

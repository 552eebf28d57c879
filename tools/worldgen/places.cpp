// The table of the default world's places.
#include "tools/worldgen/places.h"

namespace worldgen {

const std::vector<Place>& places() {
    static const std::vector<Place> kPlaces = {{"circ", circuit_plan}};
    return kPlaces;
}

}  // namespace worldgen

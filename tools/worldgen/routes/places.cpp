// The table of the default world's places.
#include "tools/worldgen/routes/places.h"

namespace worldgen {

const std::vector<Place>& places() {
    // In race-mode order: trial, circuit, night city, country, mountain.
    static const std::vector<Place> kPlaces = {{"trial", trial_plan},
                                               {"circ", circuit_plan},
                                               {"night", night_plan},
                                               {"count", country_plan},
                                               {"mount", mountain_plan}};
    return kPlaces;
}

}  // namespace worldgen

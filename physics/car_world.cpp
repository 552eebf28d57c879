// The installed world of the truck models, and the groundless world used until one is installed.
#include "physics/car_world.h"

namespace {

// Truck code reaches the ground through car_world(), which hands out whatever g_world points at.
// set_car_world swaps that pointer without owning the object, and a null argument falls back to
// g_no_ground, so the reference holds as long as the installed world lives. NoGround answers each
// query with no contact and leaves its arguments untouched.
class NoGround final : public CarWorld {
public:
    bool road_segment_contact(int32_t, vrNode*, const T_Vector&, const T_Vector&, CarContact&) override {
        return false;
    }
    bool start_contact(vrNode*, bool, const T_Vector&, const T_Vector&, CarContact&) override { return false; }
    bool find_contact_in_world(vrNode*, const T_Vector&, const T_Vector&, CarContact&) override { return false; }
    vrNode* walk_tree_for_contact(vrNode*, const T_Vector&, const T_Vector&) override { return nullptr; }
    void solve_wheel_contacts(_Car_V&) override {}
    void free_flight_step(_Car_V&, T_Matrix&) override {}
    void overturned_step(_Car_V&) override {}
    void contact_response(const T_Vector&, const T_Vector&, const T_Matrix&, const T_Matrix&, float, T_Vector&,
                          T_Vector&, const T_Vector&) override {}
};

NoGround g_no_ground;
CarWorld* g_world = &g_no_ground;

}  // namespace

int CarWorld::random_draw() {
    static uint32_t state = 1;
    // A linear congruential step modulo 2^32; the fixed seed gives the same sequence in each run,
    // and the first draw is 41.
    state = state * 214013u + 2531011u;
    return int((state >> 16) & 0x7FFF);
}

CarWorld& car_world() { return *g_world; }

CarWorld* set_car_world(CarWorld* world) {
    CarWorld* previous = g_world;
    g_world = world ? world : &g_no_ground;
    return previous;
}

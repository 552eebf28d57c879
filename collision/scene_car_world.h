// The world the truck model drives in: the scene's road and object trees answer its queries, and
// its wheel contact solver is this layer's. The game installs it; tests may too.
#pragma once

#include "physics/car_world.h"

class SceneCarWorld final : public CarWorld {
public:
    bool road_segment_contact(int32_t user, vrNode* space, const T_Vector& a, const T_Vector& b,
                              CarContact& rec) override;
    bool start_contact(vrNode* space, bool road_tree, const T_Vector& a, const T_Vector& b, CarContact& rec) override;
    bool find_contact_in_world(vrNode* tree, const T_Vector& a, const T_Vector& b, CarContact& rec) override;
    vrNode* walk_tree_for_contact(vrNode* tree, const T_Vector& a, const T_Vector& b) override;
    void solve_wheel_contacts(_Car_V& car) override;
    void solve_leading_contacts(_Car_V& car) override;
    // The bumps' seeded source.
    int random_draw() override;
    // Nothing holds a truck in the air but gravity: its velocity falls, the integrator's pose stands.
    void free_flight_step(_Car_V& car, T_Matrix& result) override;
    // The overturned truck slides as a sphere through the scene by its step's displacement.
    void overturned_step(_Car_V& car) override;
    void contact_response(const T_Vector& point, const T_Vector& dir, const T_Matrix& m, const T_Matrix& m_inv,
                          float mass, T_Vector& v, T_Vector& w, const T_Vector& inertia) override;
};

// The one scene world of the process; installing it (and the rooms' set-up of their named trees) is
// the game's start-up's business.
SceneCarWorld& scene_car_world();
// Installs the scene world as the truck model's world and adds the collision room set-up.
void install_scene_car_world();

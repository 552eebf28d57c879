// What the truck model asks of the world it drives in: road queries, the wheel contact solver, flight.
#pragma once

#include <cstdint>

#include "engine/math.h"

class vrNode;
struct _Car_V;

// The part of a contact query record that the truck model keeps and publishes.
struct CarContact {
    float radius = 0.0f;
    T_Matrix transform;  // world into the queried node's frame
    T_Vector start, end;
    T_Vector contact_point, contact_normal;
    uint32_t result = 0;  // bit 0: contact
    vrNode* node = nullptr;
    void* hit_owner = nullptr;
    void* ignore_owner = nullptr;
    int32_t user = 0;
};

// The collision layer implements this; until it is installed the model meets no ground at all.
// Every query fills rec with a world-space contact point and normal and answers whether it met something.
class CarWorld {
public:
    virtual ~CarWorld() = default;
    // The road contact of the segment a -> b from the space (the placing query, mode 4), with a user word.
    virtual bool road_segment_contact(int32_t user, vrNode* space, const T_Vector& a, const T_Vector& b,
                                      CarContact& rec) = 0;
    // The set-up's query: against the road collision tree when road_tree, else the space node itself.
    virtual bool start_contact(vrNode* space, bool road_tree, const T_Vector& a, const T_Vector& b,
                               CarContact& rec) = 0;
    // Any contact of the segment with the scene under the tree.
    virtual bool find_contact_in_world(vrNode* tree, const T_Vector& a, const T_Vector& b, CarContact& rec) = 0;
    // The space node that holds the end of the segment, or null when the walk met nothing.
    virtual vrNode* walk_tree_for_contact(vrNode* tree, const T_Vector& a, const T_Vector& b) = 0;
    // The wheel contact and suspension solver for the present body matrices.
    virtual void solve_wheel_contacts(_Car_V& car) = 0;
    // The low-fidelity integrator's solver: the leading axle searched, the trailing wheels on its planes.
    virtual void solve_leading_contacts(_Car_V& car) { solve_wheel_contacts(car); }
    // A whole number 0..32767 for the model's chance events (the side a broken steering pulls to).
    virtual int random_draw();
    // The body matrix of a truck whose wheels found no ground.
    virtual void free_flight_step(_Car_V& car, T_Matrix& result) = 0;
    // Runs once in the step that finds the truck overturned.
    virtual void overturned_step(_Car_V& car) = 0;
    // The rigid-body response at a bump stop: updates v and w in place.
    virtual void contact_response(const T_Vector& point, const T_Vector& dir, const T_Matrix& m,
                                  const T_Matrix& m_inv, float mass, T_Vector& v, T_Vector& w,
                                  const T_Vector& inertia) = 0;
};

// The installed world (never null: a world without ground until one is set). One owner: this module.
CarWorld& car_world();
// Installs a world, or the groundless default for null; returns the previous one.
CarWorld* set_car_world(CarWorld* world);

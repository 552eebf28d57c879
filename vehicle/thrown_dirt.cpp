// Thrown dirt, the hard hit's sparks, and the dirt kinds' node names.
#include "vehicle/thrown_dirt.h"

#include <cstdio>

#include "engine/name_registry.h"
#include "physics/car_math.h"
#include "physics/sim_time.h"
#include "scene/scene_services.h"
#include "vehicle/vehicle_seams.h"

using namespace carm;

void dirt_node_name(char* buffer, int size, int kind) {
    if (size <= 0) return;
    const char* name = kind == 6 ? "Throw6" : kind == 2 ? "Throw" : "";
    std::snprintf(buffer, size_t(size), "%s", name);
}

_SlipDirt::_SlipDirt(vrNode* thrown, vrNode* room, const T_Matrix& start) : vrNodeCall("SlipDirt") {
    called = thrown;
    space = &placing_;
    if (thrown) sphere = thrown->sphere;
    place(start);
    rehome(room);
}

_SlipDirt::~_SlipDirt() { vrNodeCall::detach(); }

void _SlipDirt::place(const T_Matrix& M) {
    T_Matrix rz;
    T_Matrix::rotation_z(rz, -1.5707964f);
    placing_.setMatrix(localMatrix * rz * M, 0);
    sphere.centre = row(M, 3);
}

void _SlipDirt::set_rate(float r) {
    rate = r;
    T_Matrix::scaling(localMatrix, T_Vector(r, r, r));
}

void _SlipDirt::rehome(vrNode* room) {
    if (room == room_ && parent) return;
    vrNodeCall::detach();
    room_ = room;
    if (room) room->placeNode(this);
}

_Sparks::_Sparks(vrNode* explosion, vrNode* room, const T_Matrix& at) : vrNodeCall("Sparks"), Task(100) {
    called = explosion;
    space = &placing_;
    placing_.setMatrix(at, 0);
    if (explosion) sphere = explosion->sphere;
    sphere.centre = row(at, 3);
    explodeKey = static_cast<vrNode*>(findObject(nullptr, "ExplodeKey"));
    if (room) room->placeNode(this);
}

_Sparks::~_Sparks() { vrNodeCall::detach(); }

void _Sparks::start() {
    startTime = car_absolute_time();
    if (!explodeKey) {
        ExplosionState = 0;
        return;
    }
    post_restart(1);
}

void _Sparks::run() {
    if (runCount > 4) {
        ExplosionState = 0;
        post_delete(1);
        return;
    }
    frame = runCount;
    post(1);
}

int _Sparks::render(uint32_t flags, vrRenderContext* context) {
    set_case_child(explodeKey, frame);
    return vrNodeCall::render(flags, context);
}

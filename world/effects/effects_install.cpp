// The world effects behind the trucks' seams.
#include "world/effects/effects_install.h"

#include "physics/car_v.h"
#include "race/cockpit/mess.h"
#include "race/race_scene.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_seams.h"
#include "world/effects/exhaust.h"
#include "world/effects/flashes.h"
#include "world/effects/shadow_set.h"
#include "world/effects/tyre_tracks.h"
#include "world/trees/tree_generator.h"

namespace {

void exhaust_smoke(vrNode* parent, const T_Vector& at, const T_Vector& direction, float level) {
    update_exhaust_smoke(parent, at, direction, level);
}

// The model's own smoke (its rear wheels'), rising where it is made.
void model_smoke(vrNode* parent, const T_Vector& at, float level) {
    update_exhaust_smoke_1(parent, at, T_Vector(0, 0, 0), level);
}

// The model's vapour at one exhaust pipe: it only rises where it is breathed out.
void model_vapour(vrNode* parent, const T_Vector& at, float level) {
    update_exhaust_vapour(parent, at, T_Vector(0, 0, 0), level);
}

// A puff of the wrecked front, in the room that holds its point (a front past a door puffs in the
// room beyond it), as the rear wheels' smoke is.
void front_puff(_Vehicle& truck, bool smoke, const T_Vector& at, const T_Vector& direction, float size) {
    make_front_puff(truck.room_holding(at), smoke, at, direction, size);
}

void shadow(const T_Vector& point, const T_Vector& normal, double heading, double, double, int slot) {
    if (ShadowSystem* set = shadow_system()) set->render(point, normal, heading, slot);
}

// A make's shadow into a slot of the race's set: the key node's first list that holds a model (its
// first case is the shadow switched off).
void add_shadow(vrNode* key, int slot) {
    ShadowSystem* set = shadow_system();
    if (!set || !key) return;
    vrNode* model = nullptr;
    for (int i = 0; i < key->listCount() && !model; ++i) model = key->getList(i);
    if (model) set->add(slot, set->base, model);
}

// A wheel's mark on the ground under it, in the room that holds the wheel's contact (walked to from
// the truck, so a wheel past a door marks the room beyond it), as wide as the truck asks. Each
// driver's truck has four slots of its own: a slot that two trucks fed would stretch one mark from
// one truck's wheel to the other's.
void wheel_marks(_Vehicle& truck, int wheel, float width) {
    traceSystem* tracks = trace_system();
    if (!tracks || !truck.carv || wheel < 0 || wheel > 3) return;
    const T_Vector point = truck.carv->saved_ground[wheel].point;
    vrNode* room = truck.room_holding(point);
    tracks->addWheelMarks(point, room, 4 * truck.setup.driverSlot + wheel, width);
}

// One burst of the ending's fireworks: a three-by-three sheet of the "firework" material played once;
// the race messages play its bang themselves.
void firework(vrNode* space, const T_Vector& point) {
    vrApplication* scene = race_scene();
    if (!scene) return;
    (new _Explosion(scene, space, point, 4.0f, "firework", nullptr, 3, 0.1f))->post_restart(1);
}

}  // namespace

void install_world_effects() {
    VehicleEffects& effects = vehicle_effects();
    effects.exhaust_smoke = exhaust_smoke;
    effects.model_smoke = model_smoke;
    effects.model_vapour = model_vapour;
    effects.front_puff = front_puff;
    effects.shadow = shadow;
    effects.add_shadow = add_shadow;
    effects.wheel_marks = wheel_marks;
    register_tree_generator();
    mess_calls().firework = firework;
}

// Impacts and the truck's damage: which body keys a hit crumples, the cargo's share, the front key
// derived from the corners, the key stages sent when they change, the total damage figure, the
// repair order, and the whole damage state as one array.
#include <cmath>
#include <cstdio>

#include "engine/name_registry.h"
#include "physics/car_v.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_nodes.h"
#include "vehicle/vehicle_seams.h"

using namespace carm;

namespace {
bool finite(float v) { return std::isfinite(v); }
}  // namespace

void _Vehicle::on_impact(const T_Vector& impulse) { on_impact(last_contact.contactPoint, impulse); }

// The hit is the impulse over the mass, a change of speed, and below 2 it does nothing. The
// negated tests also turn away a mass or hit that is no number.
void _Vehicle::on_impact(const T_Vector& point, const T_Vector& impulse) {
    if (!(setup.modelFlags & MODEL_DAMAGE_KEYS) || received) return;
    if (!(mass > 0)) return;
    const float hit = len(impulse) / mass;
    if (!(hit >= 2.0f)) return;
    const T_Vector p = point_through(inv_matrix, point);
    if (carv) {
        carv->add_impact_damage(p, hit);
        if (carv->input.attached_to_viewer && explosionTrigger == 0) explosionTrigger = 1;
    }
    const float ax = std::fabs(p.x);
    // A blow mostly from above or below spares the keys and the cargo, though the physics model
    // has already taken it.
    if (std::fabs(p.z) > std::fabs(p.y) && std::fabs(p.z) > ax) return;
    const float h = hit - 1.0f;
    hold.cargo_damage += h * hold.fragility;
    // The factors cut the outline seen from above into sectors, from the front centre outwards. At
    // p = (1, 2, 0) the centre test has 0.72 against 1 and fails, the corner test has 3.5 and
    // passes, so KEY_FR takes h. A centre hit of 3 gives h = 2: 4 to the centre, 1 to each front
    // corner.
    if (0.36f * p.y > ax) {
        damageKeys[KEY_FC].add(h * h);
        damageKeys[KEY_FR].add(0.5f * h);
        damageKeys[KEY_FL].add(0.5f * h);
    } else if (1.75f * p.y > ax) {
        damageKeys[p.x > 0 ? KEY_FR : KEY_FL].add(h);
    } else if (0.24f * -p.y > ax) {
        damageKeys[KEY_BC].add(h);
    } else if (0.85f * -p.y > ax) {
        damageKeys[p.x > 0 ? KEY_BR : KEY_BL].add(h);
    } else {
        damageKeys[p.x >= 0 ? KEY_R : KEY_L].add(h);
    }
}

// No hit reaches the front key directly: its stage follows from the others. FR at 2 with FL at 1
// gives 3, both at 2 give 4, and the centre counts only when no corner case applies.
void _Vehicle::update_damage_keys() {
    if (!(setup.modelFlags & MODEL_DAMAGE_KEYS)) return;
    const int fr = damageKeys[KEY_FR].stage, fl = damageKeys[KEY_FL].stage, fc = damageKeys[KEY_FC].stage;
    const int front = damageKeys[KEY_FRONT].stage;
    int stage = 0;
    if (fr >= 2 && fl >= 2) stage = 4;
    else if (fr >= 1 && fl >= 1) stage = 3;
    else if (fr >= 1 && front < 3) stage = 2;
    else if (fl >= 1 && front < 3) stage = 1;
    else if (fc > 0) stage = 3;
    damageKeys[KEY_FRONT].set_stage(stage);

    VehicleSend& send = vehicle_send();
    // A change is sent when found and once more on the next call; this flag carries the repeat
    // over.
    if (damageKeysResend) {
        damageKeysResend = 0;
        if (send.send_damage_keys) send.send_damage_keys(*this);
    }
    for (int k = 0; k < 9; ++k) {
        if (damageKeys[k].stage == damageKeySentStages[k]) continue;
        // Recording all nine stages at once lets keys that changed together share one message.
        for (int j = 0; j < 9; ++j) damageKeySentStages[j] = damageKeys[j].stage;
        if (send.send_damage_keys) send.send_damage_keys(*this);
        damageKeysResend = 1;
        break;
    }
}

float _Vehicle::get_total_damage() {
    if (!carv) return 0;
    float values[31];
    get_damage_values(values);
    return DamageWeightedSum(values);
}

// One amount, capped at 1, is handed by address through the lists, so their order is the order of
// repair. Without a physics model only the keys are repaired.
void _Vehicle::repair(float amount) {
    if (!(amount >= 0)) return;
    float a = std::fmin(amount, 1.0f);
    const float* w = DamageWeightTable;
    auto channels = [&](std::initializer_list<int> list) {
        if (!carv) return;
        for (int c : list) repair_channel(*carv, c, &a, w[9 + c]);
    };
    auto keys = [&](std::initializer_list<int> list) {
        for (int k : list) damageKeys[k].repair(&a, w[k]);
    };
    channels({0, 1});
    keys({KEY_FC});
    channels({2, 3, 6, 7, 10, 11, 14, 15});
    keys({KEY_FRONT, KEY_FL, KEY_FR});
    channels({4, 5, 8, 9, 12, 13, 16, 17});
    keys({KEY_BC, KEY_BL, KEY_BR, KEY_L, KEY_R});
    channels({18});
}

// Reads the layout get_damage_values writes. The keys are set before the tail is checked, so a bad
// number there still leaves them changed.
int _Vehicle::set_damage_keys(const float* a) {
    for (int k = 0; k < 9; ++k) damageKeys[k].set_value(a[k]);
    if (!carv) return 9;
    // Values that are no numbers never reach the physics model.
    for (int i = 9; i < 31; ++i)
        if (!finite(a[i])) return 9;
    return 9 + carv->set_state(a + 9, kCarvStateCount);
}

int _Vehicle::get_damage_values(float* out) {
    for (int k = 0; k < 9; ++k) out[k] = damageKeys[k].value;
    if (carv) carv->get_state(out + 9, kCarvStateCount);
    else
        for (int i = 9; i < 31; ++i) out[i] = 0;
    return 31;
}

// Stage and value restart at zero here, so a saved state must be loaded after this call.
int _Vehicle::bind_damage_keys() {
    vrNode* root = vehicle_rows[techIndex].root;
    for (int k = 0; k < 9; ++k) {
        Deformation& d = damageKeys[k];
        for (int j = 0; j < 3; ++j) {
            char name[48];
            if (j == 0) std::snprintf(name, sizeof name, "Damage%sKey", kDamageKeyRows[k].name);
            else std::snprintf(name, sizeof name, "Damage%sKey%d", kDamageKeyRows[k].name, j);
            d.nodes[j] = root ? static_cast<vrNode*>(findObject(root, name)) : nullptr;
        }
        d.stage = 0;
        d.value = 0;
        d.count = kDamageKeyRows[k].count;
        d.rate = kDamageKeyRows[k].rate;
    }
    // on_impact and update_damage_keys return at once until this flag is set.
    setup.modelFlags |= MODEL_DAMAGE_KEYS;
    return 1;
}

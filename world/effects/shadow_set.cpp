// The shadow set.
#include "world/effects/shadow_set.h"

#include <algorithm>
#include <cmath>

#include "scene/node.h"
#include "scene/node_call.h"

// Each slot pairs a call node with a space node at the same index: add hangs the call under a
// parent and points it at its space, and render then moves the shadow by writing that space's
// matrix alone. The set deletes both nodes of a slot, but not the base.
ShadowSystem*& shadow_system() {
    static ShadowSystem* set = nullptr;
    return set;
}

ShadowSystem::ShadowSystem(vrNode* base_, double a, double b, int32_t slots)
    : base(base_), values{a, b}, slotCount(std::max(slots, 0)) {
    spaces.assign(size_t(slotCount), nullptr);
    calls.assign(size_t(slotCount), nullptr);
}

ShadowSystem::~ShadowSystem() {
    for (int32_t i = 0; i < slotCount; ++i) {
        delete spaces[size_t(i)];
        // The call hangs in a parent's child list, so it is detached before it is freed.
        if (vrNodeCall* call = calls[size_t(i)]) {
            call->detach();
            delete call;
        }
    }
}

int32_t ShadowSystem::add(int32_t slot, vrNode* parent, vrNode* model) {
    if (slot < 0) slot = used++;
    if (slot >= slotCount || !parent) return -1;
    auto* call = new vrNodeCall();
    call->called = model;
    if (model) call->sphere = model->sphere;
    vrNode* last = parent->getList(0);
    while (last && last->nextNode()) last = last->nextNode();
    if (last)
        parent->appendChild(0, call, last);
    else
        parent->insertChild(0, call);
    auto* space = new vrNodeSpace();
    call->space = space;
    // A slot filled again lets its old shadow go.
    if (vrNodeCall* old = calls[size_t(slot)]) {
        old->detach();
        delete old;
    }
    // The old space goes only after the call that pointed to it.
    delete spaces[size_t(slot)];
    spaces[size_t(slot)] = space;
    calls[size_t(slot)] = call;
    return slot;
}

bool ShadowSystem::placement(const T_Vector& p, const T_Vector& d, double heading, T_Matrix& out) {
    // Both projections below keep d.z, so this test also rules out normalizing a zero vector.
    if (std::fabs(d.z) < 1e-5f) return false;
    T_Vector u(0, d.y, d.z);
    u.normalize();
    T_Vector v(d.x, 0, d.z);
    v.normalize();
    // The clamp keeps rounding just past 1 from making asin return NaN. A light of (1, 0, -1)
    // gives a = -pi/2 and b = pi/2 - pi/4 = pi/4.
    const double a = std::asin(std::clamp(double(u.y), -1.0, 1.0)) - 3.14159265358979 / 2;
    const double b = 3.14159265358979 / 2 - std::asin(std::clamp(double(v.x), -1.0, 1.0));
    T_Matrix turn, tilt, lift, move;
    T_Matrix::rotation_z(turn, float(heading));
    T_Matrix::rotation_y(tilt, float(b));
    T_Matrix::rotation_x(lift, float(a));
    T_Matrix::translation(move, p + T_Vector(0, 0, 0.1f));
    out = turn * tilt * lift * move;
    return true;
}

void ShadowSystem::render(const T_Vector& p, const T_Vector& d, double heading, int32_t slot) {
    if (slot < -2 || slot >= slotCount) return;
    T_Matrix m;
    if (!placement(p, d, heading, m)) return;
    // The base may be any kind of node, so its type is checked before the cast.
    auto* baseSpace = base && base->nodeType() == NT_SPACE ? static_cast<vrNodeSpace*>(base) : nullptr;
    if (slot == -1 || slot == -2) {
        if (baseSpace) baseSpace->setMatrix(m, 0);
        if (slot == -1) return;
        for (int32_t i = 0; i < slotCount && spaces[size_t(i)]; ++i) spaces[size_t(i)]->setMatrix(m, 0);
        return;
    }
    if (vrNodeSpace* space = spaces[size_t(slot)]) space->setMatrix(m, 0);
}

void ShadowSystem::show(int on) {
    for (vrNodeCall* call : calls) {
        if (!call) continue;
        if (on)
            call->flags &= ~NODE_HIDDEN;
        else
            call->flags |= NODE_HIDDEN;
    }
}

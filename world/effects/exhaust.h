// The trucks' exhaust and front clouds: smoke and vapour as layered sprite clouds from the race's
// picture set (software rendering) or single quads of the "msmoke" and "mvapor" materials
// (hardware rendering), made by the exhaust updates that the trucks call each frame.
#pragma once

#include "engine/math.h"
#include "world/effects/particles.h"

class vrNode;
class vrApplication;

class _CarSmoke : public _DustCloud {
public:
    _CarSmoke(vrApplication* scene, vrNode* parent, const T_Vector& position, double s);
};
class _CarVapor : public _DustCloud {
public:
    _CarVapor(vrApplication* scene, vrNode* parent, const T_Vector& position, double s);
};
class _CarSmoke2 : public _DustCloud2 {
public:
    _CarSmoke2(vrApplication* scene, vrNode* parent, const T_Vector& position, double s);
};
class _CarVapor2 : public _DustCloud2 {
public:
    _CarVapor2(vrApplication* scene, vrNode* parent, const T_Vector& position, double s);
};

// The puffs of a truck's wrecked front (s the puff size; smoke grows to 2 s, vapour to s): a
// second's life, drifting along `direction` and braked by the class's factor (2.0 smoke, 1.0
// vapour). Sprite clouds in software, quads of "msmoke" and "mvapor" with hardware rendering.
class _VehSmoke : public _DustCloud {
public:
    _VehSmoke(vrApplication* scene, vrNode* parent, int32_t pictures, const T_Vector& position,
              const T_Vector& direction, double s);
};
class _VehVapor : public _DustCloud {
public:
    _VehVapor(vrApplication* scene, vrNode* parent, int32_t pictures, const T_Vector& position,
              const T_Vector& direction, double s);
};
class _VehSmokeACC : public _DustCloud2 {
public:
    _VehSmokeACC(vrApplication* scene, vrNode* parent, const T_Vector& position, const T_Vector& direction, double s);
};
class _VehVaporACC : public _DustCloud2 {
public:
    _VehVaporACC(vrApplication* scene, vrNode* parent, const T_Vector& position, const T_Vector& direction, double s);
};

// The first mask of the smoke ('s') or vapour ('v') pictures of the race's picture set in the
// scene's mask table, -1 when the set lacks them (warned about once per scene).
int exhaust_pictures(vrApplication* scene, char kind);

// One exhaust report of a truck (level 10 gives clouds of size 1): smoke every call in software,
// every second call with hardware rendering; vapour every call. Each follows its switch of the
// race environment; clouds are made in the current race scene.
void update_exhaust_smoke(vrNode* parent, const T_Vector& position, const T_Vector& direction, double level);
void update_exhaust_vapour(vrNode* parent, const T_Vector& position, const T_Vector& direction, double level);
// A truck model's own smoke (its rear wheels'): nothing while the exhaust smoke is switched off or
// without the smoke pictures; s = level / 10 up to 1, nothing below 0.1; one smoke cloud of size s
// on every other call and s / 2 on the others, drifting along the direction.
void update_exhaust_smoke_1(vrNode* parent, const T_Vector& position, const T_Vector& direction, double level);
// The race scene the clouds go into; tests set their own, null puts the race's back.
void set_exhaust_scene(vrApplication* scene);

// A puff of the truck's wrecked front (smoke, else vapour) of size s at a point, drifting along
// the direction: a sprite cloud from the picture set, or a quad with hardware rendering; placed in
// the parent node (the room that holds the point), the viewer's room without one.
void make_front_puff(vrNode* parent, bool smoke, const T_Vector& position, const T_Vector& direction, double s);

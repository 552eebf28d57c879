// Packing the truck's network variables into their 80-byte block and back: bytes, 16-bit turns, raw
// floats, and figures and angles squeezed into single bytes.
#include "vehicle/net_vars.h"

#include <cmath>
#include <cstring>

#include "engine/diagnostics.h"

namespace {

// The half turn a packed angle spans, 127 steps to a side (five decimals of pi: the byte's steps are
// kept as peers and recordings have them).
constexpr float kPackedHalfTurn = 3.14159f;

// The fastest an engine's figure may turn in a record: far past any truck's.
constexpr float kEngineRateReach = 1.0e5f;

// A value that is no number packs as 0 instead of reaching the reduction and the byte cast.
float sane(float x) { return std::isfinite(x) ? x : 0.0f; }

int8_t pack_angle(float a, const char* step) {
    const float r = _NetVehIn::clamp(f2pi(sane(a), step), kPackedHalfTurn);
    return int8_t(r / (kPackedHalfTurn / 127.0f));
}
float unpack_angle(uint8_t b) { return float(int8_t(b)) * kPackedHalfTurn / 127.0f; }

// A 0..limit figure into a byte: clamped to -limit..limit, scaled to 255, the low byte kept.
uint8_t pack_figure(float x, float limit) {
    const int v = int(_NetVehIn::clamp(sane(x), limit) / (limit / 255.0f));
    return uint8_t(v & 0xFF);
}

void put_float(uint8_t* p, float v) { std::memcpy(p, &v, 4); }
float get_float(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

const char* const kGroundSteps[3] = {"_NetVehIn:put 1", "_NetVehIn:put 2", "_NetVehIn:put 3"};
const char* const kWheelASteps[3] = {"_NetVehIn:put 4", "_NetVehIn:put 5", "_NetVehIn:put 6"};
const char* const kWheelBSteps[3] = {"_NetVehIn:put 7", "_NetVehIn:put 8", "_NetVehIn:put 9"};

}  // namespace

void _NetVehIn::put() {
    uint8_t* b = block;
    b[0] = netFlags;
    b[1] = viewerByte;
    b[2] = detailByte;
    b[3] = smokeByte;
    b[4] = uint8_t(steering);
    for (int i = 0; i < 4; ++i) b[5 + i] = wheelLoad[i];
    b[9] = uint8_t(turnFront), b[10] = uint8_t(turnFront >> 8);
    b[11] = uint8_t(turnRear), b[12] = uint8_t(turnRear >> 8);
    for (int i = 0; i < 3; ++i) put_float(b + 13 + 4 * i, sane(groundPoint[i]));
    for (int i = 0; i < 3; ++i) b[25 + i] = uint8_t(int8_t(clamp(sane(groundNormal[i]), 1.0f) / (1.0f / 127.0f)));
    for (int i = 0; i < 3; ++i) b[28 + i] = uint8_t(pack_angle(groundAngles[i], kGroundSteps[i]));
    b[31] = pack_figure(speed, 100.0f);
    put_float(b + 32, sane(engineRate));
    b[36] = pack_figure(engineLoad, 100.0f);
    b[37] = pack_figure(pedal, 1.0f);
    b[38] = gear;
    uint8_t flags = 0;
    for (int i = 0; i < 4; ++i)
        if (wheelFlag[i]) flags |= uint8_t(1 << i);
    b[39] = flags;
    for (int w = 0; w < 4; ++w) {
        const T_Vector& a = wheelA[w];
        b[40 + 3 * w] = uint8_t(pack_angle(a.x, kWheelASteps[0]));
        const float middle = clamp(f2pi(sane(a.y), kWheelASteps[1]), 10.0f);
        b[41 + 3 * w] = uint8_t(int8_t(middle / (10.0f / 127.0f)));
        b[42 + 3 * w] = uint8_t(pack_angle(a.z, kWheelASteps[2]));
    }
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 3; ++i) b[52 + 3 * w + i] = uint8_t(pack_angle(wheelB[w][i], kWheelBSteps[i]));
}

bool _NetVehIn::get() {
    const uint8_t* b = block;
    // A ground point past the world or an engine past any engine's turning is refused as one that is
    // no number: what the copy's steps make of it would be.
    const T_Vector ground(get_float(b + 13), get_float(b + 17), get_float(b + 21));
    if (!within_reach(ground, kWorldReach) || !(std::fabs(get_float(b + 32)) <= kEngineRateReach)) return false;
    netFlags = b[0];
    viewerByte = b[1];
    detailByte = b[2];
    smokeByte = b[3];
    steering = int8_t(b[4]);
    for (int i = 0; i < 4; ++i) wheelLoad[i] = b[5 + i];
    turnFront = uint16_t(b[9] | (b[10] << 8));
    turnRear = uint16_t(b[11] | (b[12] << 8));
    for (int i = 0; i < 3; ++i) groundPoint[i] = get_float(b + 13 + 4 * i);
    for (int i = 0; i < 3; ++i) groundNormal[i] = float(int8_t(b[25 + i])) / 127.0f;
    for (int i = 0; i < 3; ++i) groundAngles[i] = unpack_angle(b[28 + i]);
    speed = float(b[31]) * 100.0f / 255.0f;
    engineRate = get_float(b + 32);
    engineLoad = float(b[36]) * 100.0f / 255.0f;
    pedal = float(b[37]) / 255.0f;
    gear = b[38];
    for (int i = 0; i < 4; ++i) wheelFlag[i] = uint8_t(b[39] & (1 << i));
    for (int w = 0; w < 4; ++w) {
        wheelA[w].x = unpack_angle(b[40 + 3 * w]);
        wheelA[w].y = float(int8_t(b[41 + 3 * w])) * 10.0f / 127.0f;
        wheelA[w].z = unpack_angle(b[42 + 3 * w]);
    }
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 3; ++i) wheelB[w][i] = unpack_angle(b[52 + 3 * w + i]);
    return true;
}

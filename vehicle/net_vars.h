// The truck's network variable record (_NetVehIn): the 80-byte block the object synchronisation
// ships, and its unpacked values, which the truck's render reads on every truck and a received
// truck's process takes its dashboard from.
#pragma once

#include <cstdint>

#include "engine/math.h"

constexpr int NETVAR_SIZE = 80;

// netFlags bits.
constexpr uint8_t NETFLAG_GROUND = 0x01, NETFLAG_SIGNAL = 0x02;

struct _NetVehIn {
    void* item = nullptr;  // the registration in the scene's send or receive table
    int32_t blockId = 0;
    uint8_t block[NETVAR_SIZE] = {};

    uint8_t netFlags = 0;
    uint8_t viewerByte = 0;
    uint8_t detailByte = 0;
    uint8_t smokeByte = 0;
    int8_t steering = 0;        // -127..127 of the full lock
    uint8_t wheelLoad[4] = {};  // 255 = the full suspension travel
    uint16_t turnFront = 0, turnRear = 0;  // 32000ths of a turn
    T_Vector groundPoint, groundNormal, groundAngles;
    float speed = 0, engineRate = 0, engineLoad = 0, pedal = 0;
    uint8_t gear = 0;
    uint8_t wheelFlag[4] = {};
    T_Vector wheelA[4], wheelB[4];
    uint8_t final_flag = 1;

    // Packs the values into the block (the sending truck, at the end of its frame); a value that is
    // no number packs as 0.
    void put();
    // Unpacks the block into the values (the received truck, before its frame); a block whose raw
    // floats are no numbers is ignored (false) and the values stay as they were.
    bool get();
    static float clamp(float x, float limit) { return x < -limit ? -limit : x > limit ? limit : x; }
};

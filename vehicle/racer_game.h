// What the computer-driven racers know of their race: the race's words, the career records they write
// (owned by the race layer, which points these views at them), the trucks around them and the camera.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math.h"

struct _Car_V;
class vrNode;

// A rival's view of its driver's career record.
struct RacerRecord {
    int32_t* lastCheckpoint = nullptr;
    int32_t* lapsToGo = nullptr;
    double* finishTime = nullptr;
    uint8_t* flags = nullptr;
    int32_t index = 0;
};

// Driver flags the rivals set.
constexpr uint8_t kRacerFinished = 0x08;
constexpr uint8_t kRacerRemoved = 0x20;

struct RacerGame {
    int32_t raceMode = 402;     // 401 trial, 402 circuit, 403 night city, 404 country, 405 mountain
    int32_t networkKind = 0;    // 0 single play
    int32_t humanCount = 1;
    // The race's clock in seconds, the one the player's finish is stamped by; null reads the
    // simulation clock. The start is a reading of that clock.
    double (*clock)() = nullptr;
    double raceStartTime = 0.0;
    // Level of detail: above 0 every rival glides along the road, below 0 every rival is simulated,
    // 0 lets the camera decide. Nothing in the game sets it; tests and benchmarks do.
    int32_t detailOverride = 0;
    T_Vector camera;            // the race camera's position
    vrNode* cameraRoom = nullptr;
    const _Car_V* viewerTruck = nullptr;  // the truck the viewer rides
    // In a network game every station's viewer rides a truck, and a rival near any of them must
    // collide with it: their positions and velocities decide the rivals' detail there.
    struct ViewedTruck {
        T_Vector position, velocity;
    };
    std::vector<ViewedTruck> viewed;
    // Every truck of the scene, the player's among them (the traffic a rival looks at).
    std::vector<_Car_V*> trucks;
    // Sends a finish in a network game (message 965); none in single play.
    void (*sendFinish)(int32_t index, float time) = nullptr;
};

// The race the rivals drive in; the race layer owns it and sets it before the first frame.
RacerGame& racer_game();

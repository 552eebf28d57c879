// Two timed tasks that animate case nodes of the route: the night city's advertising boards blink
// between their two cases every half second, and the mountain route's river runs through four
// phases every 0.2 s. Both are tasks of the race scene and die with it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/task.h"

class vrNode;
class vrApplication;

class _CarReklama : public Task {
public:
    // Collects up to `most` scene nodes of the registry whose names begin with the prefix and adds
    // itself to the scene's task manager.
    _CarReklama(vrApplication* scene, const char* prefix, int32_t most);
    void run() override;

    std::vector<vrNode*> nodes;
    vrApplication* application;
    double lastSwitch = 0.0;
    int32_t current = 0;
};

class River : public Task {
public:
    static constexpr int kNodes = 50;
    // Finds its fifty nodes by name (missing ones stay null) and adds itself to the scene's manager.
    explicit River(vrApplication* scene);
    void run() override;
    // The name of node i of the fifty.
    static void node_name(int i, char out[16]);

    vrNode* nodes[kNodes] = {};
    double lastSwitch = 0.0;
    vrApplication* application;
    int32_t phase = 0;
};

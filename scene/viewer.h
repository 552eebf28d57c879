// The viewer record of a module: where the view starts (vrViewer).
#pragma once

#include <cstdint>

#include "engine/element.h"

class vrNode;

class vrViewer : public Element {
public:
    char moduleName[32] = {};
    char roomName[32] = {};
    void* room = nullptr;          // the viewer's current room (a node), filled by name resolution
    void* firstObject = nullptr;   // the viewed object (a node), filled by name resolution
    float factors[2] = {1.0f, 1.0f};
    int32_t words[2] = {0, 0};
};

// The truck's small companions: the dirt a slipping wheel throws (_SlipDirt), the flash of a hard
// hit (_Sparks), and the name of the scene node that each dirt kind throws. Both stay local to this
// station until networked objects exist.
#pragma once

#include <cstdint>

#include "engine/math.h"
#include "engine/task.h"
#include "scene/node.h"
#include "scene/node_call.h"

// "Throw6" for kind 6, "Throw" for kind 2, empty (no dirt) for any other kind.
void dirt_node_name(char* buffer, int size, int kind);

// Dirt thrown by one wheel: the named "Throw" node placed and scaled by the truck each frame. The
// truck owns it.
class _SlipDirt : public vrNodeCall {
public:
    _SlipDirt(vrNode* thrown, vrNode* room, const T_Matrix& start);
    ~_SlipDirt() override;
    // The placement = localMatrix x Rz(-pi/2) x M.
    void place(const T_Matrix& M);
    void set_rate(float rate);
    // Moves the node into the room that holds it now.
    void rehome(vrNode* room);

    T_Matrix localMatrix;
    float rate = 0;

private:
    vrNodeSpace placing_;
    vrNode* room_ = nullptr;
};

// The flash of a hard hit: five ticks of the scene's "ExplodeKey" frames at the contact point, then
// gone. The scene's task manager owns it.
class _Sparks : public vrNodeCall, public Task {
public:
    _Sparks(vrNode* explosion, vrNode* room, const T_Matrix& at);
    ~_Sparks() override;
    // Starts the frames one tick later; without "ExplodeKey" nothing runs and the state goes back to 0.
    void start();
    void run() override;
    int render(uint32_t flags, vrRenderContext* context) override;

    vrNode* explodeKey = nullptr;
    float startTime = 0;
    int32_t frame = 0;

private:
    vrNodeSpace placing_;
};

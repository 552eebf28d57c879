// A diagnostic drawing of a tree's hidden structure as lines: the faces of its face-shaped event
// zones and the road paths of its rooms.
#pragma once

#include <cstdint>

class vrNode;
class vrRenderContext;

// Draws, over the frame being drawn in the context, every face of the tree's event nodes of the
// face shape, and for each room the lines between consecutive keys of each of its road paths; the
// static objects' and groups' collision trees are walked the same way. The word is kept for the
// caller's use and read by nothing.
void drawWireOverlay(vrNode* tree, int32_t word, vrRenderContext* context);

// The tree generator that a scene's tree function nodes ("$$TreeGenerator") call when drawn: it
// sways the tree, picks its detail by the viewer's distance and draws trunk, crown and leaf
// cards with the material of its kind ("tr0_top" or "tr1_top"). Only a context of draw path 1
// (the textured hardware path) draws trees.
#pragma once

#include <cstdint>

class vrNode;
class vrRenderContext;

// 0 when nothing was drawn (another draw path, fewer than 10 values), else 1.
int TreeGenerator(uint32_t flags, vrRenderContext* context, vrNode* node);
// What one call would draw: trunk vertices and indices, crown and card vertices.
struct TreeCounts {
    int trunkVertices = 0, trunkIndices = 0, crownVertices = 0;
};
const TreeCounts& last_tree_counts();
// Registers "$$TreeGenerator" for the scenes' function nodes.
void register_tree_generator();
// Forgets the materials found for tree nodes (the scene that held them is going).
void forget_tree_materials();

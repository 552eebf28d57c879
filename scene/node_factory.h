// The block factory's table: which node class each scene-file block type builds.
#pragma once

#include <cstdint>

class vrNode;

// Builds an empty node of a block type (the name lets block type 5 choose its class); null refuses
// the block. Node classes register themselves here; types without a class fail the file.
using vrBlockMaker = vrNode* (*)(const char* name, int32_t blockType);
void registerBlockClass(int32_t blockType, vrBlockMaker maker);

// Nesting deeper than this fails the file instead of exhausting the stack.
constexpr int kMaxBlockDepth = 256;

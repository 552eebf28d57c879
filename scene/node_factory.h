// The block factory's table: which node class each scene-file block type builds.
#pragma once

#include <cstdint>

class vrNode;

// Builds an empty node of a block type (the name lets block type 5 choose its class); null refuses
// the block. Node classes register themselves here; types without a class fail the file.
using vrBlockMaker = vrNode* (*)(const char* name, int32_t blockType);
void registerBlockClass(int32_t blockType, vrBlockMaker maker);

// The framing words of a scene file's data section: its begin and end, and each block's open and
// close; a separator ends a container's child list.
constexpr uint32_t MARK_BEGIN = 111;
constexpr uint32_t MARK_END = 222;
constexpr uint32_t MARK_OPEN = 333;
constexpr uint32_t MARK_SEPARATOR = 444;
constexpr uint32_t MARK_CLOSE = 555;

// Nesting deeper than this fails the file instead of exhausting the stack.
constexpr int kMaxBlockDepth = 256;

class vrNodeParent;

// Offered every child that a container's child list reads, before it joins the list. A hook that
// returns true has taken the child over (a road path made from a "way" event, which never joins
// the tree); the child still counts against the container's announced number.
using vrChildListHook = bool (*)(vrNodeParent* container, vrNode* child);
void setChildListHook(vrChildListHook hook);
vrChildListHook childListHook();

// The dirt kinds' node names and the makers of the truck's thrown objects.
#include "vehicle/thrown_dirt.h"

#include <cstdio>

void dirt_node_name(char* buffer, int size, int kind) {
    if (size <= 0) return;
    const char* name = kind == 6 ? "Throw6" : kind == 2 ? "Throw" : "";
    std::snprintf(buffer, size_t(size), "%s", name);
}

ThrownObjectMakers& thrown_object_makers() {
    static ThrownObjectMakers makers;
    return makers;
}

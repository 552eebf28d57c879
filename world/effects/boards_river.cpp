// Blinking boards and the running river.
#include "world/effects/boards_river.h"

#include <cstdio>
#include <cstring>

#include "engine/application.h"
#include "engine/name_registry.h"
#include "scene/names.h"
#include "scene/scene_services.h"

namespace {

double scene_time(const vrApplication* scene) { return scene ? scene->absoluteTime : 0.0; }

}  // namespace

_CarReklama::_CarReklama(vrApplication* scene, const char* prefix, int32_t most) : application(scene) {
    // Only scene nodes: the registry also holds the route's materials, images and sounds, and a
    // "reklama" picture is no board.
    resolve_reference& registry = name_registry();
    resolve_reference::Search search;
    // The cap is tested before a match is stored, so a `most` of zero or less collects nothing.
    for (int more = registry.first(prefix, search, int(std::strlen(prefix)), NameKind::node);
         more && int32_t(nodes.size()) < most; more = registry.next(prefix, search))
        nodes.push_back(static_cast<vrNode*>(search.found));
    if (scene) scene->tasks.add(this);
}

void _CarReklama::run() {
    const double now = scene_time(application);
    // Counts from the last switch, not from a fixed beat: a late run switches once and does not
    // catch up. With no scene the clock reads 0 and the boards never switch.
    if (lastSwitch + 0.5 < now) {
        for (vrNode* node : nodes) set_case_child(node, current);
        // Flipped after use, so the first switch shows case 0 and the next case 1.
        current ^= 1;
        lastSwitch = now;
    }
    post(1);
}

void River::node_name(int i, char out[16]) {
    static const char* const kFixed[6] = {"KS004", "KS024_0", "KS024_1", "KS900", "KS901", "KS902"};
    if (i < 6) {
        std::snprintf(out, 16, "%s", kFixed[i]);
        return;
    }
    // Four names to a group: i = 6 gives KS200_0, i = 11 gives KS201_1, and the last, i = 49,
    // gives KS210_3.
    const int group = (i - 6) / 4, phase = (i - 6) % 4;
    std::snprintf(out, 16, "KS2%02d_%d", group, phase);
}

// Starting from the scene's clock holds the first change back until more than 0.2 s after
// construction.
River::River(vrApplication* scene) : lastSwitch(scene_time(scene)), application(scene) {
    for (int i = 0; i < kNodes; ++i) {
        char name[16];
        node_name(i, name);
        nodes[i] = scene_find_node(name);
    }
    if (scene) scene->tasks.add(this);
}

void River::run() {
    const double now = scene_time(application);
    if (lastSwitch + 0.2 < now) {
        lastSwitch = now;
        // Advanced before it is shown, so the first change selects case 1, then 2, 3 and 0.
        phase = (phase + 1) % 4;
        for (vrNode* node : nodes)
            if (node) set_case_child(node, phase);
    }
    post(1);
}

// Scene look-ups shared by the world effects.
#include "world/effects/effect_lookup.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "display/surface.h"
#include "engine/diagnostics.h"
#include "engine/name_registry.h"
#include "scene/module.h"
#include "scene/scene_appl.h"
#include "world/race_environment.h"

namespace {

// Resolves names into what the effects draw and play with: material and mask indices, registry
// pointers, the viewer's room and the camera's matrix. Scene queries answer -1, null or a default
// when the scene lacks something, and the mask, picture and sound look-ups also log a warning, so
// callers can go on without it. Picture runs build on the mask run search, which checks the
// table's length before an index is handed out.
int material_in(vrModule* module, const char* name, ibMaterial** material) {
    if (!module || !module->materials) return -1;
    for (int i = 0; i < module->materialCount; ++i) {
        // The comparison stops at the size of the table's name field, so a name that fills it
        // without a terminator is not read past its end.
        if (std::strncmp(module->materials[i].name, name, sizeof module->materials[i].name) != 0) continue;
        if (material) *material = &module->materials[i];
        return i;
    }
    return -1;
}

}  // namespace

// The index counts within the module that matched, so with several modules it does not tell which
// one; the material pointer does. That pointer is nulled first, so a failed search leaves no old
// value.
int effect_material(vrApplication* scene, const char* name, ibMaterial** material) {
    if (material) *material = nullptr;
    if (!scene || !name) return -1;
    // A scene application searches its modules in order; a bare one its own module.
    if (auto* withModules = dynamic_cast<vrSceneAppl*>(scene)) {
        for (const auto& module : withModules->modules)
            if (int i = material_in(module.get(), name, material); i >= 0) return i;
        return -1;
    }
    return material_in(scene->module, name, material);
}

int effect_mask_run(vrApplication* scene, const char* name, int count) {
    vrModule* module = scene ? scene->module : nullptr;
    const auto* mask = static_cast<const ibMask*>(findMask(name));
    int index = -1;
    if (module && mask) {
        for (size_t i = 0; i < module->masks.size(); ++i)
            if (module->masks[i].get() == mask) index = int(i);
    }
    // Only the table's length is checked, not what follows the first mask. With 70 masks, a run of
    // 64 may start at index 6 (6 + 64 = 70) but not at 7.
    if (index < 0 || count < 1 || size_t(index) + size_t(count) > (module ? module->masks.size() : 0)) {
        const std::string text = std::string("Effect pictures missing: ") + (name ? name : "") + ", count";
        warn_log_count(text.c_str(), count);
        return -1;
    }
    return index;
}

// The caller's array must hold after + 1 entries: with after = 3, out[0] to out[3] are filled. On
// failure it is left untouched.
bool effect_picture_run(vrApplication* scene, const char* file, int after, ibMask** out) {
    static const char* const kFolders[3] = {"msk", "m15", "m16"};
    const std::string name = std::string(kFolders[std::clamp(race_environment().pictureSet, 0, 2)]) + "\\" + file;
    const int first = effect_mask_run(scene, name.c_str(), after + 1);
    if (first < 0) return false;
    for (int i = 0; i <= after; ++i) out[i] = scene->module->masks[size_t(first + i)].get();
    return true;
}

namespace {

void* named_or_warned(void* found, const char* kind, const char* name) {
    if (!found) warn_log_line((std::string("Effect ") + kind + " missing: " + (name ? name : "")).c_str());
    return found;
}

}  // namespace

ibMask* effect_mask(const char* name) {
    return static_cast<ibMask*>(named_or_warned(name ? findMask(name) : nullptr, "picture", name));
}

SoundVoice* effect_sound(const char* name) {
    return static_cast<SoundVoice*>(named_or_warned(name ? findSound(name) : nullptr, "sound", name));
}

vrNode* effect_node(const char* name) { return static_cast<vrNode*>(findObject(nullptr, name)); }

vrNode* effect_room(vrApplication* scene) {
    return scene && scene->viewer ? static_cast<vrNode*>(scene->viewer->room) : nullptr;
}

// Written as a negated test so that NaN, which fails every comparison, is refused along with zero
// and negatives.
void require_positive(double value, const char* what) {
    if (!(value > 0.0)) internal_error("Effect value must be positive:", what);
}

int effect_bytes_per_pixel(const vrApplication* scene) {
    return scene && scene->surface ? scene->surface->depth() : 1;
}

bool effect_drawn_by_device(const vrApplication* scene) {
    const ibSurface* s = scene && scene->surface ? scene->surface->surface() : nullptr;
    return s && s->is_hardware();
}

void effect_camera(vrApplication* scene, T_Matrix& out) {
    out = T_Matrix();
    if (!scene) return;
    // The node type is checked before the cast, because the viewer's space is held as a more
    // general node.
    if (scene->viewerSpace && scene->viewerSpace->nodeType() == NT_SPACE)
        static_cast<vrNodeSpace*>(scene->viewerSpace)->getWorldMatrix(out);
    else
        scene->camera_matrix(out);
}

double effect_frame_length(const vrApplication* scene) { return scene ? scene->frameLength : 0.0; }

// Lightning, thunder and explosions.
#include "world/effects/flashes.h"

#include "display/material.h"
#include "engine/name_registry.h"
#include "engine/random.h"
#include "scene/module.h"
#include "scene/palette_tasks.h"
#include "scene/scene_appl.h"
#include "sound/sound_interface.h"
#include "world/effects/effect_lookup.h"

namespace {

// Overlapping bolts share one saved fog colour: the first whitens it, the last puts it back.
int g_litBolts = 0;
// Meaningful only while at least one bolt is lit; it holds the colour from before the first of
// them.
uint8_t g_savedFog[3] = {};

// Points into the module's first palette, so writing through it changes the scene's fog. The mask
// keeps the index within 0 to 255.
uint8_t* fog_colour(vrApplication* scene) {
    vrModule* module = scene ? scene->module : nullptr;
    if (!module || module->palettes.empty() || !module->palettes[0]) return nullptr;
    ibPalette& p = *module->palettes[0];
    return p.colours[p.fogColourIndex & 0xFF];
}

SoundVoice* sound_named(const char* name) { return name ? static_cast<SoundVoice*>(findSound(name)) : nullptr; }

}  // namespace

int lit_bolts() { return g_litBolts; }

// The sheet is k by k and plays through once: k = 3 with a period of 0.1 gives 9 pictures and a
// life of 0.9.
_Explosion::_Explosion(vrApplication* scene, vrNode* parent, const T_Vector& at, float size, const char* material,
                       const char* soundName, int32_t k, float period_)
    : _MotionTexture(scene, parent, at, size, size, material, k * k, k, k, period_, period_ * float(k * k), 100,
                     effect_bytes_per_pixel(scene) == 1 ? 1 : 4),
      sound(sound_named(soundName)) {}

void _Explosion::step() {
    if (runCount == 0 && sound) sound_play_once(sound, float(level), float(level));
    _MotionTexture::step();
}

// Seven pictures at 0.1 make up the life of 0.7, and the bolt is eight times as high as wide: size
// 20 gives 160. The fog flag is set on the looked-up material itself, so it holds for its other
// users too.
_Thunder::_Thunder(vrApplication* scene, vrNode* parent, const T_Vector& at, float size, const char* material_,
                   const char* soundName)
    : _MotionTexture(scene, parent, at, size, 8.0f * size, material_, 7, 8, 1, 0.1f, 0.7f, 100, 1),
      sound(sound_named(soundName)) {
    // The bolt is not fogged.
    if (material) material->flags |= kMatNoFog;
}

_Thunder::~_Thunder() {
    // A bolt deleted while whitening the fog gives its share back.
    if (whitened_ && --g_litBolts == 0)
        if (uint8_t* fog = fog_colour(application)) std::copy(g_savedFog, g_savedFog + 3, fog);
}

void _Thunder::step() {
    const double length = application ? application->frameLength : 0.0;
    // Thunder comes with the end of the bolt, on the step that will reach its life: at 0.66
    // elapsed, a frame of 0.05 passes 0.7. The flag keeps it to one playing.
    if (elapsed + length >= life && !soundPlayed) {
        soundPlayed = 1;
        if (sound) sound_play_once(sound, float(level), float(level));
    }
    // Taken before the base class steps, so the cases below go by the number this run began with.
    const int32_t run = runCount;
    _MotionTexture::step();
    // Only a 16-bit window's fog whitens, and not while the scene is lit by its lamps (the
    // night's light): then the fog is left alone.
    const bool wide = effect_bytes_per_pixel(application) == 2 && !(application && (application->renderOptions & appl_intensity));
    if (run == 0) {
        if (light_effect && light_effect->scene == application)
            light_effect->launch(light_effect->scene, 8, 255, 2.0f, 2.0f, 2.0f, 2.0f, 1.3f);
        uint8_t* fog = fog_colour(application);
        if (wide && fog && !whitened_) {
            // Only the bolt that finds the count at 0 saves the colour; a second one would save
            // the whitened fog and the real colour would be lost.
            if (g_litBolts++ == 0) std::copy(fog, fog + 3, g_savedFog);
            fog[0] = 235;
            fog[1] = 235;
            fog[2] = 255;
            whitened_ = true;
        }
    } else if (run == 1 && whitened_) {
        // The flash lasts one run. Clearing the flag first stops the destructor from giving the
        // same share back twice. With two bolts lit, the first drops the count to 1 and the fog
        // stays white until the other ends.
        whitened_ = false;
        if (--g_litBolts == 0)
            if (uint8_t* fog = fog_colour(application)) std::copy(g_savedFog, g_savedFog + 3, fog);
    }
}

// The clock starts at the scene's present time, so the first bolt waits a full interval.
_Thunders::_Thunders(vrApplication* scene, const char* material, const char* sound, double interval_, double level_)
    : Task(100), application(scene), soundName(sound ? sound : ""), materialName(material ? material : ""),
      lastStrike(scene ? scene->absoluteTime : 0.0), interval(interval_), level(level_) {
    if (scene) scene->tasks.add(this);
    // Each bolt finds the sound again: a missing one is named once, here.
    if (sound) effect_sound(sound);
}

void _Thunders::run() {
    const double now = application ? application->absoluteTime : 0.0;
    if (application && lastStrike + interval < now) {
        // Set to now rather than advanced by the interval, so missed strikes are not made up: with
        // interval 10, last strike 100 and now 125, one bolt falls and the next comes after 135.
        lastStrike = now;
        T_Matrix camera;
        effect_camera(application, camera);
        // The point is set in the camera's space and then carried into the world, so bolts follow
        // the view; a non-negative random number gives -300 to 299 sideways.
        T_Vector at(float(engine_random() % 600 - 300), 300.0f, 20.0f);
        at.transform(camera);
        auto* bolt = new _Thunder(application, nullptr, at, 20.0f, materialName.c_str(), soundName.c_str());
        bolt->level = level;
        bolt->post_restart(1);
    }
    post(1);
}

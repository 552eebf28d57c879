// The trucks' exhaust clouds.
#include "world/effects/exhaust.h"

#include <algorithm>
#include <string>

#include "race/game_appl.h"
#include "race/game_settings.h"
#include "race/race_scene.h"
#include "scene/scene_appl.h"
#include "world/effects/effect_lookup.h"
#include "world/race_environment.h"

namespace {

// Turns the trucks' smoke and vapour reports into short-lived clouds. An update checks its switch
// in the race environment, scales the level to a size, picks the scene and then makes either a
// material quad (hardware) or a layered sprite cloud, which needs a picture run found through the
// cache. Exhaust clouds get their speed and braking in a common start step, while front puffs set
// theirs in their constructors. The alternation flags and the picture cache are shared by all
// trucks.
constexpr int kCloudPictures = 16, kCloudLayers = 4;
constexpr double kExhaustDeceleration = 9.0;
vrApplication* g_testScene = nullptr;
bool g_smokeAlternation = false;
bool g_modelSmokeAlternation = false;

// One look-up per kind and scene: a missing run is warned about once, not at every puff.
struct PictureCache {
    // Scene, module and picture set form the key; a change in one of them makes both starting
    // indices stale.
    const vrApplication* scene = nullptr;
    const void* module = nullptr;
    int32_t set = -1;
    int first[2] = {-1, -1};
};
PictureCache g_pictures;

// The scene whose trucks are puffing: the one shown (the race, the town, a replay), whose tasks tick
// the clouds and whose pictures they show. A cloud made for a scene that is not running would hang
// in the air unticked.
vrApplication* cloud_scene() {
    // A scene set by hand wins, then the application being shown, then the race scene; the result
    // may still be null, so callers test it.
    if (g_testScene) return g_testScene;
    if (__CarvSysAppl* app = game_application(); app && app->currentApp) return app->currentApp;
    return race_scene();
}

// s = level / 5 up to 1; 0 when the cloud would be too small to make.
double cloud_size(double level) {
    // Level 10 gives 2, cut to 1; level 2 gives 0.4; level 0.5 gives 0.1 and is the smallest that
    // still makes a cloud; 0.4 gives 0.08 and returns 0.
    const double s = std::min(level / 5.0, 1.0);
    return s < 0.1 ? 0.0 : s;
}

// Overwrites the cloud's braking and velocity, then asks for its first run one tick on. A zero
// direction leaves the cloud without drift whatever the speed.
template <class Cloud>
void start_cloud(Cloud* cloud, const T_Vector& direction, double speed) {
    cloud->deceleration = kExhaustDeceleration;
    cloud->velocity = direction * float(speed);
    cloud->post_restart(1);
}

}  // namespace

// A failed look-up is cached as -1 too, so a missing run is not searched for or warned about again
// until the key changes. There is one entry only, so two scenes asking in turn would repeat the
// look-ups.
int exhaust_pictures(vrApplication* scene, char kind) {
    const int32_t set = race_environment().pictureSet;
    const void* module = scene ? scene->module : nullptr;
    if (g_pictures.scene != scene || g_pictures.module != module || g_pictures.set != set) {
        g_pictures = PictureCache{scene, module, set, {-1, -1}};
        static const char* const kFolders[3] = {"msk", "m15", "m16"};
        const std::string folder = kFolders[std::clamp(set, 0, 2)];
        // Each run must hold 16 pictures in 4 layers, 64 consecutive masks in the scene module's
        // table.
        g_pictures.first[0] = effect_mask_run(scene, (folder + "\\smoke154.msk").c_str(), kCloudPictures * kCloudLayers);
        g_pictures.first[1] = effect_mask_run(scene, (folder + "\\vapor154.msk").c_str(), kCloudPictures * kCloudLayers);
    }
    return g_pictures.first[kind == 'v' ? 1 : 0];
}

// The picture index comes from the cache that the update has just filled by its own check. Sizes
// scale with s: 0.4 gives 0.2 growing to 0.8.
_CarSmoke::_CarSmoke(vrApplication* scene, vrNode* parent, const T_Vector& at, double s)
    : _DustCloud(scene, parent, 2.0, exhaust_pictures(scene, 's'), kCloudPictures, kCloudLayers, 0.5 * s, 2.0 * s,
                 at) {}

_CarVapor::_CarVapor(vrApplication* scene, vrNode* parent, const T_Vector& at, double s)
    : _DustCloud(scene, parent, 0.3, exhaust_pictures(scene, 'v'), kCloudPictures, kCloudLayers, 0.5 * s, s, at) {}

// The quad grows to 4 s, twice the sprite smoke's 2 s, and names a material, so no picture run is
// needed.
_CarSmoke2::_CarSmoke2(vrApplication* scene, vrNode* parent, const T_Vector& at, double s)
    : _DustCloud2(scene, parent, at, 0.5 * s, 4.0 * s, 0.1, 2.0, "msmoke", 4, 100) {}

_CarVapor2::_CarVapor2(vrApplication* scene, vrNode* parent, const T_Vector& at, double s)
    : _DustCloud2(scene, parent, at, 0.5 * s, 1.5 * s, 0.1, 0.5, "mvapor", 4, 100) {}

// Takes the run's index from the caller, which has already refused -1. The direction is used
// unscaled as the velocity, so its length is the speed.
_VehSmoke::_VehSmoke(vrApplication* scene, vrNode* parent, int32_t pictures, const T_Vector& at, const T_Vector& direction,
                     double s)
    : _DustCloud(scene, parent, 2.0 * s, pictures, kCloudPictures, kCloudLayers, 0.5 * s, 2.0 * s, at) {
    velocity = direction;
    deceleration = 2.0;
}

_VehVapor::_VehVapor(vrApplication* scene, vrNode* parent, int32_t pictures, const T_Vector& at, const T_Vector& direction,
                     double s)
    : _DustCloud(scene, parent, 2.0 * s, pictures, kCloudPictures, kCloudLayers, 0.5 * s, s, at) {
    velocity = direction;
    deceleration = 1.0;
}

_VehSmokeACC::_VehSmokeACC(vrApplication* scene, vrNode* parent, const T_Vector& at, const T_Vector& direction,
                           double s)
    : _DustCloud2(scene, parent, at, 0.5 * s, 2.0 * s, 0.1, 2.0 * s, "msmoke", 4, 100) {
    velocity = direction;
    deceleration = 2.0;
}

_VehVaporACC::_VehVaporACC(vrApplication* scene, vrNode* parent, const T_Vector& at, const T_Vector& direction,
                           double s)
    : _DustCloud2(scene, parent, at, 0.5 * s, s, 0.1, 2.0 * s, "mvapor", 4, 100) {
    velocity = direction;
    deceleration = 1.0;
}

// The pointer is kept, not owned: put null back before that scene is destroyed, or later puffs
// would go into it.
void set_exhaust_scene(vrApplication* scene) { g_testScene = scene; }

void update_exhaust_smoke(vrNode* parent, const T_Vector& at, const T_Vector& direction, double level) {
    const GameSettings& settings = game_settings();
    if (!race_environment().exhaustSmoke) return;
    if (settings.raceMode == race_country && at.z < 0.0f) return;
    const double s = std::min(level / 5.0, 1.0);
    // Flipped before the size test, so reports too weak for a cloud still count in the
    // alternation.
    g_smokeAlternation = !g_smokeAlternation;
    if (s < 0.1) return;
    vrApplication* scene = cloud_scene();
    if (!scene) return;
    if (settings.hardware) {
        // The flag starts false and is flipped above, so the first report makes no quad and the
        // second does.
        if (!g_smokeAlternation) start_cloud(new _CarSmoke2(scene, parent, at, s), direction, 5.0);
    } else if (exhaust_pictures(scene, 's') >= 0) {
        start_cloud(new _CarSmoke(scene, parent, at, s), direction, 5.0);
    }
}

void update_exhaust_smoke_1(vrNode* parent, const T_Vector& at, const T_Vector& direction, double level) {
    if (!race_environment().exhaustSmoke) return;
    double s = std::min(level / 10.0, 1.0);
    if (s < 0.1) return;
    vrApplication* scene = cloud_scene();
    if (!scene) return;
    // Flipped only once a cloud size and a scene are certain, unlike the exhaust's flag. The first
    // cloud is full size, the next half.
    g_modelSmokeAlternation = !g_modelSmokeAlternation;
    // Halving comes after the 0.1 limit, so smaller clouds are possible: level 1 gives 0.1, then
    // 0.05 on the alternate call.
    if (!g_modelSmokeAlternation) s *= 0.5;
    if (game_settings().hardware)
        start_cloud(new _CarSmoke2(scene, parent, at, s), direction, 5.0);
    else if (exhaust_pictures(scene, 's') >= 0)
        start_cloud(new _CarSmoke(scene, parent, at, s), direction, 5.0);
}

void update_exhaust_vapour(vrNode* parent, const T_Vector& at, const T_Vector& direction, double level) {
    if (!race_environment().exhaustVapour) return;
    const double s = cloud_size(level);
    vrApplication* scene = cloud_scene();
    if (s <= 0.0 || !scene) return;
    if (game_settings().hardware)
        start_cloud(new _CarVapor2(scene, parent, at, s), direction, 4.0);
    else if (exhaust_pictures(scene, 'v') >= 0)
        start_cloud(new _CarVapor(scene, parent, at, s), direction, 4.0);
}

// Neither the exhaust switches nor the size limits apply here: s is used as given, and the caller
// decides whether to puff.
void make_front_puff(vrNode* parent, bool smoke, const T_Vector& at, const T_Vector& direction, double s) {
    vrApplication* scene = cloud_scene();
    if (!scene) return;
    Task* cloud = nullptr;
    if (game_settings().hardware) {
        // The two classes differ, so both branches are cast to Task to give the conditional one
        // type.
        cloud = smoke ? static_cast<Task*>(new _VehSmokeACC(scene, parent, at, direction, s))
                      : static_cast<Task*>(new _VehVaporACC(scene, parent, at, direction, s));
    } else {
        const int first = exhaust_pictures(scene, smoke ? 's' : 'v');
        if (first < 0) return;
        cloud = smoke ? static_cast<Task*>(new _VehSmoke(scene, parent, first, at, direction, s))
                      : static_cast<Task*>(new _VehVapor(scene, parent, first, at, direction, s));
    }
    cloud->post_restart(1);
}

// The race's rain on the glass: decides each frame from the weather, the effects options and the
// viewer's view whether drops and falling rain show, shows the blade models in the cab view only,
// switches the wipers on the player's key (sent to the other stations and the recording) and
// takes the switch from a replay.
#pragma once

#include <cstdint>

#include "world/effects/cab_glass.h"
#include "world/effects/wipers.h"

struct SoundVoice;
class vrApplication;

class CarWiper : public _Drops {
public:
    // The view is the scene itself; pictures: the splash and runner run from the picture set's
    // "drop7.msk"; rainPicture: "msk\rain.msk".
    CarWiper(vrApplication* scene, ibMask** pictures, ibMask* rainPicture);
    // The same at `rate` drops a second with the first blade's model and space given (a scene's
    // "drops" line names them); the second blade is still "Wiper1"/"Wiper1Space".
    CarWiper(vrApplication* scene, double rate, ibMask** pictures, ibMask* rainPicture, vrNode* wiper,
             vrNode* wiperSpace);
    void run() override;

    SoundVoice* wipersSound = nullptr;
    int32_t wipersOff = 1;
};

// The same over the 3D cab's windscreen (hardware rendering): the cab's "RainNode", "GlassKey",
// the material "glass" and the blades "Wiper"/"WiperSpace", "Wiper1"/"Wiper1Space".
class CarWiper2 : public _Drops2 {
public:
    explicit CarWiper2(vrApplication* scene);
    void run() override;

    SoundVoice* wipersSound = nullptr;
    int32_t wipersOff = 1;
};

// The race's wiper object over the scene's pictures (a warning naming a missing picture run: the
// glass then idles).
CarWiper* create_car_wiper(vrApplication* scene);
// The rain-on-glass object a scene's "drops" line has made already, or null.
_Wipers* scene_glass_wiper(vrApplication* scene);
// Installs the makers of the scene's windscreen effect lines: the race's wiper object over the
// glass overlay's drops, and a glare over its glare pictures.
void install_glass_effects();

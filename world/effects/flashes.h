// Short bright events: the lightning generator (_Thunders) that strikes a bolt ahead of the camera
// at an interval, one bolt (_Thunder: a lit strip that flashes the palette and ends with the
// clap), and one explosion or firework burst (_Explosion: a sheet played once with a bang).
#pragma once

#include <cstdint>
#include <string>

#include "engine/task.h"
#include "world/effects/motion_texture.h"

struct SoundVoice;

class _Explosion : public _MotionTexture {
public:
    // k x k frames played once at the period; a null or unknown sound bangs nothing.
    _Explosion(vrApplication* scene, vrNode* parent, const T_Vector& position, float size, const char* material,
               const char* sound, int32_t k, float period);
    void step() override;

    SoundVoice* sound = nullptr;
    double level = 0.5;
};

class _Thunder : public _MotionTexture {
public:
    _Thunder(vrApplication* scene, vrNode* parent, const T_Vector& position, float size, const char* material,
             const char* sound);
    ~_Thunder() override;
    void step() override;

    SoundVoice* sound = nullptr;
    int32_t soundPlayed = 0;
    double level = 0.5;

private:
    bool whitened_ = false;
};

class _Thunders : public Task {
public:
    _Thunders(vrApplication* scene, const char* material, const char* sound, double interval, double level);
    void run() override;

    vrApplication* application;
    std::string soundName, materialName;
    double lastStrike;
    double interval;
    double level;
};

// Bolts whose fog whitening is in force; the saved fog colour is put back when the last ends.
int lit_bolts();

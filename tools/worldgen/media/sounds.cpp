// The race's sound set, synthesised from oscillators, noise and envelopes.
#include "tools/worldgen/media/sounds.h"

#include <algorithm>
#include <cmath>

#include "tools/worldgen/formats/geometry.h"
#include "tools/worldgen/formats/random.h"
#include "tools/worldgen/media/wave_file.h"

namespace worldgen {

namespace {

std::vector<float> silence(double seconds) {
    return std::vector<float>(static_cast<size_t>(seconds * kSampleRate), 0.0f);
}

// One-pole low-pass filtered white noise.
class Noise {
public:
    explicit Noise(uint64_t seed) : random_(seed) {}
    float white() { return static_cast<float>(random_.range(-1, 1)); }
    float low(double cutoff_hz) {
        const double a = 1.0 - std::exp(-2 * kPi * cutoff_hz / kSampleRate);
        state_ += a * (white() - state_);
        return static_cast<float>(state_);
    }

private:
    Random random_;
    double state_ = 0;
};

// A diesel engine: firing pulses at `firing_hz` (a whole number of cycles fits the loop), each
// pulse a decaying burst of low harmonics and a little noise.
std::vector<float> engine(uint64_t seed, double firing_hz, double seconds, double roughness, float volume) {
    const int cycles = static_cast<int>(std::round(firing_hz * seconds));
    const size_t n = static_cast<size_t>(std::round(cycles * kSampleRate / firing_hz));
    std::vector<float> out(n);
    Noise noise(seed);
    Random jitter(seed + 1);
    std::vector<double> strength(static_cast<size_t>(cycles));
    for (double& s : strength) s = 1.0 - roughness * jitter.unit();
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double phase = t * firing_hz;
        const size_t cycle = static_cast<size_t>(phase) % strength.size();
        const double in_cycle = phase - std::floor(phase);
        const double pulse = std::exp(-in_cycle * 6.0) * strength[cycle];
        const double body = 0.6 * std::sin(2 * kPi * phase) + 0.3 * std::sin(4 * kPi * phase + 0.5) +
                            0.15 * std::sin(6 * kPi * phase + 1.1);
        out[i] = volume * static_cast<float>(pulse * (0.7 * body + 0.3) + roughness * 0.35 * noise.low(900));
    }
    return out;
}

std::vector<float> horn(double seconds) {
    std::vector<float> out = silence(seconds);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        // Two reeds a minor third apart, buzzy, with a soft attack.
        // No attack: the horn is looped while the key is held, and whole cycles of both reeds
        // fit the second, so the loop joins without a click.
        auto reed = [t](double f) { return std::tanh(3.0 * std::sin(2 * kPi * f * t)); };
        out[i] = static_cast<float>(0.35 * (reed(311.0) + reed(370.0)));
    }
    return out;
}

// Filtered noise under an envelope that rises over `attack` seconds and decays at `decay` per second.
std::vector<float> burst(uint64_t seed, double seconds, double cutoff, double attack, double decay, float volume) {
    std::vector<float> out = silence(seconds);
    Noise noise(seed);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double env = std::min(1.0, t / attack) * std::exp(-decay * t);
        out[i] = volume * static_cast<float>(env) * noise.low(cutoff) * 2.5f;
    }
    return out;
}

void add(std::vector<float>& into, const std::vector<float>& from, double at_seconds, float gain = 1.0f) {
    const size_t start = static_cast<size_t>(at_seconds * kSampleRate);
    for (size_t i = 0; i < from.size() && start + i < into.size(); ++i) into[start + i] += gain * from[i];
}

// A decaying sine: the body of a knock.
std::vector<float> thump(double freq, double seconds, double decay) {
    std::vector<float> out = silence(seconds);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        out[i] = static_cast<float>(std::sin(2 * kPi * freq * t * (1.0 - 0.3 * t)) * std::exp(-decay * t));
    }
    return out;
}

// Sheet metal: a few inharmonic partials ringing over a noise burst.
std::vector<float> crash(uint64_t seed, double seconds, int hits) {
    std::vector<float> out = burst(seed, seconds, 3000, 0.002, 4.0, 0.6f);
    Random r(seed + 3);
    for (int h = 0; h < hits; ++h) {
        const double at = h == 0 ? 0.0 : r.range(0.02, seconds * 0.5);
        const double base = r.range(180, 420);
        for (double ratio : {1.0, 1.59, 2.41, 3.17}) add(out, thump(base * ratio, seconds - at, 6.0 + ratio), at, 0.18f);
        add(out, thump(r.range(50, 80), std::min(0.4, seconds - at), 12.0), at, 0.6f);
    }
    return out;
}

// Random clicks: loose parts rattling, or gravel under the tyres.
std::vector<float> rattle(uint64_t seed, double seconds, double per_second, double cutoff, float volume) {
    std::vector<float> out = silence(seconds);
    Random r(seed);
    Noise noise(seed + 1);
    const int clicks = static_cast<int>(per_second * seconds);
    for (int c = 0; c < clicks; ++c) {
        const size_t at = static_cast<size_t>(r.range(0, seconds - 0.02) * kSampleRate);
        const double amp = r.range(0.3, 1.0);
        for (size_t i = 0; i < 120 && at + i < out.size(); ++i)
            out[at + i] += volume * static_cast<float>(amp * std::exp(-static_cast<double>(i) / 25.0)) * noise.low(cutoff) * 3;
    }
    return out;
}

// Scales a sound whose peak would clip down to a peak of 0.9.
void limit(std::vector<float>& samples) {
    float peak = 0;
    for (float v : samples) peak = std::max(peak, std::fabs(v));
    if (peak > 0.95f)
        for (float& v : samples) v *= 0.9f / peak;
}

}  // namespace

std::vector<NamedSound> synthesise_race_sounds(uint64_t seed) {
    std::vector<NamedSound> s;
    // Idle near 650 rpm and full power near 2100 rpm of a six-cylinder four-stroke: three
    // firings per revolution.
    s.push_back({"idle.wav", "idleSound", engine(seed + 1, 32.5, 1.0, 0.25, 0.55f)});
    s.push_back({"full.wav", "fullSound", engine(seed + 2, 105.0, 1.0, 0.5, 0.75f)});
    s.push_back({"extcar.wav", "extcarSound", engine(seed + 3, 70.0, 1.0, 0.6, 0.4f)});

    std::vector<float> gear = burst(seed + 4, 0.25, 2500, 0.002, 25.0, 0.4f);
    add(gear, thump(140, 0.2, 30.0), 0.0, 0.5f);
    s.push_back({"gear.wav", "gearSound", gear});
    s.push_back({"horn.wav", "hornSound", horn(1.0)});
    // Air brakes: a hiss that swells and fades.
    s.push_back({"brake.wav", "breakSound", burst(seed + 5, 0.8, 4000, 0.05, 3.5, 0.5f)});

    std::vector<float> hit = burst(seed + 6, 0.35, 800, 0.001, 18.0, 0.5f);
    add(hit, thump(70, 0.35, 12.0), 0.0, 0.8f);
    s.push_back({"hit.wav", "hitSound", hit});
    s.push_back({"crash2.wav", "crash2Sound", crash(seed + 7, 0.7, 2)});
    s.push_back({"crash4a.wav", "crash4aSound", crash(seed + 8, 1.0, 4)});
    s.push_back({"crash9.wav", "crash9Sound", crash(seed + 9, 1.4, 7)});
    s.push_back({"shake.wav", "shakeSound", rattle(seed + 10, 0.6, 40, 2500, 0.5f)});

    // The starter cranks, the engine catches and settles to idle.
    std::vector<float> start = silence(1.8);
    add(start, engine(seed + 11, 6.0, 0.7, 0.4, 0.5f), 0.0);
    add(start, engine(seed + 12, 32.5, 1.1, 0.25, 0.55f), 0.7);
    s.push_back({"start.wav", "startSound", start});

    std::vector<float> boom = burst(seed + 13, 1.6, 300, 0.005, 2.2, 0.9f);
    add(boom, burst(seed + 14, 0.4, 4000, 0.001, 10.0, 0.5f), 0.0);
    s.push_back({"explos.wav", "explosSound", boom});
    s.push_back({"stones.wav", "stonesSound", rattle(seed + 15, 1.0, 180, 3500, 0.35f)});
    s.push_back({"water.wav", "waterSound", burst(seed + 16, 0.9, 1500, 0.12, 2.5, 0.5f)});
    // The start light's alarm: two short beeps.
    std::vector<float> alarm = silence(0.5);
    for (size_t i = 0; i < alarm.size(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const bool on = t < 0.18 || (t > 0.26 && t < 0.44);
        alarm[i] = on ? static_cast<float>(0.5 * std::tanh(4.0 * std::sin(2 * kPi * 880.0 * t))) : 0.0f;
    }
    s.push_back({"alarm.wav", "alarmSound", alarm});
    // The start gantry's diesel generator: a slow two-cylinder beat, looped.
    s.push_back({"generator.wav", "generatorSound", engine(seed + 17, 25.0, 2.0, 0.35, 0.6f)});
    // Looped by the places' sound nodes: the gorge's river rushing over stones, and the night
    // harbour's water slapping the quay in a slow swell (whole swells fit the loop, so it joins
    // without a jump).
    std::vector<float> river = burst(seed + 20, 2.0, 1800, 1e-4, 0.0, 0.3f);
    add(river, burst(seed + 21, 2.0, 300, 1e-4, 0.0, 0.3f), 0.0);
    s.push_back({"river.wav", "riverSound", river});
    std::vector<float> harbour = burst(seed + 22, 4.0, 500, 1e-4, 0.0, 0.5f);
    for (size_t i = 0; i < harbour.size(); ++i)
        harbour[i] *= static_cast<float>(0.55 + 0.45 * std::sin(2 * kPi * 0.5 * static_cast<double>(i) / kSampleRate));
    s.push_back({"harbour.wav", "harbourSound", harbour});
    // The workshop's lift after a repair or a purchase: a hydraulic hiss over a low hum.
    std::vector<float> lift = burst(seed + 18, 0.7, 2000, 0.08, 3.0, 0.4f);
    add(lift, thump(90, 0.7, 3.0), 0.0, 0.4f);
    s.push_back({"lift.wav", "liftSound", lift});
    // The congratulations' fanfare and the ending's closing chord: rising and falling horn notes.
    std::vector<float> fanfare = silence(1.6);
    for (int n = 0; n < 4; ++n) add(fanfare, horn(0.35), 0.3 * n, 0.6f);
    s.push_back({"fanfare.wav", "fanfareSound", fanfare});
    std::vector<float> gameover = silence(2.5);
    add(gameover, horn(2.0), 0.0, 0.5f);
    add(gameover, thump(110, 2.4, 1.5), 0.0, 0.5f);
    s.push_back({"gameover.wav", "gameoverSound", gameover});
    // Fireworks: a crackling burst and a dull bang.
    s.push_back({"firewrk1.wav", "firewrk1Sound", rattle(seed + 19, 0.8, 120, 5000, 0.6f)});
    std::vector<float> bang = burst(seed + 20, 0.9, 500, 0.002, 5.0, 0.8f);
    s.push_back({"firewrk2.wav", "firewrk2Sound", bang});
    // Thunder: a sharp crack rolling off into a long low rumble.
    std::vector<float> thunder = burst(seed + 21, 3.0, 180, 0.02, 1.2, 0.9f);
    add(thunder, burst(seed + 22, 0.3, 3000, 0.001, 12.0, 0.6f), 0.0);
    add(thunder, thump(45, 2.5, 1.5), 0.05, 0.5f);
    s.push_back({"thunder.wav", "thunderSound", thunder});
    // The wipers: a rubber blade's soft swish over the glass and a click at its turn.
    std::vector<float> wipers = burst(seed + 23, 0.45, 1800, 0.1, 6.0, 0.3f);
    add(wipers, thump(220, 0.05, 60.0), 0.4, 0.3f);
    s.push_back({"wipers.wav", "wipersSound", wipers});
    for (NamedSound& sound : s) limit(sound.samples);
    return s;
}

}  // namespace worldgen

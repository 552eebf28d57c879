// Shared set-up of the sound tests: the library on the headless device, test waves, the end
// callback's record, and reading 16-bit stereo buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/backend.h"
#include "platform/clock.h"
#include "sound/soundlib.h"
#include "sound/soundlib_state.h"

namespace sound_test {

// A wave of n samples, each the function of its index.
template <typename F>
std::vector<uint8_t> wave(size_t n, F f) {
    std::vector<uint8_t> w(n);
    for (size_t i = 0; i < n; ++i) w[i] = uint8_t(f(i));
    return w;
}
inline std::vector<uint8_t> constant(size_t n, int value) {
    return wave(n, [&](size_t) { return value; });
}

// The left (side 0) or right (side 1) words of a 16-bit stereo buffer.
inline std::vector<int16_t> side(const uint8_t* data, uint32_t bytes, int which) {
    std::vector<int16_t> out;
    for (uint32_t i = 2 * uint32_t(which); i + 1 < bytes; i += 4) out.push_back(int16_t(uint16_t(data[i] | data[i + 1] << 8)));
    return out;
}

// The smallest period of a sequence (over its first half), or 0.
inline size_t period(const std::vector<int16_t>& s) {
    for (size_t p = 1; p < s.size() / 2; ++p) {
        bool same = true;
        for (size_t i = 0; i + p < s.size() && same; ++i) same = s[i] == s[i + p];
        if (same) return p;
    }
    return 0;
}

// The next buffer the mixer makes from the channels playing now.
inline std::vector<uint8_t> mix_next(uint32_t bytes = 4096) {
    std::vector<uint8_t> out(bytes);
    SoundLock guard;
    out.resize(soundlib_mix(out.data(), bytes));
    return out;
}

// Moves the virtual clock on, as the headless frame loop does, tick by tick.
inline void tick(int ticks = 1) {
    for (int i = 0; i < ticks; ++i) platform::advance_virtual_clock(platform::virtual_tick_ms);
}

// The library opened on the headless device with a quality (0: 16-bit stereo, 2: 8-bit stereo,
// 1: 8-bit mono) and a slot table; closed again after each test.
class SoundLibTest : public ::testing::Test {
protected:
    void open(int quality, int slots = 16) {
        platform::set_backend(platform::Backend::headless);
        soundlib_set_volume(240);  // the master byte a program starts with
        ASSERT_EQ(soundlib_select_backend(quality), 0);
        ASSERT_EQ(soundlib_init(10, &SoundLibTest::ended), 0);
        ASSERT_EQ(soundlib_alloc_slots(slots), 1);
    }
    void TearDown() override {
        soundlib_close_device();
        SoundLock guard;
        endedHandles().clear();
    }
    static void ended(int32_t handle) { endedHandles().push_back(handle); }
    static std::vector<int32_t>& endedHandles() {
        static std::vector<int32_t> handles;  // written on the sound thread under the sound lock
        return handles;
    }
    static std::vector<int32_t> ended_so_far() {
        SoundLock guard;
        return endedHandles();
    }
};

}  // namespace sound_test

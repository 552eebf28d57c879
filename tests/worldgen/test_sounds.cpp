// The synthesised race sounds: audible, hardly clipped, and the engine loops seamless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tools/worldgen/media/sounds.h"
#include "tools/worldgen/media/wave_file.h"
#include "tools/worldgen/worldgen.h"

TEST(Sounds, AudibleUnclippedAndLoopsSeamless) {
    const auto sounds = worldgen::synthesise_race_sounds(worldgen::kDefaultSeed);
    ASSERT_EQ(sounds.size(), 26u);
    for (const auto& s : sounds) {
        SCOPED_TRACE(s.file);
        ASSERT_GT(s.samples.size(), static_cast<size_t>(worldgen::kSampleRate / 10));
        double energy = 0;
        size_t clipped = 0;
        for (float v : s.samples) {
            energy += v * v;
            if (std::fabs(v) >= 1.0f) ++clipped;
        }
        EXPECT_GT(std::sqrt(energy / s.samples.size()), 0.03) << "audible";
        EXPECT_LT(clipped, s.samples.size() / 100) << "hardly clipped";
    }
    // Sounds played in a loop join without a click: the step from their last sample back to the
    // first is no larger than the steps within them.
    for (const auto& s : sounds) {
        if (s.file != "idle.wav" && s.file != "full.wav" && s.file != "extcar.wav" && s.file != "horn.wav" &&
            s.file != "generator.wav" && s.file != "river.wav" && s.file != "harbour.wav")
            continue;
        float largest = 0;
        for (size_t i = 1; i < s.samples.size(); ++i) largest = std::max(largest, std::fabs(s.samples[i] - s.samples[i - 1]));
        EXPECT_LE(std::fabs(s.samples.front() - s.samples.back()), largest) << s.file;
    }
}

TEST(Sounds, WaveFileHeaderAndEightBitData) {
    const std::vector<uint8_t> w = worldgen::wave_file({0.0f, 1.0f, -1.0f});
    ASSERT_EQ(w.size(), 44u + 4u);  // three samples padded to an even length
    EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(w.begin() + 8, w.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(w[34], 8);   // bits per sample
    EXPECT_EQ(w[22], 1);   // mono
    EXPECT_EQ(w[24] | (w[25] << 8), worldgen::kSampleRate);
    EXPECT_EQ(w[44], 128);
    EXPECT_EQ(w[45], 255);
    EXPECT_EQ(w[46], 1);
}

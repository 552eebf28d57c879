// The software mixer: one 4096-byte buffer of 16-bit stereo mixed from 16 and from 32 looping
// channels at mixed rates (ten of them, the highest priorities, are heard). The counter
// "cpu_per_output_second" is the mixing time of one second of the device's 22050 Hz stereo output.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/backend.h"
#include "sound/soundlib.h"
#include "sound/soundlib_state.h"

namespace {

void BM_MixBuffer(benchmark::State& state) {
    const int channels = int(state.range(0));
    platform::set_backend(platform::Backend::headless);
    soundlib_select_backend(0);
    soundlib_init(10, nullptr);
    soundlib_alloc_slots(channels);
    // Waves of different lengths, so that the loops wrap at different places.
    std::vector<std::vector<uint8_t>> waves;
    uint32_t seed = 12345;
    for (int i = 0; i < channels; ++i) {
        std::vector<uint8_t> w(size_t(3000 + 977 * i));
        for (uint8_t& b : w) b = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
        waves.push_back(std::move(w));
    }
    for (int i = 0; i < channels; ++i) {
        soundlib_set_slot(i, waves[size_t(i)].data(), uint32_t(waves[size_t(i)].size()));
        soundlib_play(i, i, uint8_t(60 + 6 * i), uint8_t(250 - 6 * i), uint16_t(i % 12), 1);
        soundlib_set_rate(i, 700 + 100 * (i % 8));  // 0.7 to 1.4, the engines' range
    }
    std::vector<uint8_t> out(4096);
    for (auto _ : state) {
        SoundLock guard;
        benchmark::DoNotOptimize(soundlib_mix(out.data(), 4096));
        benchmark::ClobberMemory();
    }
    // 1024 library frames a buffer, each two frames of the device's output.
    const double outputFrames = 2048.0;
    state.SetItemsProcessed(int64_t(state.iterations() * outputFrames));
    state.counters["cpu_per_output_second"] = benchmark::Counter(
        double(state.iterations()) * outputFrames / 22050.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    soundlib_close_device();
}

}  // namespace

BENCHMARK(BM_MixBuffer)->Arg(16)->Arg(32);

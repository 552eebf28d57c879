// The software mixer on known waves: levels, sides, rates, loops, one-shots, priorities, the
// 8-bit conversion, and slots freed or released while they play.
#include <functional>
#include <numeric>

#include "sound/mix_routines.h"
#include "sound_fixture.h"

using namespace sound_test;

namespace {

// Feeds the mixer waves whose output can be worked out by hand and checks what comes out. A
// playing test opens the library at some quality, puts a wave in a slot, plays the slot under a
// handle it picks, and reads the next buffer with mix_next(). The handle then names the channel in
// later calls and comes back through the callback when the channel ends. The conversion test calls
// the mix routines directly and opens nothing.
class Mixer : public SoundLibTest {};

}  // namespace

TEST_F(Mixer, KnownWavesMixedWithLevelsRatesAndLoops) {
    // Samples are unsigned bytes with silence at 128, so 200 counts as 200 - 128 = 72. At level
    // 255 the mixed word is 72 * 255 = 18360, which still fits 16 bits.
    const std::vector<uint8_t> flat = constant(64, 200);                         // every sample +72
    const std::vector<uint8_t> saw = wave(10, [](size_t i) { return 128 + 10 * i; });  // period 10
    const std::vector<uint8_t> loop100 = wave(100, [](size_t i) { return 128 + (i % 100) - 50; });
    struct Case {
        const char* what;
        int quality;
        const std::vector<uint8_t>* sample;
        uint8_t level1, level2;
        int32_t rate;
        std::function<void(const std::vector<uint8_t>& out)> check;
    };
    // The words are captured by value because the check runs long after both() has returned.
    auto both = [](int16_t l, int16_t r) {
        return [l, r](const std::vector<uint8_t>& out) {
            ASSERT_EQ(out.size(), 4096u);
            for (int16_t w : side(out.data(), 4096, 0)) ASSERT_EQ(w, l);
            for (int16_t w : side(out.data(), 4096, 1)) ASSERT_EQ(w, r);
        };
    };
    // At rate 2000 the saw is read at samples 0, 2, 4, 6, 8 and then starts over, hence a period
    // of 5; at rate 500 each sample serves twice, hence 20.
    auto left_period = [](size_t p) {
        return [p](const std::vector<uint8_t>& out) { EXPECT_EQ(period(side(out.data(), uint32_t(out.size()), 0)), p); };
    };
    const Case cases[] = {
        {"level 255", 0, &flat, 255, 255, 1000, both(72 * 255, 72 * 255)},
        {"level 127", 0, &flat, 127, 127, 1000, both(72 * 127, 72 * 127)},
        {"level 0", 0, &flat, 0, 0, 1000, both(0, 0)},
        {"level A alone sounds left only", 0, &flat, 255, 0, 1000, both(72 * 255, 0)},
        {"rate 1000 keeps the period", 0, &saw, 1, 1, 1000, left_period(10)},
        {"rate 500 doubles it", 0, &saw, 1, 1, 500, left_period(20)},
        {"rate 2000 halves it", 0, &saw, 1, 1, 2000, left_period(5)},
        {"a 100-byte loop fills a 4096-byte mono buffer", 1, &loop100, 255, 255, 1000,
         [](const std::vector<uint8_t>& out) {
             // 4096 is 40 * 100 + 96, so the loop has to wrap 40 times within a single mix.
             ASSERT_EQ(out.size(), 4096u);
             // The 8-bit error feedback may move a byte by one.
             for (size_t i = 100; i < out.size(); ++i) ASSERT_NEAR(out[i], out[i - 100], 1) << i;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.quality);
        ASSERT_EQ(soundlib_set_slot(0, c.sample->data(), uint32_t(c.sample->size())), 1);
        ASSERT_EQ(soundlib_play(0, 3, c.level1, c.level2, 5, 1), 1);
        // The rate belongs to a playing channel, so it is set after the play and before the buffer
        // that is checked.
        soundlib_set_rate(3, c.rate);
        c.check(mix_next());
        // Closes the library so that the next case can open it at its own quality. The framework
        // calls TearDown once more after the last case. A failed ASSERT inside check() leaves only
        // the lambda, so this still runs.
        TearDown();
    }
}

TEST_F(Mixer, RateIsReadBackAndCappedAt100000Hz) {
    open(0);
    const std::vector<uint8_t> flat = constant(64, 130);
    soundlib_set_slot(0, flat.data(), 64);
    ASSERT_EQ(soundlib_play(0, 1, 100, 100, 1, 1), 1);
    EXPECT_EQ(soundlib_get_rate(1), 1000);
    soundlib_set_rate(1, 2000);
    EXPECT_EQ(soundlib_get_rate(1), 2000);
    // 20000 would mean 220500 Hz; the cap brings it to 100000 Hz, which reads back as 9070. The -5
    // below is raised to 100 Hz in the same way and reads back as 9.
    soundlib_set_rate(1, 20000);
    EXPECT_EQ(soundlib_get_rate(1), 100000 * 1000 / 11025);
    soundlib_set_rate(1, -5);
    EXPECT_EQ(soundlib_get_rate(1), 100 * 1000 / 11025);
    // An unknown handle looks like normal speed here, unlike sound_get_rate(), which answers 0 for
    // a voice that is not playing.
    EXPECT_EQ(soundlib_get_rate(9), 1000) << "no such channel";
}

TEST_F(Mixer, ShortOneShotSetsTheBufferLengthAndIsReapedThroughTheCallback) {
    open(1);
    const std::vector<uint8_t> shot = constant(300, 160);
    soundlib_set_slot(2, shot.data(), 300);
    // The play itself already mixes: the first buffer holds all 300 samples, one byte each in this
    // quality.
    ASSERT_EQ(soundlib_play(2, 7, 255, 255, 1, 0), 1);
    SoundLock guard;
    EXPECT_EQ(soundlib().ring[0].length, 300u) << "the sample's length times the block align";
    EXPECT_EQ(endedHandles(), std::vector<int32_t>{7}) << "reaped by the next mix";
    EXPECT_EQ(soundlib().head, nullptr);
    // The channel is gone but its buffer is still queued, so the library is stopping and not yet
    // idle.
    EXPECT_EQ(soundlib().queued, 1);
    EXPECT_EQ(soundlib_state(), soundlib_stopping);
}

TEST_F(Mixer, TheTenHighestPrioritiesAreMixedAndTiesKeepTheEarlier) {
    // Slots up to number 40 are used below, more than the 16 of the default table.
    open(0, 48);
    // Channel p plays a constant p above silence with level 1, so a mixed word is the sum of the
    // priorities it holds.
    std::vector<std::vector<uint8_t>> waves;
    for (int p = 0; p <= 40; ++p) waves.push_back(constant(32, 128 + p));
    for (int p = 1; p <= 40; ++p) soundlib_set_slot(p, waves[size_t(p)].data(), 32);
    // Played from the highest priority down, eleven channels for ten places. The sum of 1 to 11 is
    // 66, so 65 shows that exactly the channel with priority 1 is missing.
    for (int p = 11; p >= 1; --p) ASSERT_EQ(soundlib_play(p, p, 1, 1, uint16_t(p), 1), 1);
    EXPECT_EQ(side(mix_next().data(), 4096, 0)[0], 65) << "2 + ... + 11: priority 1 is not heard";
    soundlib_stop(5);
    EXPECT_EQ(side(mix_next().data(), 4096, 0)[0], 66 - 5) << "priority 1 is heard once another ends";

    // Nine of priority 10, then two of priority 5 with the table full: the earlier one stays.
    soundlib_stop(-1);
    // Slot 1 adds 1 per channel, so these nine give 9 and leave one place. The two contenders add
    // 20 and 40, so the sum tells which of them got it: 29 or 49.
    for (int h = 0; h < 9; ++h) ASSERT_EQ(soundlib_play(1, 100 + h, 1, 1, 10, 1), 1);
    ASSERT_EQ(soundlib_play(20, 200, 1, 1, 5, 1), 1);
    ASSERT_EQ(soundlib_play(40, 201, 1, 1, 5, 1), 1);
    EXPECT_EQ(side(mix_next().data(), 4096, 0)[0], 9 + 20);
    // A priority raised later is mixed even though the list is not re-sorted.
    soundlib_set_levels(201, 1, 1, 11);
    EXPECT_EQ(side(mix_next().data(), 4096, 0)[0], 9 + 40) << "it takes the lowest one's place";
}

TEST_F(Mixer, EightBitConversionCentresZeroAndNeverWrapsAPeak) {
    const MixRoutines& mono = mix_routines(3);
    const int16_t zeros[4] = {0, 0, 0, 0};
    uint8_t out[4];
    mono.convert(out, zeros, 4, nullptr);
    for (uint8_t b : out) EXPECT_EQ(b, 128);
    // The first peak leaves an error that would carry the second past 16 bits.
    const int16_t high[2] = {32767, 32767}, low[2] = {-32768, -32768};
    // Both peaks go through in one call, because the error carries from one sample to the next
    // within it.
    mono.convert(out, high, 2, nullptr);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 255);
    mono.convert(out, low, 2, nullptr);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 1);
    // 8-bit stereo keeps one error per side from call to call.
    int32_t errors[2] = {0, 0};
    const int16_t pair[2] = {100, -100};
    mix_routines(2).convert(out, pair, 1, errors);
    // The error kept is the low byte less 128. For 100 that is 100 - 128 = -28; the low byte of
    // -100 is 256 - 100 = 156, which leaves 28.
    EXPECT_EQ(errors[0], 100 - 128);
    EXPECT_EQ(errors[1], 156 - 128);
}

TEST_F(Mixer, EmptySlotsAreRefused) {
    open(0);
    const uint8_t byte = 140;
    EXPECT_EQ(soundlib_set_slot(0, &byte, 0), 0) << "a looping empty sample would never end a mix";
    EXPECT_EQ(soundlib_play(0, 1, 255, 255, 1, 1), 0);
    EXPECT_EQ(soundlib_set_slot(16, &byte, 1), 0) << "past the table";
    EXPECT_EQ(soundlib_set_slot(-1, &byte, 1), 0);
    EXPECT_EQ(soundlib_play(16, 1, 255, 255, 1, 1), 0);
    soundlib_set_slot(1, &byte, 1);
    EXPECT_EQ(soundlib_play(1, -1, 255, 255, 1, 1), 0) << "handle -1";
    ASSERT_EQ(soundlib_play(1, 2, 255, 255, 1, 1), 1);
    // One handle names one channel, so it can be used again only after that channel has stopped or
    // been reaped.
    EXPECT_EQ(soundlib_play(1, 2, 255, 255, 1, 1), 0) << "the handle's channel is still busy";
}

TEST_F(Mixer, AFreedSlotStopsItsChannelsAndANewSampleInItPlays) {
    open(0);
    const std::vector<uint8_t> first = constant(50, 138), second = constant(50, 118);
    soundlib_set_slot(0, first.data(), 50);
    ASSERT_EQ(soundlib_play(0, 4, 1, 1, 1, 1), 1);
    ASSERT_EQ(soundlib_play(0, 5, 1, 1, 1, 1), 1);
    // Each channel adds 138 - 128 = 10. The second wave lies as far below silence, so the -10 at
    // the end can only come from the new data.
    EXPECT_EQ(side(mix_next().data(), 4096, 0)[0], 20);
    // Loops never end by themselves, so freeing has to stop them, or they would go on reading data
    // the owner is about to drop.
    soundlib_free_slot(0);
    EXPECT_EQ(ended_so_far(), (std::vector<int32_t>{4, 5})) << "their owners hear of it";
    EXPECT_TRUE(mix_next().empty()) << "nothing plays the freed data";
    EXPECT_EQ(soundlib_play(0, 6, 1, 1, 1, 1), 0) << "an empty slot";
    soundlib_set_slot(0, second.data(), 50);
    ASSERT_EQ(soundlib_play(0, 6, 1, 1, 1, 1), 1);
    EXPECT_EQ(side(mix_next().data(), 4096, 0)[0], -10);
}

TEST_F(Mixer, ReleasingTheSlotsMidPlayEndsEveryChannelThroughTheCallback) {
    open(0);
    const std::vector<uint8_t> w = constant(80, 150);
    soundlib_set_slot(3, w.data(), 80);
    for (int32_t h : {0, 1, 2}) ASSERT_EQ(soundlib_play(3, h, 255, 255, 1, 1), 1);
    ASSERT_EQ(soundlib_state(), soundlib_playing);
    soundlib_release_slots();
    // Idle at once, with no stopping stage in between as when a one-shot runs out.
    EXPECT_EQ(soundlib_state(), soundlib_idle);
    EXPECT_EQ(ended_so_far(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(soundlib_slot_count(), 0);
    EXPECT_EQ(soundlib_alloc_slots(4), 1) << "a new table after the release";
}

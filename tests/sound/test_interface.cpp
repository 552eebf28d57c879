// The engine's sound interface: levels, continuous sounds that stop when nobody plays them,
// one-shots, the 32 voice entries, the master level, rates, and sound switched off.
#include <cmath>
#include <memory>

#include "scene/sound_sample.h"
#include "sound/sound_interface.h"
#include "sound_fixture.h"

using namespace sound_test;

namespace {

// Drives the sound interface on the headless device and reads each outcome from both ends: the
// voice's own fields and the library's channel list behind soundlib(). SetUp opens the device
// before it starts sound; add() then puts a wave in the sample table and voice() makes a voice
// that names it by index. The fixture's two vectors own samples and voices, so the raw pointers
// handed out stay good until TearDown has shut sound down. Whoever walks the channel list holds a
// SoundLock meanwhile.
class Interface : public ::testing::Test {
protected:
    void SetUp() override {
        platform::set_backend(platform::Backend::headless);
        soundlib_set_volume(240);  // the master byte a program starts with
        ASSERT_EQ(sound_open_device(), nullptr);
        ASSERT_EQ(sound_start(), nullptr);
    }
    // Some tests have already shut sound down themselves, so sound_shutdown() has to bear a second
    // call here.
    void TearDown() override {
        sound_shutdown();
        sound_close_device();
    }
    // A loaded sample holding the wave, in the next entry of the table; its index.
    int add(const std::vector<uint8_t>& w) {
        auto s = std::make_unique<SoundSample>();
        std::copy(w.begin(), w.end(), s->allocate(uint32_t(w.size())));
        s->flags = SAMPLE_LOADED;
        const int index = sound_alloc_samples(1);
        EXPECT_EQ(sound_set_sample(s.get(), index), 1);
        // Moving the unique_ptr leaves the sample at the same address, so the pointer given to the
        // table stays good.
        samples.push_back(std::move(s));
        return index;
    }
    // A voice that outlives the test's own shut-down, as a module's sounds do.
    SoundVoice* voice(int sample, int loop = 1) {
        voices.push_back(std::make_unique<SoundVoice>());
        sound_voice_init(*voices.back(), "aSound", sample, loop);
        return voices.back().get();
    }
    // The library's channel of a voice, or null.
    static const TOutBWaveHdr* channel_of(const SoundVoice& v) {
        // A voice's channel number is the handle its library channel carries. The caller must hold
        // the SoundLock for as long as it uses the result.
        for (const TOutBWaveHdr* c = soundlib().head; c; c = c->next)
            if (c->handle == v.channel) return c;
        return nullptr;
    }
    std::vector<std::unique_ptr<SoundSample>> samples;
    std::vector<std::unique_ptr<SoundVoice>> voices;
};

}  // namespace

TEST_F(Interface, LevelsAreClampedAndCutToBytes) {
    SoundVoice* v = voice(add(constant(64, 140)));
    struct Case {
        float level;
        uint8_t byte;
    };
    // A level is clamped to 0..1, multiplied by 255 and cut, not rounded: 0.5 gives 127.5 and so
    // 127. NaN has to end as 0, since it passes an ordinary range comparison unnoticed.
    for (const Case& c : {Case{1.5f, 255}, Case{-0.2f, 0}, Case{0.5f, 127}, Case{NAN, 0}, Case{1.0f, 255}}) {
        sound_play(v, c.level, 1.0f - c.level, 3);
        SoundLock guard;
        const TOutBWaveHdr* ch = channel_of(*v);
        ASSERT_NE(ch, nullptr);
        EXPECT_EQ(ch->level1, c.byte) << c.level;
        EXPECT_EQ(ch->priority, 3);
    }
}

TEST_F(Interface, AContinuousSoundStopsAtTheFirstUpdateOfAFrameItWasNotPlayedIn) {
    SoundVoice* loop = voice(add(constant(64, 140)));
    // Long enough not to run out within the two updates, so only the rule for continuous sounds
    // could stop it.
    SoundVoice* shot = voice(add(constant(30000, 140)), 0);
    sound_play(loop, 1, 1, 0);  // frame k
    sound_play_once(shot, 1, 1);
    sound_update();                   // end of frame k
    EXPECT_EQ(loop->active, 1);
    sound_update();                   // end of frame k + 1: not played in it
    EXPECT_EQ(loop->active, 0);
    EXPECT_EQ(loop->channel, -1);
    EXPECT_EQ(shot->active, 1) << "a one-shot runs until it ends";
    SoundLock guard;
    EXPECT_EQ(channel_of(*loop), nullptr);
}

TEST_F(Interface, PlayingOnceAgainRestartsFromTheBeginningOnAFreshEntry) {
    // The blocker holds entry 0, which pushes v to entry 1. Once the blocker stops, a restart that
    // takes an entry anew lands on 0, while one that kept its old entry would still show 1.
    SoundVoice* blocker = voice(add(constant(64, 140)));
    SoundVoice* v = voice(add(constant(60000, 140)), 0);
    sound_play(blocker, 1, 1, 0);
    sound_play_once(v, 1, 1);
    EXPECT_EQ(v->channel, 1);
    // The position must have moved off the start, or the comparison at the end could not hold.
    tick(20);
    uint64_t before;
    {
        SoundLock guard;
        before = channel_of(*v)->position;
    }
    sound_voice_stop(blocker);
    sound_play_once(v, 1, 1);
    EXPECT_EQ(v->channel, 0) << "the entry taken anew";
    EXPECT_EQ(v->oneShot, 1);
    SoundLock guard;
    ASSERT_NE(channel_of(*v), nullptr);
    EXPECT_LT(channel_of(*v)->position, before);
}

TEST_F(Interface, AThirtyThirdVoiceIsSilent) {
    const int sample = add(constant(64, 140));
    // The priority rises with i, so the voice left out is the one with the highest: a full table
    // refuses a newcomer and does not take an entry from a lesser sound.
    for (int i = 0; i < 33; ++i) sound_play(voice(sample), 1, 1, i);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(voices[size_t(i)]->channel, i);
    EXPECT_EQ(voices[32]->active, 0);
    EXPECT_EQ(voices[32]->channel, -1);
}

TEST_F(Interface, MasterLevelSendsAByteAndReturnsThePreviousLevel) {
    // SetUp left the byte at 240. Setting 0.5 stores 127, so the next call returns 127/255 and not
    // the 0.5 that was asked for.
    EXPECT_FLOAT_EQ(sound_set_master_level(0.5f), 240.0f / 255.0f);
    EXPECT_EQ(soundlib_get_volume(), 127);
    EXPECT_FLOAT_EQ(sound_set_master_level(2.0f), 127.0f / 255.0f);
    EXPECT_EQ(soundlib_get_volume(), 255);
}

TEST_F(Interface, RatesOfIdleAndPlayingVoicesAndUnsafeFactors) {
    SoundVoice* v = voice(add(constant(64, 140)));
    EXPECT_EQ(sound_get_rate(v), 0.0f) << "not playing: 0, not 1";
    // A rate set on an idle voice is not remembered either: the play below starts at 1.0.
    sound_set_rate(v, 2.0f);  // nothing to change
    sound_play(v, 1, 1, 0);
    EXPECT_FLOAT_EQ(sound_get_rate(v), 1.0f);
    struct Case {
        float factor;
        float rate;
    };
    // The library keeps rates as whole thousandths of 11025 Hz, so the limits go through integer
    // division: 100 Hz gives 9, read back as 0.009, and 100000 Hz gives 9070, read back as 9.07.
    const float slowest = float(100 * 1000 / 11025) / 1000, fastest = float(100000 * 1000 / 11025) / 1000;
    for (const Case& c : {Case{2.0f, 2.0f}, Case{NAN, slowest}, Case{-3.0f, slowest}, Case{1e30f, fastest},
                          Case{INFINITY, fastest}, Case{0.8f, 0.8f}}) {
        sound_set_rate(v, c.factor);
        EXPECT_NEAR(sound_get_rate(v), c.rate, 0.001f) << c.factor;
    }
}

TEST_F(Interface, AnEngineLoopFollowsItsRateAsTheRevsRise) {
    // One cycle of a wave every 50 samples, played the way the truck plays its engine.
    SoundVoice* engine = voice(add(wave(50, [](size_t i) { return i < 25 ? 168 : 88; })));
    sound_play(engine, 1, 1, 0);
    for (float rate : {0.8f, 1.0f, 1.4f, 2.0f}) {
        sound_set_rate(engine, rate);
        const std::vector<int16_t> left = side(mix_next().data(), 4096, 0);
        int rises = 0;
        // The wave jumps between 40 above and 40 below silence and never rests on it, so each
        // cycle gives one rise. At rate 2.0 the 1024 frames hold 1024 * 2 / 50, about 41 cycles;
        // the tolerance covers those cut off at the buffer's ends.
        for (size_t i = 1; i < left.size(); ++i) rises += left[i - 1] < 0 && left[i] > 0;
        EXPECT_NEAR(rises, left.size() * rate / 50, 1.5) << rate;
    }
}

TEST_F(Interface, APlayTheLibraryRefusesGivesItsEntryBack) {
    // An empty sample: the library will not make a slot of it.
    samples.push_back(std::make_unique<SoundSample>());
    SoundSample& empty = *samples.back();
    empty.allocate(0);
    // Marked as loaded, so that its emptiness is the only thing wrong with it.
    empty.flags = SAMPLE_LOADED;
    const int index = sound_alloc_samples(1);
    sound_set_sample(&empty, index);
    SoundVoice* v = voice(index);
    sound_play(v, 1, 1, 0);
    EXPECT_EQ(v->active, 0);
    EXPECT_EQ(v->channel, -1);
    // Entries are handed out lowest first, so a leaked entry would make this 1.
    EXPECT_EQ(sound_voice_alloc(*voice(index)), 0) << "the entry is free again";
    // A sample number outside the table plays nothing.
    SoundVoice* stray = voice(999);
    sound_play(stray, 1, 1, 0);
    sound_play_once(stray, 1, 1);
    EXPECT_EQ(stray->active, 0);
}

TEST_F(Interface, ShutdownLeavesNoVoiceOnAStaleChannel) {
    SoundVoice* v = voice(add(constant(64, 140)));
    sound_play(v, 1, 1, 0);
    ASSERT_EQ(v->active, 1);
    // Both links have to be cut: a voice that kept its channel number could later act on another
    // sound's channel, and a sample that kept its slot would name one in a table that is gone.
    sound_shutdown();
    EXPECT_EQ(v->active, 0);
    EXPECT_EQ(v->channel, -1);
    EXPECT_EQ(samples[0]->slot, -1);
    EXPECT_EQ(sound_is_started(), 0);
}

TEST_F(Interface, WithSoundOffEveryCallReturns) {
    SoundVoice* v = voice(add(constant(64, 140)));
    sound_shutdown();
    sound_play(v, 1, 1, 0);
    sound_play_once(v, 1, 1);
    sound_set_rate(v, 2);
    sound_voice_stop(v);
    sound_stop_all();
    sound_update();
    EXPECT_EQ(v->active, 0);
    EXPECT_EQ(sound_get_rate(v), 0.0f);
    // With sound off the two allocators answer -1, because 0 is a valid entry, while
    // sound_set_sample() answers 0 for refused.
    EXPECT_EQ(sound_voice_alloc(*v), -1);
    EXPECT_EQ(sound_alloc_samples(3), -1);
    SoundSample s;
    EXPECT_EQ(sound_set_sample(&s, 0), 0);
    sound_sample_free(s);
    sound_shutdown();
}

// The library's device on the headless output: choosing it, its playback states 1 to 5 as the
// buffers come back tick by tick, the sound thread, and the volume.
#include "sound_fixture.h"

using namespace sound_test;

namespace {

// Reads of the library's state go through the sound lock, because the sound thread works on the
// same fields while a test runs.
class Device : public SoundLibTest {
protected:
    static int queued() {
        SoundLock guard;
        return soundlib().queued;
    }
    static int next() {
        SoundLock guard;
        return soundlib().next;
    }
    // Ticks until the state is reached; false after a virtual second.
    static bool tick_until(int state) {
        // At most 50 ticks, so a state that never comes fails the test instead of hanging it; the
        // check after the loop still counts a state reached by the last tick.
        for (int i = 0; i < 50; ++i) {
            if (soundlib_state() == state) return true;
            tick();
        }
        return soundlib_state() == state;
    }
};

}  // namespace

TEST_F(Device, ChoosingTheOutputProbesOnceAndQualitySetsTheFormat) {
    platform::set_backend(platform::Backend::headless);
    EXPECT_EQ(soundlib_select_backend(-1), 0) << "the software output with every format";
    EXPECT_EQ(soundlib_block_align(), 4);
    EXPECT_EQ(soundlib_select_backend(1), 0) << "probed already: the first answer stays";
    EXPECT_EQ(soundlib_block_align(), 4);
    soundlib_close_device();  // never opened: only the status goes back to "not probed"
    struct Case {
        int quality;
        int blockAlign;
        uint32_t mixLength;
    };
    // Each pass must close the device, since a probed library keeps its first answer and would
    // ignore the next quality. Quality 7 gets the same format as 0.
    for (const Case& c : {Case{1, 1, 4096}, Case{2, 2, 4096}, Case{0, 4, 2048}, Case{7, 4, 2048}}) {
        EXPECT_EQ(soundlib_select_backend(c.quality), 0);
        EXPECT_EQ(soundlib_block_align(), c.blockAlign) << c.quality;
        EXPECT_EQ(soundlib().mixLength, c.mixLength) << c.quality;
        soundlib_close_device();
    }
    // The last pass of the loop closed the device, so there is no chosen output to start.
    EXPECT_EQ(soundlib_start_output(), -1) << "not probed";
}

TEST_F(Device, StatesOneToFiveAsTheBuffersComeBack) {
    open(0);
    EXPECT_EQ(soundlib_state(), soundlib_idle);
    EXPECT_EQ(soundlib_start_output(), 0) << "a second open changes nothing";
    const std::vector<uint8_t> loop = constant(500, 140);
    // The slot is given a bare pointer, so the wave is kept in a local that outlives the playing.
    soundlib_set_slot(0, loop.data(), 500);
    ASSERT_EQ(soundlib_play(0, 1, 255, 255, 1, 1), 1);
    EXPECT_EQ(soundlib_state(), soundlib_playing);
    EXPECT_EQ(queued(), 3);
    // A buffer of 1024 frames lasts about 93 ms: ticks hand buffers back and they are refilled.
    tick(20);
    EXPECT_EQ(soundlib_state(), soundlib_playing);
    EXPECT_EQ(queued(), 3);
    soundlib_stop(1);
    tick();
    ASSERT_TRUE(tick_until(soundlib_stopping)) << "a buffer came back with nothing to mix";
    ASSERT_TRUE(tick_until(soundlib_idle)) << "the last queued buffer came back";
    EXPECT_EQ(queued(), 0);
    // Played once, the 500 samples end inside the first buffer of 1024 frames, which leaves
    // nothing to mix for a second one.
    ASSERT_EQ(soundlib_play(0, 2, 255, 255, 1, 0), 1);
    EXPECT_EQ(soundlib_state(), soundlib_stopping) << "a short sample queues one buffer";
    ASSERT_EQ(soundlib_play(0, 3, 255, 255, 1, 1), 1);
    EXPECT_EQ(soundlib_state(), soundlib_playing) << "a channel started while stopping queues the ring again";
    soundlib_close_output();
    EXPECT_EQ(soundlib_state(), soundlib_closed) << "closing waits until every buffer came back";
    // Handle 1 is absent: a channel ended by soundlib_stop is not reported, while 2 ran out and 3
    // was still looping when the output closed.
    EXPECT_EQ(ended_so_far(), (std::vector<int32_t>{2, 3}));
    EXPECT_FALSE(platform::audio_is_open());
}

TEST_F(Device, AChannelStartedWhileStoppingIsMixedBehindTheBufferPlaying) {
    open(0);
    // Samples are unsigned bytes around 128, so 129 mixes as +1 and 138 as +10, each multiplied by
    // the channel volume of 255.
    const std::vector<uint8_t> before = constant(100, 129), after = constant(100, 138);
    soundlib_set_slot(0, before.data(), 100);
    soundlib_set_slot(1, after.data(), 100);
    ASSERT_EQ(soundlib_play(0, 1, 255, 255, 1, 1), 1);
    // ring[0] comes back and is refilled: ring[1], ring[2], ring[0] are queued.
    while (next() == 0) tick();
    soundlib_stop(1);
    // ring[1] comes back with nothing to mix: ring[2] plays, ring[0] is the last one queued.
    ASSERT_TRUE(tick_until(soundlib_stopping));
    // The lock is held to the end of the test so that no buffer comes back between the checks; the
    // fields are therefore read directly, not through queued() and next().
    SoundLock guard;
    ASSERT_EQ(soundlib().queued, 2);
    ASSERT_EQ(soundlib().next, 1);
    ASSERT_EQ(soundlib_play(1, 2, 255, 255, 1, 1), 1);
    const uint8_t* playing = soundlib().ring[2].data;
    const uint8_t* last = soundlib().ring[0].data;
    EXPECT_EQ(side(playing, 4096, 0)[0], 1 * 255) << "the buffer playing is left alone";
    // The new channel is added to what the buffer already held from the stopped one: 255 + 2550 =
    // 2805.
    EXPECT_EQ(side(last, 4096, 0)[0], 1 * 255 + 10 * 255) << "the last queued buffer carries the new channel";
    EXPECT_EQ(soundlib_state(), soundlib_playing);
}

TEST_F(Device, VolumeIsTheDevicesGainWhileOpenAndTheSavedOneComesBack) {
    platform::audio_set_volume(0xFFFFFFFFu);
    open(0);
    // open() sets the master byte to 240 before the device is opened, yet the saved value is 255:
    // until then the device's own gain is untouched.
    EXPECT_EQ(soundlib().savedVolume, 255);
    EXPECT_EQ(soundlib_get_volume(), 240) << "the master volume at start";
    soundlib_set_volume(127);
    // The gain packs two 16-bit halves, and the master byte is the high byte of both: 127 gives
    // 0x7F007F00.
    EXPECT_EQ(platform::audio_get_volume(), 127u * 256 * 0x10001u);
    EXPECT_EQ(soundlib_get_volume(), 127);
    soundlib_done();
    // Only a byte was saved, so the 0xFFFF set at the start comes back as 0xFF00.
    EXPECT_EQ(platform::audio_get_volume() & 0xFFFF, 255u * 256) << "written back";
    EXPECT_EQ(soundlib_get_volume(), 127) << "the stored master byte stays";
}

TEST_F(Device, StoppingAThreadThatNeverStartedDoesNothing) {
    // Both closing calls come without an open before them and must return without waiting for a
    // thread or a buffer.
    soundlib_close_device();
    soundlib_close_output();
    EXPECT_EQ(soundlib_state(), soundlib_closed);
    EXPECT_STREQ(soundlib_error_text(1), "\t\nSoundLib init error: Sound Driver not present.\n");
    EXPECT_STREQ(soundlib_error_text(99), "\t\nSoundLib init error: Unknown error\n");
}

// The truck model's sounds reach the sound library only for the followed truck and a real sound.
#include <vector>

#include "drive_env.h"
#include "scene/node_access.h"
#include "scene/sound_sample.h"

namespace {

// One call into either hook, kept in order so that the test can compare the whole sequence.
struct Played {
    SoundVoice* sound;
    float first, second;
    int mode;  // -1: once
};
std::vector<Played> played;

void record_play(SoundVoice* s, float a, float b, int mode) { played.push_back({s, a, b, mode}); }
void record_once(SoundVoice* s, float a, float b) { played.push_back({s, a, b, -1}); }

using CarSound = DriveEnv;

TEST_F(CarSound, OnlyTheFollowedTruckIsHeard)
{
    vrSoundPlay calls;
    calls.play = record_play;
    calls.play_once = record_once;
    set_sound_play(calls);
    SoundVoice sample;
    auto car = make_truck(1);

    // Clears the log first, so each check sees just the four calls made for its own combination of
    // truck and sound.
    auto play_all = [&](SoundVoice* s) {
        played.clear();
        car->play_sound(s);
        car->play_sound_at(s, 0.25f);
        car->play_sound_once(s);
        car->play_sound_once_at(s, 0.5f);
    };

    // Each condition is broken alone: first a real sound on a truck that isn't followed, then a
    // followed truck with a null sound.
    car->input.attached_to_viewer = 0;
    play_all(&sample);
    EXPECT_TRUE(played.empty());

    car->input.attached_to_viewer = 1;
    play_all(nullptr);
    EXPECT_TRUE(played.empty());

    play_all(&sample);
    ASSERT_EQ(played.size(), 4u);
    // The plain calls play at level 1 and the _at calls at the level given, the same in both
    // channels. Looping over expected is safe because the size was asserted first.
    const Played expected[] = {{&sample, 1, 1, 0}, {&sample, 0.25f, 0.25f, 0}, {&sample, 1, 1, -1},
                               {&sample, 0.5f, 0.5f, -1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(played[i].sound, expected[i].sound) << i;
        EXPECT_FLOAT_EQ(played[i].first, expected[i].first) << i;
        EXPECT_FLOAT_EQ(played[i].second, expected[i].second) << i;
        EXPECT_EQ(played[i].mode, expected[i].mode) << i;
    }
    // Puts empty hooks back, as the recorders would otherwise stay installed for later tests.
    set_sound_play(vrSoundPlay{});
}

}  // namespace

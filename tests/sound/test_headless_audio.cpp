// The game heard end to end: the truck driven from the front of the circuit's grid past the generator
// by its start under the headless device, whose recording holds the loop, louder on the near side,
// the same every run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "game_folder.h"

namespace fs = std::filesystem;

namespace {

class HeadlessAudio : public ::testing::Test {
protected:
    // One world per process: the test runner may run tests side by side.
    static void SetUpTestSuite() {
        world = std::make_unique<test_world::GameFolder>("headless_audio");
        // No rivals: the player's truck stands on the grid's front slot, by the generator.
        world->set_ini_keys({"aicar=0"});
    }
    static void TearDownTestSuite() { world.reset(); }

    // Drives off from the start slot with Up held for `frames` frames; the recording's bytes.
    static std::string fly(const std::string& name, int frames) {
        world->write("fly.txt", "10 key UP down\n");
        const fs::path out = *world / (name + ".wav");
        const int status = world->run(frames, test_world::GameFolder::Start::race, "fly.txt",
                                      "HAULWAY_AUDIO_OUT='" + out.string() + "'");
        EXPECT_EQ(status, 0) << name;
        EXPECT_FALSE(fs::exists(*world / "warn.log")) << "the headless device is always there";
        return world->read(name + ".wav");
    }

    static std::unique_ptr<test_world::GameFolder> world;
};

std::unique_ptr<test_world::GameFolder> HeadlessAudio::world;

uint32_t u32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// Root mean square of one side over a stretch of frames.
double rms(const std::string& b, size_t first, size_t count, int side) {
    double sum = 0;
    for (size_t f = first; f < first + count; ++f) {
        const size_t at = 44 + 4 * f + 2 * size_t(side);
        const int16_t v = int16_t(uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8));
        sum += double(v) * v;
    }
    return std::sqrt(sum / double(count));
}

}  // namespace

TEST_F(HeadlessAudio, TheGeneratorIsHeardLouderOnItsSideAndEveryRunRecordsTheSameBytes) {
    ASSERT_TRUE(fs::exists(*world / "truck.ini"));
    const std::string first = fly("first", 900);
    const std::string second = fly("second", 900);
    ASSERT_GT(first.size(), 44u);
    EXPECT_EQ(first, second) << "the same script, the same mix";

    // A 22050 Hz 16-bit stereo recording whose header states its length.
    EXPECT_EQ(first.substr(0, 4), "RIFF");
    EXPECT_EQ(u32(first, 24), 22050u);
    EXPECT_EQ(u32(first, 40), first.size() - 44);
    const size_t frames = (first.size() - 44) / 4;
    ASSERT_GT(frames, size_t(22050 * 4));

    // The generator stands right of the road: by the start the right side is far louder (heard from
    // the cab it lies ahead and to the right); flown past, it fades away and only the truck's own
    // engine is heard, alike on both sides.
    const double left = rms(first, 0, 22050, 0), right = rms(first, 0, 22050, 1);
    EXPECT_GT(right, 500.0) << "heard";
    EXPECT_GT(right, 2 * left) << "louder on the near side";
    const double endLeft = rms(first, frames - 22050, 22050, 0), endRight = rms(first, frames - 22050, 22050, 1);
    EXPECT_NEAR(endRight, endLeft, 0.02 * endLeft + 1.0) << "no side louder once far behind";
}

// Modules' samples as library slots: later modules take the next slots and keep the earlier ones,
// a module that goes stops its sounds and frees its slots, and the overlays' shared buffers.
#include <memory>

#include "scene/formats/data_file.h"
#include "scene/module.h"
#include "scene/sound_modules.h"
#include "scene/sound_sample.h"
#include "sound/sound_interface.h"
#include "sound_fixture.h"

using namespace sound_test;

namespace {

// Checks how modules share the library's slots. module() builds one in memory; attaching it gives
// its samples a run of consecutive slots from soundBase on and turns each voice's sample from the
// module's own number into the table's, and detaching undoes both. playing() hands back the
// address a voice's channel reads, so comparing addresses shows that a slot points at the sample's
// own block and holds no copy.
class Modules : public ::testing::Test {
protected:
    void SetUp() override {
        platform::set_backend(platform::Backend::headless);
        ASSERT_EQ(sound_open_device(), nullptr);
        ASSERT_EQ(sound_start(), nullptr);
        // A module that goes detaches itself, as in the game.
        vrSoundModules operations;
        // With this hook set, deleting a vrModule detaches it first, which the deletion test
        // relies on.
        operations.detach = sound_detach_module;
        set_sound_modules(operations);
    }
    void TearDown() override {
        sound_shutdown();
        sound_close_device();
        // The operations outlast the fixture, so they are cleared, or a module deleted in a later
        // test would still call into sound.
        set_sound_modules({});
    }
    // A module with `waves` loaded samples (sample i a constant of 130 + i) and a sound for each
    // of the given sample numbers.
    static std::unique_ptr<vrModule> module(int waves, std::vector<int> numbers) {
        auto m = std::make_unique<vrModule>();
        for (int i = 0; i < waves; ++i) {
            auto s = std::make_unique<SoundSample>();
            std::fill_n(s->allocate(40), 40, uint8_t(130 + i));
            s->flags = SAMPLE_LOADED;
            m->samples.push_back(std::move(s));
        }
        for (int n : numbers) {
            auto v = std::make_unique<SoundVoice>();
            // Both start as the module's own number. Attaching changes only sample; number is what
            // detaching goes back to.
            v->number = v->sample = n;
            m->sounds.push_back(std::move(v));
        }
        return m;
    }
    // The data that a voice's channel plays, or null.
    static const uint8_t* playing(const SoundVoice& v) {
        // The lock ends with the return, so callers may compare the address but must not read
        // through it.
        SoundLock guard;
        for (const TOutBWaveHdr* c = soundlib().head; c; c = c->next)
            if (c->handle == v.channel) return c->data;
        return nullptr;
    }
};

}  // namespace

TEST_F(Modules, ALaterModuleTakesTheNextSlotsAndKeepsTheEarlierOnes) {
    auto first = module(2, {1});
    auto second = module(3, {0, 2});
    sound_attach_module(*first);
    sound_attach_module(*second);
    EXPECT_EQ(first->soundBase, 0);
    // The first module fills slots 0 and 1, so the second starts at 2 and its sample numbers 0 and
    // 2 become 2 and 4.
    EXPECT_EQ(second->soundBase, 2);
    EXPECT_EQ(second->sounds[0]->sample, 2);
    EXPECT_EQ(second->sounds[1]->sample, 4);
    EXPECT_EQ(second->samples[2]->slot, 4);
    // At least five, as the table may hold more slots than are in use.
    EXPECT_GE(soundlib_slot_count(), 5);
    for (vrModule* m : {first.get(), second.get()})
        for (auto& v : m->sounds) sound_play(v.get(), 1, 1, 0);
    EXPECT_EQ(playing(*first->sounds[0]), first->samples[1]->data);
    EXPECT_EQ(playing(*second->sounds[0]), second->samples[0]->data);
    EXPECT_EQ(playing(*second->sounds[1]), second->samples[2]->data);
    // Adding the base once more would turn the 4 into 6 and leave the voice on a slot outside its
    // module.
    sound_attach_module(*second);
    EXPECT_EQ(second->sounds[1]->sample, 4) << "attaching twice changes nothing";
}

TEST_F(Modules, AModuleThatGoesStopsItsSoundsAndItsSlotsAreTakenAgain) {
    auto first = module(2, {0});
    auto second = module(2, {1});
    sound_attach_module(*first);
    sound_attach_module(*second);
    sound_play(first->sounds[0].get(), 1, 1, 0);
    sound_play(second->sounds[0].get(), 1, 1, 0);
    sound_detach_module(*first);
    EXPECT_EQ(first->sounds[0]->active, 0);
    EXPECT_EQ(first->sounds[0]->sample, 0) << "back to its own number";
    EXPECT_EQ(first->samples[0]->slot, -1);
    EXPECT_EQ(first->soundBase, -1);
    EXPECT_EQ(second->sounds[0]->active, 1) << "the other module plays on";
    // Slots 0 and 1 are free again, while 2 and 3 still belong to the second module. Two samples
    // fit the gap; the next three need a run of their own and start at 4.
    auto third = module(2, {});
    auto fourth = module(3, {});
    sound_attach_module(*third);
    sound_attach_module(*fourth);
    EXPECT_EQ(third->soundBase, 0) << "the freed entries are the first that fit";
    EXPECT_EQ(fourth->soundBase, 4) << "after the second module's";
}

TEST_F(Modules, DeletingAModuleStillAttachedStopsWhatPlaysFromIt) {
    auto m = module(1, {0});
    sound_attach_module(*m);
    sound_play(m->sounds[0].get(), 1, 1, 0);
    // The voice and the data it plays go together here, so the channel must end before either is
    // freed.
    m.reset();
    {
        SoundLock guard;
        EXPECT_EQ(soundlib().head, nullptr) << "its channel stopped";
    }
    auto other = module(1, {0});
    sound_attach_module(*other);
    sound_play(other->sounds[0].get(), 1, 1, 0);
    // Had the deleted voice kept entry 0, this one would have got 1.
    EXPECT_EQ(other->sounds[0]->channel, 0) << "its entry is free, not left on a deleted voice";
}

TEST_F(Modules, ReadingASharedBufferFirstStopsWhatPlaysIt) {
    // Two samples of an overlay share one block; each wave lies in a packed file.
    auto packed = [](uint8_t value) {
        auto file = std::make_unique<ResourceFile>();
        std::vector<uint8_t> bytes(44, 0);
        // 44 header bytes and then 40 bytes of wave, 84 in all. filePosition counts from the end
        // of the header, so 0 is the first wave byte.
        bytes.resize(44 + 40, value);
        file->adopt(bytes);
        return file;
    };
    // Declared before the module, so the files outlive the samples that point to them.
    auto fileA = packed(150), fileB = packed(100);
    auto m = module(0, {});
    for (const ResourceFile* file : {fileA.get(), fileB.get()}) {
        auto s = std::make_unique<SoundSample>();
        // Only the size is set and nothing allocated, which leaves the sample free to take a
        // shared buffer.
        s->dataSize = 40;
        s->filePosition = 0;
        s->source = file;
        m->samples.push_back(std::move(s));
    }
    // A voice left at its defaults names sample 0, here a.
    auto v = std::make_unique<SoundVoice>();
    m->sounds.push_back(std::move(v));
    sound_attach_module(*m);
    SoundSample& a = *m->samples[0];
    SoundSample& b = *m->samples[1];
    uint8_t block[40] = {};
    ASSERT_EQ(sound_sample_share_buffer(a, block), 1);
    ASSERT_EQ(sound_sample_share_buffer(b, block), 1);
    ASSERT_EQ(sound_sample_fetch(a), 1);
    EXPECT_EQ(block[0], 150);
    SoundVoice& voice = *m->sounds[0];
    sound_play(&voice, 1, 1, 0);
    ASSERT_EQ(playing(voice), block) << "the slot follows the shared block";
    // Nobody stops the voice by hand. Dropping a only says its bytes are no longer wanted;
    // fetching b then refills the block, and by that time no channel may be reading it, even
    // though the voice belongs to a and not to b.
    sound_sample_drop(a);
    EXPECT_FALSE(a.flags & SAMPLE_LOADED);
    ASSERT_EQ(sound_sample_fetch(b), 1);
    EXPECT_EQ(block[0], 100);
    EXPECT_EQ(voice.active, 0) << "stopped before its block was overwritten";
    EXPECT_EQ(playing(voice), nullptr);
    uint8_t other[40];
    // A sample keeps the first buffer it was given, so a second, different one is turned down.
    EXPECT_EQ(sound_sample_share_buffer(a, other), 0) << "it holds another buffer";

    // A wave said to lie past the end of its file, or to be longer than it, reads nothing.
    for (int32_t position : {1, 1000, -1}) {
        // Dropped first, so that the flag checked below can only come from this fetch.
        sound_sample_drop(a);
        a.filePosition = position;
        EXPECT_EQ(sound_sample_fetch(a), 0) << position;
        EXPECT_FALSE(a.flags & SAMPLE_LOADED);
    }
}

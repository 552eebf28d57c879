// The sound library's module operations as the scene reaches them, with plain buffer defaults.
#include "scene/sound_modules.h"

#include "scene/formats/readers.h"
#include "scene/sound_sample.h"

namespace {

int plain_share(SoundSample& sample, uint8_t* buffer) { return sample.share_buffer(buffer); }
// Only a shared buffer is given up: a sample with its own data keeps it.
void plain_drop(SoundSample& sample) {
    if (sample.flags & SAMPLE_SHARED_BUFFER) sample.flags &= ~SAMPLE_LOADED;
}

vrSoundModules with_defaults(vrSoundModules operations) {
    if (!operations.share_buffer) operations.share_buffer = plain_share;
    if (!operations.fetch) operations.fetch = wav_fetch;
    if (!operations.drop) operations.drop = plain_drop;
    return operations;
}

vrSoundModules installed = with_defaults({});

}  // namespace

const vrSoundModules& sound_modules() { return installed; }

void set_sound_modules(const vrSoundModules& operations) { installed = with_defaults(operations); }

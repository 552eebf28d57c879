// The truck model's sound operations: heard only from the truck that the viewer follows.
#include "physics/car_v.h"
#include "scene/node_access.h"

void _Car_V::play_sound(SoundVoice* sound)
{
    if (input.attached_to_viewer) PlaySoundSafe(sound, 1.0f, 1.0f, 0);
}

void _Car_V::play_sound_at(SoundVoice* sound, float level)
{
    if (input.attached_to_viewer) PlaySoundSafe(sound, level, level, 0);
}

void _Car_V::play_sound_once(SoundVoice* sound)
{
    if (input.attached_to_viewer) PlaySoundOnceSafe(sound, 1.0f, 1.0f);
}

void _Car_V::play_sound_once_at(SoundVoice* sound, float level)
{
    if (input.attached_to_viewer) PlaySoundOnceSafe(sound, level, level);
}

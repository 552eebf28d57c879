// Puts the sound library behind the seams of the layers below it (the system application, the
// guarded sound calls and the modules); called once at program start.
#pragma once

void install_sound_library();

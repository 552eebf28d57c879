// The sound library behind the engine's sound services, the scene's play calls and its modules.
#include "sound/sound_install.h"

#include "engine/diagnostics.h"
#include "engine/sys_appl.h"
#include "scene/node_access.h"
#include "scene/sound_modules.h"
#include "sound/sound_interface.h"

namespace {

// A library that does not start leaves sound off for the run, and says why in warn.log.
void start_or_switch_off() {
    if (sound_is_started()) return;
    if (const char* error = sound_start()) {
        warn_log(error, 0);
        if (vrSysAppl* sys = sys_appl()) sys->soundOn = 0;
    }
}

}  // namespace

void install_sound_library() {
    vrSoundServices services;
    services.open_device = sound_open_device;
    services.close_device = sound_close_device;
    services.shutdown = sound_shutdown;
    services.set_master_level = sound_set_master_level;
    services.update = sound_update;
    vrSysAppl::set_sound_services(services);

    vrSoundPlay play;
    play.play = sound_play;
    play.play_once = sound_play_once;
    play.set_rate = sound_set_rate;
    set_sound_play(play);

    vrSoundModules modules;
    modules.start = start_or_switch_off;
    modules.attach = sound_attach_module;
    modules.detach = sound_detach_module;
    modules.share_buffer = sound_sample_share_buffer;
    modules.fetch = sound_sample_fetch;
    modules.drop = sound_sample_drop;
    set_sound_modules(modules);
}

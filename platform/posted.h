// Work handed to the main thread: events for the main window (a movie's end) and calls (a CD
// range's end), queued from any thread and run by the message loop in the order posted.
#pragma once

#include <functional>

#include "platform/window.h"

namespace platform {

void post_event(const Event& event);
void post_main_call(std::function<void()> call);
// Advances the playing movies (media_tick), then runs the posted calls and hands the posted
// events to `handler`. The message loops call it on each pass; a test without a loop calls it.
void deliver_posted_events(const EventHandler& handler);

}  // namespace platform

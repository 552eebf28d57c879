// The main thread's queue of posted events and calls, emptied by the message loop.
#include "platform/posted.h"

#include <deque>
#include <mutex>

#include "platform/movie.h"

namespace platform {

namespace {

// What other code hands to the main thread; any thread may post.
struct Posted {
  std::mutex lock;
  std::deque<Event> events;
  std::deque<std::function<void()>> calls;
};
Posted& posted() {
  static Posted* p = new Posted;  // outlives the static objects that may still post
  return *p;
}

}  // namespace

void post_event(const Event& event) {
  std::lock_guard<std::mutex> guard(posted().lock);
  posted().events.push_back(event);
}

void post_main_call(std::function<void()> call) {
  std::lock_guard<std::mutex> guard(posted().lock);
  posted().calls.push_back(std::move(call));
}

void deliver_posted_events(const EventHandler& handler) {
  media_tick();
  Posted& p = posted();
  for (;;) {
    std::function<void()> call;
    Event e;
    bool haveEvent = false;
    {
      std::lock_guard<std::mutex> guard(p.lock);
      if (!p.calls.empty()) {
        call = std::move(p.calls.front());
        p.calls.pop_front();
      } else if (!p.events.empty()) {
        e = p.events.front();
        p.events.pop_front();
        haveEvent = true;
      } else {
        break;
      }
    }
    if (call) call();
    if (haveEvent) handler(e);
  }
}

}  // namespace platform

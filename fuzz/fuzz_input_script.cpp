// Fuzzes the headless back-end's input-script parser: events in range and in frame order, or one clear error.
#include <string>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "platform/input_script.h"

namespace {

constexpr const char* kName = "fuzz.script";

void check_event(const platform::ScriptEvent& e) {
    using platform::ScriptEvent;
    FUZZ_EXPECT(e.frame >= 0);
    switch (e.kind) {
    case ScriptEvent::key: FUZZ_EXPECT(e.code >= 0 && e.code <= 255); break;
    case ScriptEvent::character: FUZZ_EXPECT(e.code >= 0 && e.code <= 255); break;
    case ScriptEvent::mouse:
        FUZZ_EXPECT(e.x >= -32768 && e.x <= 32767 && e.y >= -32768 && e.y <= 32767);
        FUZZ_EXPECT(e.buttons >= 0 && e.buttons <= 7);  // left, right and middle
        break;
    case ScriptEvent::quit: break;
    case ScriptEvent::joystick:
        FUZZ_EXPECT(e.x >= 0 && e.x <= 65535 && e.y >= 0 && e.y <= 65535 && e.z >= 0 && e.z <= 65535);
        FUZZ_EXPECT(e.buttons >= 0 && e.buttons <= 15);  // buttons 1 to 4
        break;
    default: FUZZ_EXPECT(!"unknown event kind");
    }
}

bool same(const platform::ScriptEvent& a, const platform::ScriptEvent& b) {
    return a.frame == b.frame && a.kind == b.kind && a.code == b.code && a.down == b.down && a.x == b.x &&
           a.y == b.y && a.z == b.z && a.buttons == b.buttons;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<platform::ScriptEvent> events;
    const std::string error = platform::parse_input_script(text, kName, events);
    if (!error.empty()) {
        FUZZ_EXPECT(events.empty());
        FUZZ_EXPECT(error.rfind(std::string("Bad input script line in ") + kName + ", line ", 0) == 0);
        return 0;
    }
    // Every line that is not blank or a comment gives exactly one event.
    size_t lines = 0;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        size_t first = text.find_first_not_of(" \t\r", pos);
        if (first < end && text[first] != '#') ++lines;
        pos = end + 1;
    }
    FUZZ_EXPECT(events.size() == lines);
    for (size_t i = 0; i < events.size(); ++i) {
        check_event(events[i]);
        if (i) FUZZ_EXPECT(events[i - 1].frame <= events[i].frame);
    }
    // A script read twice gives the same events, however the vector held before.
    std::vector<platform::ScriptEvent> again(3);
    FUZZ_EXPECT(platform::parse_input_script(text, kName, again).empty());
    FUZZ_EXPECT(again.size() == events.size());
    for (size_t i = 0; i < events.size(); ++i) FUZZ_EXPECT(same(again[i], events[i]));
    return 0;
}

// A camera flown along the road of the generated route, frame by frame as the scene's channel
// runs them: the rooms it passes ask for the world parts ahead, the loader thread reads them while
// the frames go on, each part is drawn through its door once it is in place, and the part left
// behind is dropped when the next one is asked for.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>

#include "game_readers.h"
#include "scene/node_room.h"
#include "scene/node_test.h"
#include "scene/scene_services.h"
#include "scene/viewer.h"

using namespace worldgen_test;

namespace {

// What one frame saw.
struct Frame {
    std::string room;                 // the viewer's room after the move
    std::set<std::string> parts;      // the world parts in the channel after the frame
    bool loading = false;             // the loader thread was reading a part when the frame ended
    int holes = 0;                    // pixels left uncovered: a door into a part not in place
};

class Flight : public GameReaders {
protected:
    struct Channel : WorldPartChannel {
        ModuleList* list = nullptr;
        vrViewer* view = nullptr;
        ModuleList& modules() override { return *list; }
        vrViewer* viewer() override { return view; }
    };

    // The channel's module-request callback: a record with the request code names a part.
    static void request(const vrEventRecord* record, void* user) {
        if (!record || record->word0 != worldgen::b3d::kPartRequestCode) return;
        std::string name;
        for (uint32_t v : record->values)
            for (int i = 0; i < 4 && (v >> (8 * i) & 0xFF); ++i) name += static_cast<char>(v >> (8 * i) & 0xFF);
        static_cast<LoaderThread*>(user)->post(name.c_str());
    }

    std::set<std::string> parts() const {
        std::set<std::string> out;
        for (size_t i = 1; i < modules_.size(); ++i) out.insert(modules_[i]->name);
        return out;
    }

    // One frame with the camera at `eye` looking along `forward`: move the viewer from where it
    // was (crossing doors), walk the tests at the eye with the request callback, draw.
    Frame frame(LoaderThread& loader, T_Vector& last, T_Vector eye, T_Vector forward) {
        vrViewer* viewer = module_->viewer();
        auto* room = static_cast<vrNode*>(viewer->room);
        vrCollision query;
        query.start = last;
        query.end = eye;
        query.result = room->query(0, query);
        if ((query.result & 2) && query.room) viewer->room = query.room;
        last = eye;
        room = static_cast<vrNode*>(viewer->room);
        visit_tests_at_point(room, eye, request, &loader);

        Frame f;
        f.holes = draw(room, eye, forward);
        f.room = room->name();
        f.parts = parts();
        f.loading = loader.busy();
        return f;
    }

    // Draws the view from a room; the pixels it leaves uncovered (the clear colour, black).
    int draw(vrNode* room, T_Vector eye, T_Vector forward) {
        ibSurface surface(160, 100, 1, 0);
        surface.set_palette(module_->palettes[0].get());
        roomView context(&surface);
        context.beginFrame(0);
        ViewerView view;
        const T_Vector right{forward.y, -forward.x, 0};
        view.cameraWorld = T_Matrix(right, forward, {0, 0, 1}, eye);
        view.viewWidth = 0.8f;
        view.viewHeight = 0.6f;
        vrEnvironment environment;
        std::vector<ibImage*> pictures;
        for (const auto& b : module_->backgrounds) pictures.push_back(b.get());
        environment.drawBackground(pictures.data(), static_cast<int>(pictures.size()), view, 0, 0, 0, context);
        environment.apply(&context, view);
        context.useModule(static_cast<vrModule*>(room->owner));
        room->render(1, &context);
        int holes = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 160; ++x) holes += surface.page()[y * surface.pitch + x] == 0 ? 1 : 0;
        return holes;
    }

    // The same view with the room's doors into world parts leading nowhere for the moment.
    int draw_without_parts(vrNode* room, T_Vector eye, T_Vector forward) {
        std::vector<std::pair<vrNodeDoor*, vrNode*>> kept;
        for (vrNode* n = room->getList(0); n; n = n->nextNode())
            if (n->nodeType() == NT_DOOR && (n->flags & NODE_WORLD_PART_DOOR)) {
                auto* door = static_cast<vrNodeDoor*>(n);
                kept.push_back({door, door->roomBehind});
                door->roomBehind = nullptr;
            }
        const int holes = draw(room, eye, forward);
        for (auto& [door, behind] : kept) door->roomBehind = behind;
        return holes;
    }
};

TEST_F(Flight, PartsLoadAheadOfTheCameraAndDropBehindItWhileFramesGoOn) {
    if (const std::string missing = missing_node_classes(); !missing.empty())
        GTEST_SKIP() << "node classes of block types" << missing << " are not built yet";
    select_texture_format(1, 0);
    ASSERT_EQ(load_route("circ.b3d", "circ.res"), "");
    ASSERT_NE(module_->viewer(), nullptr);
    ASSERT_NE(module_->viewer()->room, nullptr);

    Channel channel;
    channel.list = &modules_;
    channel.view = module_->viewer();
    LoaderThread loader;
    loader.start(channel);

    const std::vector<int> parts = part_rooms(circuit());
    ASSERT_EQ(parts.size(), 2u);
    const std::string near_part = circuit().part_module(parts[0], kSoftware);
    const std::string far_part = circuit().part_module(parts[1], kSoftware);
    const std::string near_room = circuit().room_name(parts[0], kSoftware);
    const std::string far_room = circuit().room_name(parts[1], kSoftware);

    // From the start line until the next lap asks for the near part again, 3 m a frame. Where the
    // road reaches a door whose part is still being read, the camera waits there and the frames go
    // on, as a driver's would.
    const worldgen::Track& track = circuit().track();
    const auto& st = track.stations();
    const size_t n = st.size(), first = track.start_index();
    auto eye_at = [&](double s) {
        const double lap = track.length();
        s = std::fmod(s, lap);
        size_t i = 0;
        while (i + 1 < n && st[i + 1].s <= s) ++i;
        const worldgen::Station& a = st[i];
        const worldgen::Station& b = st[(i + 1) % n];
        const double t = std::clamp((s - a.s) / std::max(1e-6, (i + 1 < n ? b.s : lap) - a.s), 0.0, 1.0);
        const worldgen::Vec3 p = a.centre + (b.centre - a.centre) * t;
        return std::pair{T_Vector(float(p.x), float(p.y), float(p.z + 2.5)),
                         T_Vector(float(a.forward.x), float(a.forward.y), 0.0f)};
    };
    std::vector<Frame> frames;
    T_Vector last = eye_at(st[first].s).first;
    int waited = 0, with_part = -1, without_part = -1;
    bool far_seen = false;
    for (double s = st[first].s; s < st[first].s + 1.5 * track.length();) {
        const auto [eye, forward] = eye_at(s);
        frames.push_back(frame(loader, last, eye, forward));
        const Frame& f = frames.back();
        far_seen = far_seen || f.room == far_room;
        if (far_seen && f.parts.count(near_part)) break;
        // Within a step of a door into a part that is not in place: hold, and let the loader work.
        const auto [next_eye, next_forward] = eye_at(s + 3.0);
        vrCollision ahead;
        ahead.start = eye;
        ahead.end = next_eye;
        const uint32_t crossing = static_cast<vrNode*>(module_->viewer()->room)->query(0, ahead);
        // At the door into the near part, with the part in place: the view through the door
        // shows the part; without it the same view has a hole there.
        if ((crossing & 2) && ahead.room && ahead.room->name() == near_room && f.parts.count(near_part) &&
            with_part < 0) {
            auto* room = static_cast<vrNode*>(module_->viewer()->room);
            with_part = draw(room, eye, forward);
            without_part = draw_without_parts(room, eye, forward);
        }
        if (crossing & 4) {
            ASSERT_LT(++waited, 30000) << "no part arrived at the door of " << f.room;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        s += 3.0;
    }
    loader.stop();
    EXPECT_EQ(warnings(), "");

    auto index_of = [&](auto&& test, size_t from = 0) {
        for (size_t i = from; i < frames.size(); ++i)
            if (test(frames[i])) return i;
        return frames.size();
    };
    // The flight starts with no part in place and passes through both parts' rooms.
    ASSERT_TRUE(frames.front().parts.empty());
    const size_t in_near = index_of([&](const Frame& f) { return f.room == near_room; });
    const size_t in_far = index_of([&](const Frame& f) { return f.room == far_room; }, in_near);
    ASSERT_LT(in_near, frames.size()) << "never entered " << near_room;
    ASSERT_LT(in_far, frames.size()) << "never entered " << far_room;

    // Each part arrived while frames went on: between the first frame that had it loading and the
    // frame that found it in place, frames were drawn.
    const size_t near_loaded = index_of([&](const Frame& f) { return f.parts.count(near_part) > 0; });
    ASSERT_LT(near_loaded, in_near);
    EXPECT_GT(near_loaded, 0u);
    EXPECT_TRUE(frames[near_loaded - 1].loading || frames[near_loaded - 1].parts.empty());
    int loading_frames = 0;
    for (const Frame& f : frames) loading_frames += f.loading ? 1 : 0;
    EXPECT_GT(loading_frames, 0) << "a frame ended while the loader was reading";

    // Drawn: at the door, the part fills the view beyond it.
    ASSERT_GE(with_part, 0) << "never stood at the door of " << near_room << " with its part in place";
    EXPECT_LT(with_part, 160 * 100 / 200);
    EXPECT_GT(without_part, with_part + 160 * 100 / 10);

    // Behind: once the far part is asked for (in the main room between the parts), the near one
    // is dropped, and the far one in turn when the next lap asks for the near part again.
    const size_t far_loaded = index_of([&](const Frame& f) { return f.parts.count(far_part) > 0; }, in_near);
    ASSERT_LT(far_loaded, in_far);
    EXPECT_EQ(frames[far_loaded].parts, std::set<std::string>{far_part});
    const size_t near_again = index_of([&](const Frame& f) { return f.parts.count(near_part) > 0; }, in_far);
    ASSERT_LT(near_again, frames.size()) << "the next lap did not ask for the near part again";
    EXPECT_EQ(frames[near_again].parts, std::set<std::string>{near_part});
    for (const Frame& f : frames) EXPECT_LE(f.parts.size(), 1u) << "a part stayed behind in " << f.room;
    // Each part was read once a lap, no two requests dropping each other's parts in turn; the
    // part behind goes when the next is asked for, before that one has arrived.
    std::vector<std::set<std::string>> changes;
    for (const Frame& f : frames)
        if (changes.empty() || changes.back() != f.parts) changes.push_back(f.parts);
    const std::vector<std::set<std::string>> expected = {{}, {near_part}, {}, {far_part}, {}, {near_part}};
    EXPECT_EQ(changes, expected);
}

}  // namespace

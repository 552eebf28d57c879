// World parts behind doors: the three-step load with the loader thread, door linking, dropping neighbours.
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "engine/class_registry.h"
#include "scene/node_call.h"
#include "scene/node_room.h"
#include "scene/world_part.h"
#include "tests/nodes/node_fixture.h"

using namespace nodes;

namespace {

struct Door {
    const char* name;
    const char* target;
};

// A part's scene file: one room holding world-part doors.
Bytes partFile(const char* room, const std::vector<Door>& doors) {
    Bytes b;
    open(b, room, 19).u32(uint32_t(doors.size()));
    for (const Door& d : doors) {
        open(b, d.name, 30);
        sphere(b, 0, 5, 0, 3).name32(d.target);
        vec(b, -1, 5, -1);
        vec(b, 1, 5, 1);
        close(b);
    }
    close(b);
    b.u32(fixture::kEnd);
    return fixture::scene_file({}, b);
}

class TestChannel : public WorldPartChannel {
public:
    ModuleList list;
    vrViewer view;
    vrStateModTable table;
    ModuleList& modules() override { return list; }
    vrViewer* viewer() override { return &view; }
    vrStateModTable* stateTable() override { return &table; }
    void moduleFileNames(const char* part, std::string& directory, std::string& scene,
                         std::string& description) override {
        directory = ".\\";
        scene = std::string(part) + ".b3d";
        description = std::string(part) + ".pro";
    }
    std::string names() const {
        std::string s;
        for (const auto& m : list) s += m->name + " ";
        return s;
    }
    // Parts announced as leaving, and whether any was announced off the main thread.
    void moduleLeaving(vrModule* part) override {
        left += part->name + " ";
        offMainThread |= std::this_thread::get_id() != mainThread;
    }
    std::string left;
    bool offMainThread = false;
    std::thread::id mainThread = std::this_thread::get_id();
};

class WorldParts : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        part("start", "hall", {{"togarden", "garden:lawn"}});
        part("garden", "lawn", {{"tostart", "start:hall"}, {"toshed", "shed:hut"}});
        part("warden", "yard", {});
        part("shed", "hut", {{"togarden2", "garden:lawn"}, {"tobarn", "barn:loft"}});
        part("barn", "loft", {{"toshed2", "shed:hut"}});
        load_b3d(channel.list, ".\\", "start.b3d", "start.pro", ModuleLoadOptions());
        EXPECT_EQ(scene_resolve(), nullptr);
        channel.view.room = room("hall");
    }
    void TearDown() override {
        loader.stop();
        channel.list.clear();
        SceneTest::TearDown();
    }
    void part(const char* name, const char* roomName, const std::vector<Door>& doors) {
        write(std::string(name) + ".b3d", partFile(roomName, doors));
        write(std::string(name) + ".pro", std::string("MATERIALS 0\n"));
    }
    vrNode* room(const char* name) {
        for (auto& m : channel.list) {
            if (vrNode* n = m->findObject(name)) return n;
        }
        return nullptr;
    }
    vrNodeDLDoor* door(const char* name) { return static_cast<vrNodeDLDoor*>(room(name)); }
    bool waitLoaded() {
        for (int i = 0; i < 6000 && !loader.loaded(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return loader.loaded();
    }
    // Posts a part and completes its load with the next post, as the scene walk does frame by frame.
    void walkInto(const char* part) {
        loader.post(part);
        ASSERT_TRUE(waitLoaded()) << part;
        loader.post(part);
        EXPECT_FALSE(loader.loaded());
    }

    TestChannel channel;
    LoaderThread loader;
};

}  // namespace

TEST_F(WorldParts, ThreeStepLoadLinksTheDoorsBothWays) {
    loader.start(channel);
    loader.post("garden");
    EXPECT_EQ(channel.names(), "start ") << "the part joins the channel only at the step on the main thread";
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(channel.names(), "start ");
    loader.post("garden");  // the first post after the load places it, whatever it names
    EXPECT_EQ(channel.names(), "start garden ");
    EXPECT_EQ(door("togarden")->roomBehind, room("lawn"));
    EXPECT_EQ(door("tostart")->roomBehind, room("hall"));
    EXPECT_EQ(door("toshed")->roomBehind, nullptr);
    EXPECT_NE(channel.table.find("garden"), nullptr);

    loader.post("garden");  // already in the channel: nothing starts
    EXPECT_FALSE(loader.busy());
    EXPECT_EQ(channel.names(), "start garden ");
}

TEST_F(WorldParts, NamesEndingAlikeAreDifferentRequests) {
    loader.start(channel);
    loader.post("garden");
    ASSERT_TRUE(waitLoaded());
    loader.post("warden");  // places garden; starts nothing
    EXPECT_EQ(channel.names(), "start garden ");
    ASSERT_NE(channel.table.find("garden"), nullptr);
    EXPECT_EQ(channel.table.find("garden")->state, vrStateMod::off) << "the part placed is the one switched";
    EXPECT_EQ(channel.table.find("warden"), nullptr);
    loader.post("warden");  // the same last four letters as garden, still its own request
    EXPECT_TRUE(loader.busy() || loader.loaded()) << "a load started";
    EXPECT_EQ(channel.names(), "start ") << "garden, next to the current part, was dropped first";
    ASSERT_TRUE(waitLoaded());
    loader.post("warden");
    EXPECT_EQ(channel.names(), "start warden ");
}

TEST_F(WorldParts, WalkingOnDropsThePartsBehindButNeverTheChannelsOwn) {
    loader.start(channel);
    walkInto("garden");
    channel.view.room = room("lawn");
    walkInto("shed");
    EXPECT_EQ(channel.names(), "start shed garden ") << "the start module is next to garden and stays";
    EXPECT_EQ(door("toshed")->roomBehind, room("hut"));
    EXPECT_EQ(door("togarden2")->roomBehind, room("lawn"));

    channel.view.room = room("hut");
    vrNodeDLDoor* back = door("togarden2");
    loader.post("barn");
    // Step 0 took garden out of the channel and out of every door at once.
    EXPECT_EQ(channel.names(), "start shed ");
    EXPECT_EQ(back->roomBehind, nullptr);
    EXPECT_EQ(door("togarden")->roomBehind, nullptr);
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(loader.waiting(), 0) << "the loader thread deleted it";
    loader.post("barn");
    EXPECT_EQ(channel.names(), "start barn shed ");
    EXPECT_EQ(door("tobarn")->roomBehind, room("loft"));
    // What plays from a part stops as it leaves the channel, on the main thread, before the loader
    // thread deletes it.
    EXPECT_EQ(channel.left, "garden ");
    EXPECT_FALSE(channel.offMainThread);
}

TEST_F(WorldParts, StopWaitsForARunningLoad) {
    loader.start(channel);
    loader.post("garden");
    loader.stop();
    EXPECT_FALSE(loader.busy());
    EXPECT_EQ(channel.names(), "start ");
    loader.start(channel);
    walkInto("garden");
    EXPECT_EQ(channel.names(), "start garden ");
}

TEST_F(WorldParts, AFailedLoadIsReportedOnceByTheMainThread) {
    write("broken.b3d", std::string());  // an empty part file
    write("broken.pro", std::string("MATERIALS 0\n"));
    int boxes = 0;
    platform::set_message_box_handler([&](const char*, const char* text) {
        ++boxes;
        shown_ = text ? text : "";
        return 0;
    });
    // The process may only be ended on this thread, and with a failure status.
    const std::thread::id main = std::this_thread::get_id();
    std::vector<std::pair<std::thread::id, int>> exits;
    platform::set_exit_interceptor([&](int code) {
        exits.emplace_back(std::this_thread::get_id(), code);
        throw Fatal{shown_};
    });
    loader.start(channel);
    loader.post("broken");
    for (int i = 0; i < 6000 && loader.busy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(loader.busy());
    EXPECT_FALSE(loader.loaded()) << "nothing to place";
    EXPECT_EQ(boxes, 0) << "the loader thread shows nothing and ends nothing";
    EXPECT_TRUE(exits.empty());

    // The next look from the main thread reports it.
    const std::string message = fatal_of([&] { loader.post("garden"); });
    EXPECT_NE(message.find("broken.b3d\" is bad"), std::string::npos) << message;
    EXPECT_EQ(boxes, 1);
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].first, main);
    EXPECT_EQ(exits[0].second, 1);
    // Once: the loader goes on with the next request.
    loader.post("garden");
    ASSERT_TRUE(waitLoaded());
    loader.post("garden");
    EXPECT_EQ(channel.names(), "start garden ");
    EXPECT_EQ(boxes, 1);
}

TEST_F(WorldParts, DirectPathLoadsThePartAndPutsTheViewerInItsRoom) {
    loader.start(channel);
    std::strcpy(channel.view.roomName, "lawn");
    vrModule* garden = loader.loadDirect("garden");
    ASSERT_NE(garden, nullptr);
    EXPECT_EQ(channel.names(), "start garden ") << "the channel's own module is never dropped";
    EXPECT_EQ(channel.view.room, room("lawn"));
    EXPECT_EQ(door("togarden")->roomBehind, room("lawn"));
    std::strcpy(channel.view.roomName, "hut");
    loader.loadDirect("shed");
    EXPECT_EQ(channel.left, "garden ") << "the direct path drops the current part too";

    std::strcpy(channel.view.roomName, "nowhere");
    EXPECT_NE(fatal_of([&] { loader.loadDirect("shed"); }).find("Module has not needed room"), std::string::npos);
}

TEST_F(WorldParts, AtMost99PartsWaitForDeletion) {
    // The current part has a door into each of 100 loaded parts.
    auto current = std::make_unique<vrModule>("here");
    vrModule* here = current.get();
    channel.list.push_back(std::move(current));
    std::vector<vrNodeRoom*> rooms;
    for (int i = 0; i < 100; ++i) {
        auto m = std::make_unique<vrModule>(("p" + std::to_string(i)).c_str());
        auto* r = new vrNodeRoom("r");
        r->owner = m.get();
        m->addRoot(r);
        auto* d = new vrNodeDLDoor("d");
        d->flags |= NODE_WORLD_PART_DOOR;
        std::strcpy(d->moduleName, m->name.c_str());
        std::strcpy(d->roomName, "r");
        d->roomBehind = r;
        d->owner = here;
        here->addRoot(d);
        if (i == 0) channel.view.room = d;  // the viewer stands in "here"
        channel.list.push_back(std::move(m));
    }
    loader.start(channel);
    const std::string message = fatal_of([&] { loader.loadModuleStep("x", 0); });
    EXPECT_NE(message.find("DL Module to delete too many"), std::string::npos) << message;
    EXPECT_EQ(loader.waiting(), 99);
}

TEST_F(WorldParts, DroppingAPartTakesTheDoorProxiesAcrossItsBorderAlong) {
    // "here" (the viewer's part) and "next", joined by a world-part door; a call node on each side
    // of the door straddles it, so each part holds the other's proxy.
    auto makePart = [&](const char* name) {
        auto m = std::make_unique<vrModule>(name);
        auto* r = new vrNodeRoom((std::string(name) + "_room").c_str());
        r->owner = m.get();
        m->addRoot(r);
        vrModule* raw = m.get();
        channel.list.push_back(std::move(m));
        return std::make_pair(raw, r);
    };
    auto [here, hereRoom] = makePart("here");
    auto [next, nextRoom] = makePart("next");
    auto* door = new vrNodeDLDoor("d");
    door->flags |= NODE_WORLD_PART_DOOR;
    std::strcpy(door->moduleName, "next");
    std::strcpy(door->roomName, "next_room");
    door->setCorners(T_Vector(-2, 5, -2), T_Vector(2, 5, 2));
    door->roomBehind = nextRoom;
    hereRoom->insertChild(0, door);
    auto* back = new vrNodeDLDoor("b");
    back->flags |= NODE_WORLD_PART_DOOR;
    std::strcpy(back->moduleName, "here");
    std::strcpy(back->roomName, "here_room");
    back->setCorners(T_Vector(2, 5, -2), T_Vector(-2, 5, 2));
    back->roomBehind = hereRoom;
    nextRoom->insertChild(0, back);

    vrNodeSpace nearSide("near"), farSide("far");
    T_Matrix::translation(nearSide.local, T_Vector(0, 4.5f, 0));
    T_Matrix::translation(farSide.local, T_Vector(0, 5.5f, 0));
    auto* mine = new vrNodeCall("mine");
    mine->space = &nearSide;
    mine->sphere.radius = 1;
    auto* theirs = new vrNodeCall("theirs");
    theirs->space = &farSide;
    theirs->sphere.radius = 1;
    hereRoom->placeNode(mine);
    nextRoom->placeNode(theirs);
    ASSERT_NE(mine->proxy, nullptr);
    ASSERT_NE(theirs->proxy, nullptr);
    EXPECT_EQ(mine->proxy->parent, nextRoom);
    EXPECT_EQ(theirs->proxy->parent, hereRoom);

    channel.view.room = hereRoom;
    loader.start(channel);
    loader.loadModuleStep("x", 0);
    EXPECT_EQ(channel.names(), "start here ");
    EXPECT_EQ(mine->proxy, nullptr) << "its proxy lived in the dropped part";
    for (vrNode* n = hereRoom->getList(0); n; n = n->nextNode())
        EXPECT_FALSE(n->nodeType() == NT_CALL && static_cast<vrNodeCall*>(n)->proxyFlag) << "no proxy of a dropped call";
    loader.stop();  // deletes the queued part
    EXPECT_EQ(mine->detach(), 1);
    delete mine;
}

namespace {

// Something the game holds, hung in a part's room as a truck hangs in the room it stands in; the
// game's rule for it keeps that part.
vrNode* g_held = nullptr;
bool held_stands_in(const vrModule* part) { return g_held && node_in_part(g_held->parent, part); }

}  // namespace

TEST_F(WorldParts, APartSomethingStandsInStaysUntilItHasLeftAndGoesWithoutIt) {
    add_world_part_keeper(held_stands_in);
    loader.start(channel);
    walkInto("garden");
    channel.view.room = room("lawn");
    walkInto("shed");
    channel.view.room = room("hut");
    // A truck of the game stands in garden, a neighbour of the viewer's part.
    vrModule* garden = dl_module_find(channel, "garden");
    auto truck = std::make_unique<vrNodeCall>("truck");
    g_held = truck.get();
    room("lawn")->insertChild(0, truck.get());

    // The viewer's next load makes room by dropping the parts next to its own: garden stays.
    walkInto("barn");
    EXPECT_EQ(channel.names(), "start barn shed garden ");
    EXPECT_EQ(dl_module_find(channel, "garden"), garden);
    EXPECT_EQ(door("toshed")->roomBehind, room("hut")) << "the part that stays keeps its doors";
    EXPECT_EQ(channel.left, "");

    // The truck leaves it: the next load drops it (and barn), and the loader thread deletes both
    // without the truck.
    truck->detach();
    loader.post("warden");
    EXPECT_EQ(channel.left, "garden barn ");
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(loader.waiting(), 0);
    loader.post("warden");
    EXPECT_EQ(channel.names(), "start warden shed ");
    EXPECT_EQ(truck->parent, nullptr);
    g_held = nullptr;
}

TEST_F(WorldParts, TheDirectPathKeepsThePartSomethingStandsInAndPutsTheViewerBackInIt) {
    add_world_part_keeper(held_stands_in);
    loader.start(channel);
    std::strcpy(channel.view.roomName, "lawn");
    vrModule* garden = loader.loadDirect("garden");
    ASSERT_NE(garden, nullptr);
    auto truck = std::make_unique<vrNodeCall>("truck");
    g_held = truck.get();
    room("lawn")->insertChild(0, truck.get());
    // Put back at its start in the part a truck stands in: the part is neither dropped nor loaded
    // a second time.
    EXPECT_EQ(loader.loadDirect("garden"), garden);
    EXPECT_EQ(channel.names(), "start garden ");
    EXPECT_EQ(channel.view.room, room("lawn"));
    EXPECT_EQ(channel.left, "");
    EXPECT_EQ(truck->parent, room("lawn"));
    truck->detach();
    g_held = nullptr;
}

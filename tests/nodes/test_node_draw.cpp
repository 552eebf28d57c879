// Drawing and gathering walks of the node kinds through a software render context.
#include "display/view_environment.h"
#include "scene/node_call.h"
#include "scene/node_details.h"
#include "scene/node_group.h"
#include "scene/node_lamp.h"
#include "scene/node_rsegment.h"
#include "scene/node_room.h"
#include "scene/node_sound.h"
#include "scene/node_sprite.h"
#include "scene/node_test.h"
#include "tests/nodes/node_fixture.h"

using namespace nodes;

namespace {

// Two rooms joined by a door in the plane y = 5, seen from the origin along +y.
struct TwoRooms {
    // Declared before the rooms, so it is destroyed after them: the probes in both rooms hold a
    // pointer to it.
    std::string log;
    vrNodeRoom here{"here"}, there{"there"};
    vrNodeDoor* door = new vrNodeDoor("door");
    TwoRooms() {
        door->setCorners(T_Vector(-1, 5, -1), T_Vector(1, 5, 1));
        // The normal follows from the order of the two opposite corners. Swapping their x values
        // keeps the same rectangle but turns the normal round, so the door faces +y whichever way
        // setCorners winds it.
        if (door->normal.y < 0) door->setCorners(T_Vector(1, 5, -1), T_Vector(-1, 5, 1));
        // Set by hand, as the corners and the culling sphere are separate data. Radius 2 covers
        // the corners, which lie about 1.41 from the centre.
        door->culling = vrSphere{T_Vector(0, 5, 0), 2};
        door->roomBehind = &there;
        // insertChild puts a node at the head of the list, so the door, inserted second, comes
        // before H. That is why an open door logs "TH".
        here.insertChild(0, new Probe("H", &log));
        here.insertChild(0, door);
        there.insertChild(0, new Probe("T", &log));
    }
};

// Gives a detail node three empty lists read from a file, then a probe in each, named by its level.
void threeLevels(vrNodeDetails& details, std::string& log) {
    fixture::Bytes b;
    b.u32(444).u32(444);
    ByteReader in(b.data.data(), b.data.size());
    ASSERT_EQ(details.loadChildLists(in, 0, 3), 1);
    for (int i = 0; i < 3; ++i) details.insertChild(i, new Probe(std::to_string(i).c_str(), &log));
}

}  // namespace

// The room draws the door's far side as part of its own list. Each way of closing the door must
// drop T and still leave H, so a closed door costs the room nothing but the view through it.
TEST(Portals, RoomBehindAnOpenDoorIsDrawnAndBehindAClosedOneIsNot) {
    View view;
    TwoRooms rooms;
    EXPECT_GT(rooms.door->normal.y, 0.0f);
    EXPECT_EQ(rooms.here.render(0, &view.context), 1);
    EXPECT_EQ(rooms.log, "TH");
    EXPECT_EQ(view.context.portalDepth, 1) << "the portal was left";

    struct Case {
        const char* what;
        void (*close)(TwoRooms&, View&);
    };
    // These lambdas capture nothing, which lets them convert to the plain function pointer in
    // Case. Each gets its own view and rooms, because the changes would otherwise add up from case
    // to case.
    const Case closed[] = {
        {"hidden door", [](TwoRooms& r, View&) { r.door->flags |= NODE_HIDDEN; }},
        {"door leading nowhere", [](TwoRooms& r, View&) { r.door->roomBehind = nullptr; }},
        {"door seen from behind", [](TwoRooms&, View& v) { v.lookFrom(T_Vector(0, 10, 0)); }},
        {"door outside the view", [](TwoRooms& r, View&) {
             // Both the corners and the culling sphere move, so the door is behind the viewer by
             // either measure.
             r.door->setCorners(T_Vector(-1, -5, -1), T_Vector(1, -5, 1));
             r.door->culling.centre = T_Vector(0, -5, 0);
         }},
    };
    for (const Case& c : closed) {
        View v;
        TwoRooms r;
        c.close(r, v);
        r.here.render(0, &v.context);
        EXPECT_EQ(r.log, "H") << c.what;
    }
}

TEST(Portals, GatherCrossesADoorOncePerFrameAndNotFromFarAway) {
    View view;
    TwoRooms rooms;
    auto* second = new vrNodeDoor("second");
    // Corners 0 and 2 are a diagonal of the first door, so the second has the same rectangle and
    // the same facing.
    second->setCorners(rooms.door->corners[0], rooms.door->corners[2]);
    second->roomBehind = &rooms.there;
    rooms.here.appendChild(0, second, nullptr);
    // The room behind is stamped with this number when it is gathered. The second door finds the
    // stamp equal to the current frame and does not enter again.
    view.context.frameCounter = 7;
    const T_Matrix identity;
    rooms.here.gatherPass(0, identity, identity, &view.context);
    EXPECT_EQ(rooms.log, "TgHg") << "two doors into one room: gathered once";
    EXPECT_EQ(rooms.there.gatherFrame, 7u);

    rooms.log.clear();
    // A new frame number is needed here: with 7 still current, the stamp alone would keep the room
    // out and the distance would not be tested.
    view.context.frameCounter = 8;
    T_Matrix far;
    T_Matrix::translation(far, T_Vector(0, 995, 0));  // the viewer at y = -995: 1000 from the door
    rooms.here.gatherPass(0, identity, far, &view.context);
    EXPECT_EQ(rooms.log, "Hg");

    rooms.log.clear();
    // The frame number can stay at 8, since the far pass did not enter the room behind and its
    // stamp is still the old one. Both doors must become mirrors, or the other would still let the
    // pass through.
    rooms.door->mirror = 1;
    second->mirror = 1;
    rooms.here.gatherPass(0, identity, identity, &view.context);
    EXPECT_EQ(rooms.log, "Hg") << "mirrors gather nothing";
}

TEST(NodeDraw, PlaneDrawsTheViewersSideFirst) {
    std::string log;
    vrNodePlane plane("p");
    // At the origin -y + 5 gives 5, which is positive, so the viewer is on the front side and list
    // 0 is the near one.
    plane.plane = T_Plane{0, -1, 0, 5};  // the origin is in front
    plane.insertChild(0, new Probe("F", &log));
    plane.insertChild(1, new Probe("O", &log));
    plane.insertChild(2, new Probe("B", &log));
    View view;
    plane.render(0, &view.context);
    plane.render(RENDER_BACK_TO_FRONT, &view.context);
    // The first three letters are the plain pass, the last three the back-to-front pass. The flag
    // swaps the front and back lists, while list 1 is drawn last both times.
    EXPECT_EQ(log, "FBOBFO");
}

TEST(NodeDraw, CaseTestAndDetailsChooseTheirList) {
    std::string log;
    View view;
    // Three lists, the third shown.
    {
        vrNodeCase three("three");
        fixture::Bytes b;
        // Lists have to exist before a child can go into them. Two words in the stream are enough
        // for the three empty lists asked for.
        b.u32(444).u32(444);
        ByteReader in(b.data.data(), b.data.size());
        ASSERT_EQ(three.loadChildLists(in, 0, 3), 1);
        for (int i = 0; i < 3; ++i) three.insertChild(i, new Probe(i == 0 ? "0" : i == 1 ? "1" : "2", &log));
        three.selector = 2;
        three.render(0, &view.context);
        // The selector is checked against the number of lists when drawing, so a value out of
        // range draws nothing instead of reading past them.
        three.selector = 5;  // outside the lists: nothing
        three.render(0, &view.context);
    }
    EXPECT_EQ(log, "2");

    log.clear();
    vrNodeTest test(1, "t");
    test.surface.centre = T_Vector(0, 0, 0);
    test.surface.radius = 1;
    test.insertChild(0, new Probe("in", &log));
    test.insertChild(1, new Probe("out", &log));
    // The eye at the origin is inside the sphere of radius 1 and picks list 0. From y = -5 it is
    // outside and picks list 1.
    test.render(0, &view.context);
    view.lookFrom(T_Vector(0, -5, 0));
    test.render(0, &view.context);
    // With no faces given, this test has nothing to hit and falls to list 1, as an eye outside
    // does.
    vrNodeTest faces(6, "f");
    faces.insertChild(0, new Probe("0", &log));
    faces.insertChild(1, new Probe("1", &log));
    faces.render(0, &view.context);
    EXPECT_EQ(log, "inout1");
}

TEST(NodeDraw, DetailLevelsByDepthAndBySize) {
    vrNodeDetails details("d");
    // By depth, a threshold is the far limit of its level: 5 is below 10 and gives level 0, 60
    // lies between 50 and 200 and gives level 2, and 250 is past the last limit.
    details.thresholds = {10, 50, 200};
    std::string log;
    ASSERT_NO_FATAL_FAILURE(threeLevels(details, log));
    View view;
    for (float depth : {5.0f, 60.0f, 250.0f}) {
        details.reference = vrSphere{T_Vector(0, depth, 0), 1};
        details.render(0, &view.context);
    }
    EXPECT_EQ(log, "02") << "a depth of 250 draws nothing";

    // Size on the screen: thresholds 8, 32, 128 pixels.
    details.measure = 1;
    details.thresholds = {8, 32, 128};
    // By size the thresholds work the other way, as least sizes: 40 pixels reach 8 and 32 but not
    // 128, so the level is 1, and 5 reaches none. A larger size means a higher level.
    EXPECT_EQ(details.levelAbove(40), 1);
    EXPECT_EQ(details.levelAbove(5), -1);
    log.clear();
    // The size on the screen grows without bound as the depth nears zero, so a reference this
    // close gets its level without being measured.
    details.reference = vrSphere{T_Vector(0, 0.005f, 0), 2};
    details.render(0, &view.context);
    EXPECT_EQ(log, "2") << "closer than 0.01 in depth: the last level";

    // The gather pass visits the last list, a query only the first.
    log.clear();
    const T_Matrix identity;
    details.gatherPass(0, identity, identity, &view.context);
    // The choice does not depend on the viewer here: the reference is still the near one, and the
    // pass takes the last list by rule.
    EXPECT_EQ(log, "2g");
}

// Within level 1, t runs from 0 at depth 10 to 1 at depth 50, so depth 15 gives (15 - 10) / 40 =
// 0.125. Below the middle the level before is drawn too, above it the level after, and at exactly
// 0.5 level 1 stands alone. The lower level of a pair is drawn first.
TEST(NodeDraw, CrossFadeDrawsNeighbourLevelsNearAThreshold) {
    vrNodeDetails details("d");
    details.thresholds = {10, 50, 200};
    details.options = 1;
    std::string log;
    ASSERT_NO_FATAL_FAILURE(threeLevels(details, log));
    View view;
    const struct {
        float depth;
        const char* drawn;
    } cases[] = {{15, "01"}, {30, "1"}, {45, "12"}};  // t = 0.125, exactly 0.5, 0.875 within level 1
    for (const auto& c : cases) {
        log.clear();
        details.reference = vrSphere{T_Vector(0, c.depth, 0), 1};
        details.render(0, &view.context);
        EXPECT_EQ(log, c.drawn) << c.depth;
        // Fading must not leak: whatever is drawn next relies on the colour being back at 255.
        EXPECT_EQ(view.context.currentColour, 255);
    }
}

TEST(NodeDraw, LampsAndEnvironment) {
    View view;
    std::string log;
    vrNodeLamp local("l");
    local.insertChild(0, new Probe("x", &log));
    int lightsWhileDrawn = -1;
    // Reads the count from inside the lamp's own list, since the light exists only while the
    // children are drawn and is gone again when render returns.
    local.insertChild(0, new Peek([&](vrRenderContext& c, uint32_t) { lightsWhileDrawn = c.lightCount; }));
    local.render(0, &view.context);
    EXPECT_EQ(lightsWhileDrawn, 1);
    EXPECT_EQ(view.context.lightCount, 0);
    local.enabled = 0;
    local.render(0, &view.context);
    EXPECT_EQ(lightsWhileDrawn, 0) << "a disabled lamp still draws its children, unlit";
    EXPECT_EQ(log, "xx");

    vrNodeLamp global("g");
    global.global = 1;
    global.insertChild(0, new Probe("y", &log));
    // A global lamp gives its light in the gather pass, not when it is drawn. The light then stays
    // in the context after the pass, unlike that of a local lamp.
    EXPECT_EQ(global.render(0, &view.context), 0);
    const T_Matrix identity;
    global.gatherPass(0, identity, identity, &view.context);
    EXPECT_EQ(view.context.lightCount, 1);
    auto* refused = new Probe("z", &log);
    EXPECT_EQ(global.placeNode(refused), 0);
    // The refused node was not taken into a list, so it still belongs to the test.
    delete refused;

    vrNodeEnv env("env");
    env.fogColour = -1;
    env.ambient = 0.7;
    double ambientWhileDrawn = 0;
    int fogWhileDrawn = 0;
    env.insertChild(0, new Peek([&](vrRenderContext& c, uint32_t) {
        ambientWhileDrawn = c.ambient;
        fogWhileDrawn = c.fogColour;
    }));
    // renderOptions is shared by all drawing in the program, so the flag is set here for the
    // environment to find and cleared at the end to keep it out of other tests.
    renderOptions |= kRenderFog;
    view.context.setFog(100, 900, 3);
    view.context.setAmbient(0.2);
    env.render(0, &view.context);
    EXPECT_DOUBLE_EQ(ambientWhileDrawn, 0.7);
    EXPECT_EQ(fogWhileDrawn, -1);
    EXPECT_EQ(view.context.fogColour, 3) << "the fog is back after the environment";
    // The context keeps fog distances divided by the near distance, so they are multiplied back
    // before comparing with the 900 that was set.
    EXPECT_NEAR(view.context.fogEnd * view.context.nearDist, 900, 1e-3);
    EXPECT_DOUBLE_EQ(view.context.ambient, 0.2);
    EXPECT_NE(renderOptions & kRenderFog, 0u);
    renderOptions &= ~uint32_t(kRenderFog);
}

// The gather pass skips what holds nothing to gather; a lamp that joins a list deep in such a part
// later, by any of the ways into a list, is found on the next pass, and one that leaves is not.
TEST(NodeDraw, GatherFindsALampThatJoinsAPartItSkipped) {
    View view;
    const T_Matrix identity;
    vrNodeRoom room("room");
    auto* outer = new vrNodeGroup("outer");
    auto* inner = new vrNodeGroup("inner");
    auto* probe = new vrNodeGroup("empty");  // a plain container: nothing of its own to gather
    inner->insertChild(0, probe);
    outer->insertChild(0, inner);
    room.insertChild(0, outer);
    auto lightsGathered = [&] {
        // Lights of global lamps pile up in the context from pass to pass, so only the difference
        // counts what this pass found.
        const int before = view.context.lightCount;
        room.gatherPass(0, identity, identity, &view.context);
        return view.context.lightCount - before;
    };
    EXPECT_EQ(lightsGathered(), 0);
    // The pass over a part without lamps leaves the answer "nothing here" stored up to the room.
    // The insertions below must undo it at each level above them, or the next pass would stop at
    // the room.
    EXPECT_FALSE(room.mayGather());

    auto globalLamp = [](const char* name) {
        auto* lamp = new vrNodeLamp(name);
        lamp->global = 1;
        return lamp;
    };
    vrNodeLamp* first = globalLamp("first");
    inner->insertChild(0, first);
    EXPECT_EQ(lightsGathered(), 1) << "inserted at a list's head";
    vrNodeLamp* second = globalLamp("second");
    // The third argument is the sibling to follow; a null pointer, as used below, means the end of
    // the list.
    inner->appendChild(0, second, probe);
    EXPECT_EQ(lightsGathered(), 2) << "linked after a sibling";
    vrNodeLamp* third = globalLamp("third");
    outer->appendChild(0, third, nullptr);
    EXPECT_EQ(lightsGathered(), 3) << "appended at a list's end";

    for (vrNodeLamp* lamp : {first, second, third}) {
        // A detached node belongs to the caller again, so it is deleted here. The lamps leave from
        // two depths, inner and outer, and both must reach the room's stored answer.
        EXPECT_EQ(lamp->detach(), 1);
        delete lamp;
    }
    EXPECT_EQ(lightsGathered(), 0);
    EXPECT_FALSE(room.mayGather()) << "nothing left to gather";
}

TEST(NodeDraw, WeatherFogClosesInOnEveryEnvironment) {
    // A room's environment keeps its colour and light under the weather's fog, but its fog
    // reaches no farther than the weather's; without weather fog it is the room's own.
    struct Case {
        bool weather;
        double roomStart, roomEnd, start, end;
    };
    // In these cases each bound comes out as the smaller of the two. Against weather fog of 40 to
    // 300, a room's 100 to 900 becomes 40 to 300, while 20 to 200 is closer already and stays.
    for (const Case c : {Case{false, 450, 1000, 450, 1000}, Case{true, 450, 1000, 40, 300},
                         Case{true, 20, 200, 20, 200}, Case{true, 100, 900, 40, 300}}) {
        View view;
        vrEnvironment weather;
        weather.fogStart = 40;
        weather.fogEnd = 300;
        weather.weatherFog = c.weather;
        // Has to come before the room is drawn, because the room's environment limits its fog by
        // what the weather has left in the context.
        weather.apply(&view.context, ViewerView{});
        vrNodeEnv room("env");
        room.fogStart = c.roomStart;
        room.fogEnd = c.roomEnd;
        room.fogColour = 5;
        double start = 0, end = 0;
        int colour = 0;
        room.insertChild(0, new Peek([&](vrRenderContext& context, uint32_t) {
            start = context.fogStart * context.nearDist;
            end = context.fogEnd * context.nearDist;
            colour = context.fogColour;
        }));
        room.render(0, &view.context);
        EXPECT_NEAR(start, c.start, 1e-3) << c.weather << " " << c.roomStart;
        EXPECT_NEAR(end, c.end, 1e-3) << c.weather << " " << c.roomEnd;
        EXPECT_EQ(colour, 5);
        // The flag outlives the view, so it is cleared for the next case, which may have no
        // weather fog.
        renderOptions &= ~uint32_t(kRenderFog);
    }
}

TEST(NodeDraw, SortNodeOrdersChildrenNearestFirst) {
    vrNodeSort sort("s");
    std::string log;
    const struct {
        const char* name;
        float y;
    } children[] = {{"c", 30}, {"a", 10}, {"b", 20}, {"d", 20}};
    for (const auto& c : children) {
        auto* p = new Probe(c.name, &log);
        p->sphere.centre = T_Vector(0, c.y, 0);
        // Appending keeps the order of the table, which is what decides between b and d at the
        // same distance. insertChild would turn it round.
        sort.appendChild(0, p, nullptr);
    }
    View view;
    sort.render(0, &view.context);
    EXPECT_EQ(log, "abdc") << "equal distances keep their order";
    log.clear();
    sort.render(RENDER_BACK_TO_FRONT, &view.context);
    EXPECT_EQ(log, "cdba");
}

// The order of the passes that carry a node along past nearer ones: steps within the tolerance
// (1e-5) are not moves, so a chain of them stays as it is even where its ends differ by more; the
// list is walked the other way round in the same order reversed.
TEST(NodeDraw, SortNodePassesKeepTheirOrderWithinTheTolerance) {
    const struct Case {
        std::vector<std::pair<const char*, float>> children;
        const char* order;
    } cases[] = {
        {{{"e", 5}, {"a", 1}, {"d", 4}, {"b", 2}, {"c", 3}}, "abcde"},
        {{{"a", 1.000008f}, {"b", 1.0f}, {"c", 0.999992f}}, "abc"},
        {{{"c", 0.99998f}, {"a", 1.000008f}, {"b", 1.0f}}, "cab"},
        {{{"b", 1.0f}, {"a", 1.000008f}, {"z", 0.5f}, {"c", 0.999992f}}, "zbca"},
        {{{"a", 1}}, "a"},
    };
    for (const Case& c : cases) {
        vrNodeSort sort("s");
        std::string log;
        for (const auto& [name, y] : c.children) {
            auto* p = new Probe(name, &log);
            p->sphere.centre = T_Vector(0, y, 0);
            sort.appendChild(0, p, nullptr);
        }
        View view;
        sort.render(0, &view.context);
        EXPECT_EQ(log, c.order);
        log.clear();
        sort.render(RENDER_BACK_TO_FRONT, &view.context);
        const std::string order = c.order;
        EXPECT_EQ(log, std::string(order.rbegin(), order.rend()));
        // Sorting relinks the nodes in place, so the new head must not keep a link back to a node
        // that once stood before it.
        EXPECT_EQ(sort.getList(0)->prevNode(), nullptr);
    }
}

// A call node (a truck) standing within a larger child's bounds (a drawing chunk) is drawn after
// that child, however near the eye the child's centre lies; call nodes keep their own order among
// themselves, and what does not hold them keeps its place by distance.
TEST(NodeDraw, SortNodeDrawsACallNodeAfterWhatHoldsIt) {
    struct Child {
        const char* name;
        float y, radius;
        bool call;
    };
    const struct Case {
        const char* what;
        std::vector<Child> children;
        const char* order;  // nearest first
    } cases[] = {
        {"a chunk centred nearer than the truck in it", {{"G", 10, 20, false}, {"t", 15, 0, true}}, "tG"},
        {"a chunk that does not reach the truck", {{"G", 10, 3, false}, {"t", 15, 0, true}}, "Gt"},
        {"a chunk farther than the truck", {{"G", 30, 20, false}, {"t", 15, 0, true}}, "tG"},
        {"two trucks in one chunk", {{"G", 10, 20, false}, {"u", 18, 0, true}, {"t", 15, 0, true}}, "tuG"},
        {"a small thing nearer than the chunk's centre",
         {{"H", 5, 2, false}, {"G", 10, 20, false}, {"t", 15, 0, true}},
         "HtG"},
        {"a truck in a nearer chunk and one in a farther",
         {{"F", 40, 8, false}, {"G", 10, 8, false}, {"u", 42, 0, true}, {"t", 12, 0, true}},
         "tGuF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vrNodeSort sort("s");
        std::string log;
        std::vector<std::unique_ptr<Probe>> called;
        for (const Child& child : c.children) {
            auto* probe = new Probe(child.name, &log);
            vrNode* node = probe;
            if (child.call) {
                // The sort node's list holds the call node and not the probe it calls, so the
                // probe needs an owner of its own.
                called.emplace_back(probe);
                auto* call = new vrNodeCall(child.name);
                call->called = probe;
                node = call;
            }
            // The sort looks at the call node's own centre and radius, so they are set on
            // whichever node goes into the list and not on the called probe.
            node->sphere.centre = T_Vector(0, child.y, 0);
            node->sphere.radius = child.radius;
            sort.appendChild(0, node, nullptr);
        }
        View view;
        sort.render(0, &view.context);
        EXPECT_EQ(log, c.order);
        log.clear();
        sort.render(RENDER_BACK_TO_FRONT, &view.context);
        const std::string order = c.order;
        // The rule for trucks is part of the one stored order, so back to front gives the exact
        // reverse: a chunk is then drawn before the truck standing in it.
        EXPECT_EQ(log, std::string(order.rbegin(), order.rend()));
    }
}

// A group that tells whether it still knows what the gather pass can find under it.
class KnowingGroup : public vrNodeGroup {
public:
    using vrNodeGroup::vrNodeGroup;
    bool gatherKnown() const { return gatherKnown_; }
};

// A sort reorders its list on each drawing: the gather pass follows the new order (either way
// round), and the containers above still know what is under them, as no node joined or left.
TEST(NodeDraw, SortReorderKeepsTheGatherAnswerAboveAndIsGatheredInItsNewOrder) {
    View view;
    const T_Matrix identity;
    KnowingGroup group("group");
    auto* sort = new vrNodeSort("s");
    group.insertChild(0, sort);
    std::string log;
    for (const auto& [name, y] : {std::pair{"c", 30.0f}, {"a", 10.0f}, {"b", 20.0f}}) {
        auto* p = new Probe(name, &log);
        p->sphere.centre = T_Vector(0, y, 0);
        sort->appendChild(0, p, nullptr);
    }
    // This first pass both shows the order before sorting and makes the group store its answer.
    // Without it, the check after the drawing would have nothing to preserve.
    group.gatherPass(0, identity, identity, &view.context);
    EXPECT_EQ(log, "cgagbg") << "the file's order before any drawing";
    ASSERT_TRUE(group.gatherKnown());
    // Drawing changes the list itself and not a copy, which is why the gather pass below meets the
    // children in sorted order without sorting anything.
    sort->render(0, &view.context);
    EXPECT_TRUE(group.gatherKnown()) << "a reorder within one list changes nothing above it";
    log.clear();
    group.gatherPass(0, identity, identity, &view.context);
    EXPECT_EQ(log, "agbgcg");
    log.clear();
    group.gatherPass(RENDER_BACK_TO_FRONT, identity, identity, &view.context);
    EXPECT_EQ(log, "cgbgag");
    // A node that leaves still makes the containers above look again.
    vrNode* nearest = sort->getList(0);
    ASSERT_EQ(nearest->detach(), 1);
    delete nearest;
    // Checked before the next pass, since that pass works the answer out again and stores it.
    EXPECT_FALSE(group.gatherKnown());
    log.clear();
    group.gatherPass(0, identity, identity, &view.context);
    EXPECT_EQ(log, "bgcg");
}

TEST(NodeDraw, CallNodeDrawsItsCalledNodeAtItsSpace) {
    std::string log;
    View view;
    vrNodeSpace space("sp");
    T_Matrix::translation(space.local, T_Vector(0, 20, 0));
    Probe shape("S", &log);
    vrNodeCall call("c");
    call.called = &shape;
    call.space = &space;
    call.sphere = vrSphere{T_Vector(0, 0, 0), 1};
    // Starts at 0, a value no frame shows here, so a called node that was never drawn fails the
    // check below.
    int depthWhileDrawn = 0;
    Peek depth([&](vrRenderContext& c, uint32_t) { depthWhileDrawn = c.worldDepth; });
    vrNodeCall plain("p");
    plain.called = &depth;
    plain.sphere = vrSphere{T_Vector(0, 10, 0), 1};
    EXPECT_EQ(call.render(0, &view.context), 1);
    EXPECT_EQ(plain.render(0, &view.context), 1);
    EXPECT_EQ(depthWhileDrawn, 1) << "no space: drawn in the current frame";
    EXPECT_EQ(view.context.worldDepth, 1);
    call.flags |= NODE_HIDDEN;
    EXPECT_EQ(call.render(0, &view.context), 0);
    const T_Matrix identity;
    EXPECT_EQ(call.gatherPass(0, identity, identity, &view.context), 0);
    // One letter for four calls involving two nodes: the hidden call node neither draws nor
    // gathers what it calls, and the peek writes nothing.
    EXPECT_EQ(log, "S");
}

TEST(NodeDraw, ProxyClipsTheCalledNodeByItsPlaneInTheViewFrame) {
    View view;
    view.lookFrom(T_Vector(0, 5, 0));
    T_Plane seen{};
    int planes = -1;
    uint32_t flagsSeen = 0;
    Peek geometry([&](vrRenderContext& c, uint32_t flags) {
        planes = c.clipPlaneCount;
        if (c.clipPlaneCount) seen = c.clipPlanes[0];
        flagsSeen = flags;
    });
    vrNodeCall source("src");
    source.called = &geometry;
    source.sphere = vrSphere{T_Vector(0, 20, 0), 2};
    vrNodeCall* proxy = source.makeProxy(source.sphere);
    proxy->clipPlane = T_Plane{0, 1, 0, -10};  // y > 10 in the world
    proxy->render(0, &view.context);
    // One plane, not two: the source, reached through its proxy, leaves its own clipping out.
    EXPECT_EQ(planes, 1);
    EXPECT_NEAR(seen.ny, 1.0f, 1e-6);
    // In the view frame y' = y - 5, so y > 10 becomes y' > 5 and d goes from -10 to -5. The normal
    // is unchanged, as the view only shifts.
    EXPECT_NEAR(seen.d, -5.0f, 1e-5) << "the eye at y = 5 moves the plane to y' = 5";
    EXPECT_EQ(flagsSeen & RENDER_THROUGH_PROXY, RENDER_THROUGH_PROXY);
    EXPECT_EQ(view.context.clipPlaneCount, 0);

    // The source clips itself too, except when it is drawn through its proxy.
    source.render(0, &view.context);
    EXPECT_EQ(planes, 1);
    // With the flag passed by hand and no proxy drawing, no plane is set at all, which shows that
    // the flag alone turns the source's clipping off.
    source.render(RENDER_THROUGH_PROXY, &view.context);
    EXPECT_EQ(planes, 0);
    // The link is cleared before the proxy is deleted, so that the source does not go out of scope
    // with a pointer to a deleted node.
    source.proxy = nullptr;
    delete proxy;
}

TEST(NodeDraw, SizeLevelSpriteChoosesByPixels) {
    vrNodeMSprite sprite("m");
    sprite.thresholds = {4, 16, 64};
    sprite.masks = {0, 1, 2};
    // Thresholds are least sizes: 20 reaches 4 and 16 but not 64, so level 1; 3 reaches none; 100
    // stays at the last level.
    EXPECT_EQ(sprite.levelFor(20), 1);
    EXPECT_EQ(sprite.levelFor(3), -1);
    EXPECT_EQ(sprite.levelFor(100), 2);

    View view;
    sprite.sizeSphere = vrSphere{T_Vector(0, -10, 0), 1};  // behind the viewer
    EXPECT_EQ(sprite.render(0, &view.context), 0);
    // 64 pixels wide: a sphere of radius 1 at depth 8 is 2 x 1 / 8 x 32 = 8 pixels: level 0, whose mask
    // index this context's empty table refuses.
    sprite.sizeSphere = vrSphere{T_Vector(0, 8, 0), 1};
    // The lowest threshold is now 100, far above the 8 pixels the sphere covers.
    sprite.thresholds = {100, 200, 300};
    EXPECT_EQ(sprite.render(0, &view.context), 0) << "too small for any level";
}

namespace {
int drawnByFunction = 0;
// Returns the running count, which is never zero here, so the node's result shows that the
// function was called.
int countDraw(uint32_t, vrRenderContext*, vrNode*) { return ++drawnByFunction; }
}  // namespace

TEST(NodeDraw, FunctionNodeCallsOnlyRegisteredFunctions) {
    // Static, because the registry is given its address and may be asked for it after this test
    // has ended.
    static vrSceneFunction counter{countDraw};
    registerSceneFunction("$$Counter", &counter);
    vrNodeFunction node("f");
    node.sphere = vrSphere{T_Vector(0, 10, 0), 1};
    View view;
    EXPECT_EQ(node.render(0, &view.context), 0) << "no function";
    node.function = &counter;
    EXPECT_EQ(node.render(0, &view.context), 1);
    vrNodeSpace impostor("i");
    // A name in a scene can resolve to an object of another kind. The node must recognise its
    // pointer as a registered function before calling through it, since a space node read as a
    // function would send the call to an arbitrary address.
    node.function = reinterpret_cast<vrSceneFunction*>(&impostor);
    EXPECT_EQ(node.render(0, &view.context), 0) << "a name given to something else";
    EXPECT_EQ(drawnByFunction, 1);
}

TEST(NodeDraw, NozGroupDrawsWithoutTheDepthBufferOnlyWhileItIsOn) {
    View view;
    // Starts with a value that neither check accepts, so a child that was never drawn cannot pass
    // for one drawn with the depth buffer off.
    uint32_t seen = 0xFFFFFFFF;
    for (const char* name : {"nozsky", "sky"}) {
        vrNodeStGroup group(name);
        group.sphere = vrSphere{T_Vector(0, 10, 0), 1};
        group.insertChild(0, new Peek([&](vrRenderContext&, uint32_t) { seen = renderOptions & kRenderDepth; }));
        renderOptions |= kRenderDepth;
        group.render(0, &view.context);
        EXPECT_EQ(seen, std::string(name) == "sky" ? uint32_t(kRenderDepth) : 0u) << name;
        EXPECT_EQ(renderOptions & kRenderDepth, uint32_t(kRenderDepth)) << "restored after " << name;
        // The second drawing starts with the depth buffer off. A group that simply switched it on
        // again afterwards, without remembering how it was, would fail here.
        renderOptions &= ~uint32_t(kRenderDepth);
        group.render(0, &view.context);
        EXPECT_EQ(seen, 0u);
        EXPECT_EQ(renderOptions & kRenderDepth, 0u);
    }
}

TEST(NodeDraw, BaseSegmentBoundsAndCulling) {
    vrNodeRSegment segment("r");
    segment.position = T_Vector(0, 10, 0);
    segment.sphere = vrSphere{T_Vector(0, 10, 0), 1};
    View view;
    // Without faces the result rests on the bounding sphere alone, so moving the sphere behind the
    // viewer is enough to change it.
    EXPECT_EQ(segment.render(0, &view.context), 1) << "visible with no faces";
    segment.sphere.centre = T_Vector(0, -10, 0);
    EXPECT_EQ(segment.render(0, &view.context), 0) << "culled";

    vrRFace face;
    face.vertexCount = 3;
    face.a = {-1, 1, 0};
    face.b = {0, 0, 2};
    segment.faces.push_back(face);
    segment.updateBounds();
    // The face's coordinates are relative to the segment's position. The mean of a is 0 and the
    // mean of b is (0 + 0 + 2) / 3, which here adds to z, while y stays at the position's 10.
    EXPECT_FLOAT_EQ(segment.sphere.centre.y, 10.0f);
    EXPECT_NEAR(segment.sphere.centre.z, 2.0f / 3.0f, 1e-6);
    T_Vector p;
    segment.getPosition(p);
    EXPECT_FLOAT_EQ(p.y, 10.0f);
}

TEST(Portals, MirrorReversesTheWindingWhileTheRoomBehindIsDrawn) {
    View view;
    TwoRooms rooms;
    rooms.door->mirror = 1;
    int parityWhileDrawn = -1;
    // The parity is global and holds only while the mirrored room is drawn, so a child of that
    // room has to read it. It must be back at 0 afterwards, or all later drawing would be wound
    // the wrong way.
    rooms.there.insertChild(0, new Peek([&](vrRenderContext&, uint32_t) { parityWhileDrawn = mirrorParity; }));
    rooms.here.render(0, &view.context);
    EXPECT_EQ(parityWhileDrawn, 1);
    EXPECT_EQ(mirrorParity, 0);
    // A mirror is still drawn through like an open door, although the gather pass does not cross
    // it.
    EXPECT_EQ(rooms.log, "TH");
}

// Placing moving objects: door proxies, planes splitting straddling calls, containers that take or refuse nodes.
#include "scene/node_call.h"
#include "scene/node_group.h"
#include "scene/node_lamp.h"
#include "scene/node_room.h"
#include "scene/node_sound.h"
#include "tests/nodes/node_fixture.h"

using namespace nodes;

namespace {

// Fixture for the door tests: room a holds a door in the plane y = 5, spanning x and z from -2 to
// 2, that leads into room b. The truck's sphere has radius 1.5, so within the door's rectangle it
// straddles the plane when its y lies between 3.5 and 6.5.
struct Placing {
    vrNodeRoom a{"a"}, b{"b"};
    vrNodeDoor* door = new vrNodeDoor("door");
    vrNodeSpace space{"sp"};
    vrNodeCall* truck = new vrNodeCall("truck");
    Placing() {
        door->setCorners(T_Vector(-2, 5, -2), T_Vector(2, 5, 2));
        door->roomBehind = &b;
        a.insertChild(0, door);
        // The truck keeps a pointer to the fixture's space, so at() moves it by rewriting that
        // matrix; call at() before placeNode, which decides from the position it finds.
        truck->space = &space;
        truck->sphere.radius = 1.5f;
    }
    void at(float x, float y) { T_Matrix::translation(space.local, T_Vector(x, y, 0)); }
};

}  // namespace

TEST(NodePlace, CallStraddlingADoorGetsAProxyInTheRoomBehind) {
    Placing p;
    p.at(0, 4.5f);
    EXPECT_EQ(p.a.placeNode(p.truck), 1);
    EXPECT_EQ(p.truck->parent, &p.a);
    ASSERT_NE(p.truck->proxy, nullptr);
    vrNodeCall* proxy = p.truck->proxy;
    EXPECT_EQ(proxy->parent, &p.b);
    EXPECT_EQ(proxy->called, p.truck);
    EXPECT_EQ(proxy->proxyFlag, 1u);
    EXPECT_FLOAT_EQ(proxy->sphere.centre.y, 4.5f);
    // The two clip planes are opposite halves of one cut, so truck and proxy each show their own
    // side. The offset is relative to the truck: door at 5 minus truck at 4.5 gives 0.5.
    EXPECT_FLOAT_EQ(proxy->clipPlane.d, -0.5f);
    EXPECT_FLOAT_EQ(p.truck->clipPlane.d, 0.5f);

    // A node that has its proxy gets no second one; detaching the source takes its proxy along.
    EXPECT_EQ(p.door->placeNode(p.truck), 0);
    // First in the list with nothing after it: the refused second placement added no other proxy.
    EXPECT_EQ(p.b.getList(0), proxy);
    EXPECT_EQ(proxy->nextNode(), nullptr);
    EXPECT_EQ(p.truck->detach(), 1);
    EXPECT_EQ(p.b.getList(0), nullptr) << "the proxy went with the detach";
    EXPECT_EQ(p.truck->proxy, nullptr);
    EXPECT_EQ(p.a.getList(0), p.door);
    // After the detach room a no longer lists the truck, so the test frees it.
    delete p.truck;
}

TEST(NodePlace, NoProxyBesideTheDoorOrWithTheDepthBuffer) {
    {
        Placing p;
        p.at(6, 4.5f);  // the sphere touches the door's plane outside its rectangle
        // The sphere covers x from 4.5 to 7.5, while the door ends at x = 2.
        p.a.placeNode(p.truck);
        EXPECT_EQ(p.truck->proxy, nullptr);
        EXPECT_EQ(p.b.getList(0), nullptr);
    }
    {
        Placing p;
        p.at(0, 4.5f);
        // Same position that produced a proxy above, so only this flag can make the difference. It
        // is global and must be cleared again for later tests.
        renderOptions |= kRenderDepth;
        p.a.placeNode(p.truck);
        renderOptions &= ~uint32_t(kRenderDepth);
        EXPECT_EQ(p.truck->proxy, nullptr);
        EXPECT_EQ(p.a.getList(0), p.truck) << "inserted first in the room's list";
    }
}

TEST(NodePlace, PlaneSplitsStraddlingCalls) {
    vrNodePlane plane("p");
    plane.plane = T_Plane{1, 0, 0, 0};
    vrNodeSpace space("sp");
    auto* inFront = new vrNodeCall("f");
    inFront->sphere.radius = 1;
    inFront->space = &space;
    // The sphere covers x from -0.5 to 1.5 and so crosses the plane x = 0: the call itself goes to
    // the front list 0, its proxy to the back list 2.
    T_Matrix::translation(space.local, T_Vector(0.5f, 0, 0));
    plane.placeNode(inFront);
    ASSERT_NE(inFront->proxy, nullptr);
    EXPECT_EQ(inFront->parent, &plane);
    EXPECT_EQ(plane.getList(0), inFront);
    EXPECT_EQ(plane.getList(2), inFront->proxy);
    EXPECT_FLOAT_EQ(inFront->proxy->clipPlane.nx, -1.0f);
    EXPECT_FLOAT_EQ(inFront->clipPlane.nx, 1.0f);

    vrNodeSpace far("far");
    // Covering x from -6 to -4, this sphere is wholly behind the plane, so the call itself lands
    // in list 2 unsplit.
    T_Matrix::translation(far.local, T_Vector(-5, 0, 0));
    auto* behind = new vrNodeCall("b");
    behind->sphere.radius = 1;
    behind->space = &far;
    plane.placeNode(behind);
    EXPECT_EQ(behind->proxy, nullptr);
    EXPECT_EQ(plane.getList(2), behind);
}

TEST(NodePlace, ContainersThatTakeOrRefuseNodes) {
    vrNodeStGroup withProxy("g");
    vrNodeStGroup proxyShape("shape");
    withProxy.collisionProxy = &proxyShape;
    auto* n = new vrNodeCall("n");
    // A group with a collision proxy refuses the node, which stays unplaced and can be offered to
    // outer below.
    EXPECT_EQ(withProxy.placeNode(n), 0);

    vrNodeStGroup outer("outer");
    auto* inner = new vrNodeSort("inner");
    outer.insertChild(0, inner);
    EXPECT_EQ(outer.placeNode(n), 1);
    EXPECT_EQ(n->parent, inner) << "the sort node inside takes every node offered";
}

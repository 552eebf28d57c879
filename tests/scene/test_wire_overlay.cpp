// The wire overlay: the faces of face-shaped event zones and the keys of a room's road paths drawn
// as lines, with the static objects' collision trees walked too.
#include <gtest/gtest.h>

#include <memory>

#include "display/palette.h"
#include "display/render_context.h"
#include "display/surface.h"
#include "scene/node_object.h"
#include "scene/node_room.h"
#include "scene/node_test.h"
#include "scene/wire_overlay.h"

namespace {

// A face of the zone, upright in front of the camera.
vrCFace face_ahead(float y) {
    vrCFace f;
    f.points = {T_Vector(-1, y, -1), T_Vector(1, y, -1), T_Vector(1, y, 1), T_Vector(-1, y, 1)};
    f.pointCount = 4;
    return f;
}

TEST(WireOverlay, DrawsZoneFacesAndRoadPathsInLines) {
    ibSurface surface{64, 64, 1, 0};
    ibPalette palette;
    palette.set_grey_ramp();
    surface.set_palette(&palette);
    vrRenderContext ctx{&surface};
    ctx.setCamera(T_Matrix(), T_Matrix());
    ctx.beginFrame(0);

    vrNodeRoom room("room");
    auto* zone = new vrNodeEvent(SHAPE_FACES, "zone");
    zone->surface.faces = {face_ahead(10), face_ahead(12)};
    room.insertChild(0, zone);
    auto* ball = new vrNodeEvent(SHAPE_BALL, "ball");  // no faces to draw
    room.insertChild(0, ball);
    // A static object whose collision tree holds one more faced zone.
    auto* object = new vrNodeStObject("house");
    auto proxy = std::make_unique<vrNodeEvent>(SHAPE_FACES, "house_zone");
    proxy->surface.faces = {face_ahead(14)};
    object->collisionProxy = proxy.get();
    room.insertChild(0, object);
    // One road path of four keys: three lines.
    room.roads = std::make_unique<RoomRoads>();
    const float keys[4][3] = {{0, 8, 0}, {0, 9, 0}, {0.5f, 10, 0}, {1, 11, 0}};
    road_network_add(room.roads->paths, new _Road(4, keys, 1, 0, 10.0));

    drawCounters = DrawCounters{};
    drawWireOverlay(&room, 0, &ctx);
    EXPECT_EQ(drawCounters.lines, 3u + 3u);
    drawWireOverlay(nullptr, 0, &ctx);
    drawWireOverlay(&room, 0, nullptr);
    EXPECT_EQ(drawCounters.lines, 6u);
    int lit = 0;
    for (int i = 0; i < 64 * 64; ++i) lit += surface.page()[i] != 0;
    EXPECT_GT(lit, 0);
    surface.set_palette(nullptr);
}

}  // namespace

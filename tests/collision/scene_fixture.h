// Small scenes for the collision tests, built node by node: faces, surface events, named trees,
// rooms and doors; and fatal errors caught with their text.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/diagnostics.h"
#include "platform/process.h"
#include "scene/collision_record.h"
#include "scene/face_geometry.h"
#include "scene/node.h"
#include "scene/node_call.h"
#include "scene/node_group.h"
#include "scene/node_object.h"
#include "scene/node_room.h"
#include "scene/node_test.h"

namespace collision_test {

// A convex face through the points, in their order; its front is the side their winding shows
// counter-clockwise.
inline vrCFace face(std::vector<T_Vector> points) {
    vrCFace f;
    f.points = std::move(points);
    f.pointCount = uint16_t(f.points.size());
    double sx = 0, sy = 0, sz = 0;
    for (const auto& p : f.points) sx += p.x, sy += p.y, sz += p.z;
    const double n = double(f.points.size());
    f.centre = T_Vector(float(sx / n), float(sy / n), float(sz / n));
    for (const auto& p : f.points) f.radius = std::max(f.radius, (p - f.centre).length());
    f.plane = plane_through(f.points[0], f.points[1], f.points[2]);
    return f;
}

// A rectangle x0..x1 by y0..y1 facing up, its height along y from z0 (at y0) to z1 (at y1).
inline vrCFace ground(float x0, float y0, float x1, float y1, float z0, float z1) {
    return face({{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z1}, {x0, y1, z1}});
}
inline vrCFace level(float x0, float y0, float x1, float y1, float z) { return ground(x0, y0, x1, y1, z, z); }

// A wall across x0..x1 at y, from z0 to z1, facing -y (towards a truck coming up the y axis).
inline vrCFace wall(float x0, float x1, float y, float z0, float z1) {
    return face({{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}});
}

// An event of convex faces with its record: kind, type and float values.
inline vrNodeEvent* face_event(uint32_t kind, uint32_t type, std::vector<float> values, std::vector<vrCFace> faces,
                               const char* name = nullptr) {
    auto* e = new vrNodeEvent(SHAPE_FACES, name);
    e->parameters.word0 = kind;
    e->parameters.word1 = type;
    e->parameters.count = uint32_t(values.size());
    for (float v : values) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        e->parameters.values.push_back(bits);
    }
    e->surface.faces = std::move(faces);
    e->surface.count = int32_t(e->surface.faces.size());
    e->surface.index.build(e->surface.faces);
    return e;
}

// A named collision tree as the world generator writes one: a static group whose collision
// proxy, a group of its own list, holds the events.
inline vrNodeStGroup* tree(const std::string& name, std::vector<vrNode*> events) {
    auto* outer = new vrNodeStGroup(name.c_str());
    auto* inner = new vrNodeStGroup((name + "c").c_str());
    for (auto it = events.rbegin(); it != events.rend(); ++it) inner->insertChild(0, *it);
    outer->insertChild(0, inner);
    outer->collisionProxy = inner;
    return outer;
}

// A door in the plane y = at, across x -half..half and z -half..half, crossed going +y.
inline vrNodeDoor* door_at(float at, float half, vrNode* behind, const char* name = "door") {
    auto* d = new vrNodeDoor(name);
    d->setCorners(T_Vector(-half, at, -half), T_Vector(half, at, half));
    d->roomBehind = behind;
    return d;
}

// Adds children in the order given.
inline void add(vrNodeParent& parent, std::vector<vrNode*> children) {
    for (auto it = children.rbegin(); it != children.rend(); ++it) parent.insertChild(0, *it);
}

// A node that answers what it is told and remembers how it was asked.
struct SpyNode : vrNode {
    explicit SpyNode(uint32_t answer_ = 0) : vrNode("spy", 0), answer(answer_) {}
    uint32_t query(uint32_t mode, vrCollision& record) override {
        ++calls;
        seen_mode = mode;
        seen = record;
        if (scribble) {
            record.start = T_Vector(1000, 1000, 1000);
            record.end = T_Vector(-1000, -1000, -1000);
        }
        return answer;
    }
    uint32_t answer = 0;
    bool scribble = false;  // moves the record's segment as a tree that maps it might
    int calls = 0;
    uint32_t seen_mode = 0;
    vrCollision seen;
};

// A node that hands every query to another and keeps the segments it was asked with.
struct CountingNode : vrNode {
    explicit CountingNode(vrNode* target_) : vrNode("counting", 0), target(target_) {}
    uint32_t query(uint32_t mode, vrCollision& record) override {
        segments.push_back({record.start, record.end});
        return target ? target->query(mode, record) : 0;
    }
    vrNode* target;
    std::vector<std::pair<T_Vector, T_Vector>> segments;
};

// Ground that answers every segment query with a contact halfway along it, its normal taken in
// turn from a list.
struct ScriptedGround : vrNode {
    explicit ScriptedGround(std::vector<T_Vector> normals_) : vrNode("scripted", 0), normals(std::move(normals_)) {}
    uint32_t query(uint32_t mode, vrCollision& record) override {
        if (!(mode & QUERY_COLLIDE) || normals.empty()) return 0;
        record.contactPoint = (record.start + record.end) * 0.5f;
        record.contactNormal = normals[next++ % normals.size()];
        record.event = nullptr;
        return 1;
    }
    std::vector<T_Vector> normals;
    size_t next = 0;
};

// Fatal errors end the test's action with their text instead of the process; the logs they write
// go to a scratch working directory.
class FatalCatcher : public ::testing::Test {
protected:
    void SetUp() override {
        old_cwd_ = std::filesystem::current_path();
        char pattern[] = "/tmp/haulway_collision_XXXXXX";
        dir_ = mkdtemp(pattern);
        std::filesystem::current_path(dir_);
        platform::set_exit_interceptor(platform::throw_process_exit);
        platform::set_message_box_handler([](const char*, const char* text) {
            text_() = text;
            return 1;
        });
        text_().clear();
    }
    void TearDown() override {
        platform::set_exit_interceptor(nullptr);
        platform::set_message_box_handler(nullptr);
        std::filesystem::current_path(old_cwd_);
        std::filesystem::remove_all(dir_);
    }
    // The fatal message of an action that must stop; empty (and a failure) when it went on.
    std::string fatal_of(const std::function<void()>& action) {
        try {
            action();
        } catch (const platform::ProcessExit&) {
            return text_();
        }
        ADD_FAILURE() << "no fatal error";
        return {};
    }

private:
    std::filesystem::path old_cwd_;
    std::string dir_;
    static std::string& text_() {
        static std::string text;
        return text;
    }
};

inline void expect_near(const T_Vector& got, const T_Vector& want, float tol = 1e-4f, const std::string& what = "") {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

}  // namespace collision_test

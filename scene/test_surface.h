// The test shape of test and event nodes, shared with the collision code (vrTestSurface), and its contact query.
#pragma once

#include <cstdint>
#include <vector>

#include "display/face.h"
#include "engine/math.h"
#include "scene/face_index.h"

class ByteReader;

enum vrShapeType : uint32_t {
    SHAPE_ALL = 0,
    SHAPE_BALL = 1,
    SHAPE_BALL_INNER = 2,
    SHAPE_CYLINDER = 3,
    SHAPE_CYLINDER_INNER = 4,
    SHAPE_PLANE = 5,
    SHAPE_FACES = 6,
    SHAPE_FENCE = 7,
};

// Query mode bits that the contact query and the nodes read.
constexpr uint32_t QUERY_INSIDE = 1;
constexpr uint32_t QUERY_SPHERE = 2;
constexpr uint32_t QUERY_COLLIDE = 4;

struct vrTestSurface {
    uint32_t shape = SHAPE_ALL;
    int32_t count = 0;              // faces (shape 6) or points (shape 7)
    T_Vector centre;                // balls and cylinders
    T_Vector axis;                  // cylinders
    float radius = 0.0f;            // balls and cylinders
    float halfLength = 0.0f;        // cylinders
    T_Plane plane;                  // shape 5
    std::vector<vrCFace> faces;     // shape 6
    vrFaceIndex index;              // shape 6: built for a long list as it is read
    std::vector<T_Vector> points;   // shape 7
};
using vrShape = vrTestSurface;

// Reads the payload of the shape code already stored; 0 when the payload does not fit what was
// read. Two equal consecutive fence points are a fatal internal error.
int readTestSurface(vrTestSurface& surface, ByteReader& in);

// 1 when the shape contains the point.
int testShapeContains(const vrTestSurface& surface, const T_Vector& p);

// Contact of a point (or, with QUERY_SPHERE, a sphere of the radius) moving from a to b with the
// shape. 0 for none (a and b untouched); else a holds the contact point and b the unit normal,
// and the result is 1, the 1-based face index or the fence segment number.
uint32_t collideNodeGeometry(const vrTestSurface& surface, uint32_t mode, T_Vector& a, T_Vector& b, float radius);

int collideFacePolygon(uint32_t mode, const vrCFace& face, T_Vector& a, T_Vector& b, float radius);
int collideFaceEdges(uint32_t mode, const vrCFace& face, T_Vector& a, T_Vector& b, float radius);
int collideFenceSegment(uint32_t mode, const T_Vector& p0, const T_Vector& p1, T_Vector& a, T_Vector& b,
                        float radius);

// Reading test shapes from the scene file and their containment test.
#include "scene/test_surface.h"

#include <cmath>

#include "engine/diagnostics.h"
#include "scene/face_geometry.h"
#include "scene/formats/byte_reader.h"

// Fills a test shape from the scene file's bytes and answers whether a point lies in it. Both
// functions switch on the shape code, which the caller must store before reading, since it decides
// which fields are read and used. Face and point counts are checked against the bytes left before
// the lists are resized, and a result of 0 may leave the shape partly filled.
int readTestSurface(vrTestSurface& s, ByteReader& in) {
    switch (s.shape) {
    case SHAPE_BALL:
    case SHAPE_BALL_INNER:
        read_vector(in, s.centre);
        s.radius = read_number(in);
        break;
    case SHAPE_CYLINDER:
    case SHAPE_CYLINDER_INNER:
        read_vector(in, s.centre);
        read_vector(in, s.axis);
        // The file holds the half-length before the radius.
        s.halfLength = read_number(in);
        s.radius = read_number(in);
        break;
    case SHAPE_PLANE:
        read_plane(in, s.plane);
        break;
    case SHAPE_FACES: {
        // Dividing the bytes left avoids the overflow that n * 40 could bring: 100 bytes allow at
        // most 2 faces.
        const uint32_t n = in.u32();
        // A convex face record takes at least 4 + 3 x 12 bytes.
        if (in.failed() || n > in.remaining() / 40) return 0;
        s.faces.resize(n);
        for (auto& face : s.faces) {
            if (!readCFace(face, in)) return 0;
        }
        s.count = int32_t(n);
        s.index.build(s.faces);
        break;
    }
    case SHAPE_FENCE: {
        const uint32_t n = in.u32();
        if (in.failed() || n > in.remaining() / 12) return 0;
        s.points.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            read_vector(in, s.points[i]);
            // Only neighbours are compared, so a fence may still end on its first point.
            if (i > 0 && s.points[i].equals(s.points[i - 1])) {
                char text[160];
                std::snprintf(text, sizeof text, "Point is equivalent in sequence %f %f %f", s.points[i].x,
                              s.points[i].y, s.points[i].z);
                internal_error(text);
            }
        }
        s.count = int32_t(n);
        break;
    }
    default:
        break;
    }
    return in.failed() ? 0 : 1;
}

int testShapeContains(const vrTestSurface& s, const T_Vector& p) {
    switch (s.shape) {
    case SHAPE_ALL:
        return 1;
    case SHAPE_BALL:
        return (p - s.centre).length() <= s.radius ? 1 : 0;
    case SHAPE_BALL_INNER:
        return (p - s.centre).length() > s.radius ? 1 : 0;
    case SHAPE_CYLINDER:
    case SHAPE_CYLINDER_INNER: {
        const T_Vector v = p - s.centre;
        // With a unit axis, h is the signed distance along it: centre 0, axis (0, 0, 1) and p (3,
        // 4, 2) give h = 2 and off = 5.
        const float h = dot(v, s.axis);
        const double off = (v - s.axis * h).length();
        const bool inside = std::fabs(h) <= s.halfLength && off <= s.radius;
        return (s.shape == SHAPE_CYLINDER) == inside ? 1 : 0;
    }
    case SHAPE_PLANE:
        return s.plane.nx * p.x + s.plane.ny * p.y + s.plane.nz * p.z + s.plane.d > 0.0f ? 1 : 0;
    default:
        return 0;
    }
}

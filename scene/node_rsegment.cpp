// Base-point segments: reading, bounds and drawing of outline faces at a point.
#include "scene/node_rsegment.h"

#include <algorithm>

#include "display/render_context.h"
#include "scene/face_geometry.h"
#include "scene/formats/byte_reader.h"

// Treats each outline face as vertices offset in x and z from one base point, all at that point's
// y. Loading takes the node's sphere from the file, updateBounds rebuilds it from the faces and
// position, and render tests it before drawing.
void rfaceBoundingSphere(const vrRFace& face, const T_Vector& base, vrSphere& out) {
    const size_t n = std::min(face.a.size(), face.b.size());
    out.centre = base;
    out.radius = 0.0f;
    if (n == 0) return;
    T_Vector sum;
    for (size_t i = 0; i < n; ++i) sum += T_Vector(base.x + face.a[i], base.y, base.z + face.b[i]);
    // The centre is the mean of the vertices, not the smallest enclosing sphere: offsets (0,0),
    // (3,0) and (0,3) give (1,1) and a radius of about 2.24.
    out.centre = sum / float(n);
    for (size_t i = 0; i < n; ++i) {
        const T_Vector p(base.x + face.a[i], base.y, base.z + face.b[i]);
        out.radius = std::max(out.radius, float((p - out.centre).length()));
    }
}

int vrNodeRSegment::getPosition(T_Vector& out) {
    out = position;
    return 1;
}

int vrNodeRSegment::load(ByteReader& in) {
    readSphere(sphere, in);
    read_vector(in, position);
    const uint32_t count = in.u32();
    // An outline face record takes at least 20 bytes of header and two 8-byte vertices.
    if (in.failed() || count > in.remaining() / 36) return 0;
    // The count was checked first, so a damaged one cannot cause a huge allocation; 100 bytes left
    // admit two faces.
    faces.resize(count);
    for (auto& face : faces) {
        if (!readRFace(face, in)) return 0;
    }
    return 1;
}

int vrNodeRSegment::render(uint32_t flags_, vrRenderContext* context) {
    if (!vrNode::render(flags_, context) || !context) return 0;
    if (!context->enterNode(sphere.centre, sphere.radius)) return 0;
    if (flags_ & RENDER_BACK_TO_FRONT) {
        for (size_t i = faces.size(); i-- > 0;) context->drawRSegment(position, faces[i]);
    } else {
        for (const auto& face : faces) context->drawRSegment(position, face);
    }
    return 1;
}

void vrNodeRSegment::updateBounds() {
    if (faces.empty()) return;
    // The first face replaces the old sphere, so outdated bounds never enter the merge.
    rfaceBoundingSphere(faces[0], position, sphere);
    for (size_t i = 1; i < faces.size(); ++i) {
        vrSphere s;
        rfaceBoundingSphere(faces[i], position, s);
        mergeSpheres(sphere, s);
    }
}

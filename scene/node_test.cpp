// Test nodes choose a child list by their shape, event nodes report their record, case nodes show one list.
#include "scene/node_test.h"

#include <cstring>

#include "display/render_context.h"
#include "scene/collision_record.h"
#include "scene/face_geometry.h"
#include "scene/formats/byte_reader.h"
#include "scene/names.h"

namespace {
// More child lists than any case node needs; a larger count is a damaged file.
constexpr uint32_t kMaxCaseLists = 1024;
}  // namespace

// The raw word is copied bit for bit rather than converted, so a stored 0x3F800000 comes back as
// 1.0f, not as a huge number. The fallback covers an event read with a count of zero.
float vrEventRecord::firstFloat(float fallback) const {
    if (values.empty()) return fallback;
    float f;
    std::memcpy(&f, &values[0], 4);
    return f;
}

// --- test ---

int vrNodeTest::load(ByteReader& in) {
    readSphere(sphere, in);
    if (!readTestSurface(surface, in)) return 0;
    return loadChildren(in, 2);
}

// List 0 is the inside of the shape and list 1 the outside; gatherPass and query use the same
// numbering, so the three must change together.
int vrNodeTest::render(uint32_t flags_, vrRenderContext* context) {
    if (!vrNode::render(flags_, context) || !context) return 0;
    renderList(testShapeContains(surface, context->topPosition()) ? 0 : 1, flags_, context);
    return 1;
}

int vrNodeTest::gatherPass(uint32_t flags_, const T_Matrix& placement, const T_Matrix& base,
                           vrRenderContext* context) {
    if (!vrNode::gatherPass(flags_, placement, base, context)) return 0;
    // Row 3 of the inverse is the point that base carries to the origin, expressed in this node's
    // own space, which is where the surface is defined.
    T_Matrix inverse;
    T_Matrix::invert(inverse, base);
    gatherList(testShapeContains(surface, inverse.row[3]) ? 0 : 1, flags_, placement, base, context);
    return 1;
}

// Picks the child lists the segment can touch. A segment that stays on one side asks that side's
// list alone; one that crosses the surface asks both, the start's side first.
uint32_t vrNodeTest::query(uint32_t flags_, vrCollision& record) {
    if (hidden()) return 0;
    record.testSurface = &surface;
    T_Vector s = record.start, t = record.end;
    s.transform(record.matrix);
    t.transform(record.matrix);
    // The collision call can overwrite both points, so it works on copies; s is still needed for
    // the inside test below.
    T_Vector a = s, b = t;
    bool crossing = collideNodeGeometry(surface, flags_, a, b, record.radius) != 0;
    // The second try runs the segment from end to start, for a surface that reports nothing in the
    // forward direction.
    if (!crossing) {
        a = t;
        b = s;
        crossing = collideNodeGeometry(surface, flags_, a, b, record.radius) != 0;
    }
    const bool startInside = testShapeContains(surface, s) != 0;
    if (!crossing) return queryList(startInside ? 0 : 1, flags_, record);
    const int first = startInside ? 0 : 1;
    for (int list : {first, 1 - first}) {
        const uint32_t r = queryList(list, flags_, record);
        // A hit counts only if its contact point lies on the side its list stands for. With the
        // start inside, a hit from list 0 that lies beyond the surface is passed over and list 1
        // is asked.
        if (r && (testShapeContains(surface, record.contactPoint) != 0) == (list == 0)) return r;
    }
    return 0;
}

// --- event ---

int vrNodeEvent::readParameters(ByteReader& in) {
    parameters.word0 = in.u32();
    parameters.word1 = in.u32();
    parameters.count = in.u32();
    // Checked before the resize so that a damaged count cannot demand a huge block. Dividing
    // avoids the overflow that count * 4 could have: with 10 bytes left, 2 values pass and 3 are
    // refused.
    if (in.failed() || parameters.count > in.remaining() / 4) return 0;
    parameters.values.resize(parameters.count);
    for (auto& v : parameters.values) v = in.u32();
    return in.failed() ? 0 : 1;
}

int vrNodeEvent::load(ByteReader& in) {
    // The kind comes from the constructor and decides the layout: kind 6 has no sphere and puts
    // its parameters before the surface, kind 7 adds a sphere and one skipped word, and other
    // kinds put the surface first.
    if (kind() == 6) {
        if (!readParameters(in)) return 0;
        return readTestSurface(surface, in);
    }
    readSphere(sphere, in);
    if (kind() == 7) {
        in.u32();
        if (!readParameters(in)) return 0;
        return readTestSurface(surface, in);
    }
    if (!readTestSurface(surface, in)) return 0;
    return readParameters(in);
}

// Returns 1 only when a record was posted, which happens for kind 0 alone. The context receives a
// pointer to this node's own record, not a copy.
int vrNodeEvent::render(uint32_t flags_, vrRenderContext* context) {
    if (!vrNode::render(flags_, context) || !context) return 0;
    if ((flags_ & RENDER_NO_EVENTS) || kind() != 0) return 0;
    context->postTestRecord(&parameters);
    return 1;
}

uint32_t vrNodeEvent::query(uint32_t flags_, vrCollision& record) {
    if (hidden() || !(flags_ & QUERY_INSIDE) || !(flags_ & QUERY_COLLIDE)) return 0;
    // These go in as the segment's ends and, after a hit, are read back as the contact point and
    // normal.
    T_Vector a = record.start, b = record.end;
    a.transform(record.matrix);
    b.transform(record.matrix);
    const uint32_t r = collideNodeGeometry(surface, flags_, a, b, record.radius);
    if (!r) return 0;
    record.contactPoint = a;
    record.contactNormal = b;
    record.event = &parameters;
    record.testSurface = &surface;
    record.contactKind = int32_t(r);
    record.hit = this;
    return 1;
}

// --- case ---

int vrNodeCase::load(ByteReader& in) {
    readSphere(sphere, in);
    const uint32_t lists = in.u32();
    selector = in.u32();
    const int32_t children = in.i32();
    if (in.failed() || lists > kMaxCaseLists) return 0;
    // The name must be longer than six characters so that something is left after the prefix. The
    // sixth character is skipped without being checked: "refer_door" looks up "door".
    if (name() && std::strncmp(name(), "refer", 5) == 0 && std::strlen(name()) > 6)
        scene_refer(name() + 6, reinterpret_cast<void**>(&referenced));
    return loadChildLists(in, children, int(lists));
}

// The list is looked up at each call, so a change to the selector, here or in a referenced case
// node, shows at the next draw.
int vrNodeCase::render(uint32_t flags_, vrRenderContext* context) {
    if (!vrNode::render(flags_, context)) return 0;
    renderList(current(), flags_, context);
    return 1;
}

int vrNodeCase::gatherPass(uint32_t flags_, const T_Matrix& placement, const T_Matrix& base,
                           vrRenderContext* context) {
    if (!vrNode::gatherPass(flags_, placement, base, context)) return 0;
    gatherList(current(), flags_, placement, base, context);
    return 1;
}

uint32_t vrNodeCase::query(uint32_t flags_, vrCollision& record) {
    if (hidden()) return 0;
    return queryList(current(), flags_, record);
}

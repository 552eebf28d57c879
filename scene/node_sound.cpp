// Sound sources heard from the listener's position, and groups drawn in order of distance.
#include "scene/node_sound.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "display/render_context.h"
#include "scene/collision_record.h"
#include "scene/face_geometry.h"
#include "scene/formats/byte_reader.h"
#include "scene/names.h"
#include "scene/node_access.h"

namespace {

// The ears lean 22.5 degrees from the x axis towards +y.
const T_Vector& rightEar() {
    static const T_Vector e = [] {
        T_Matrix r;
        T_Matrix::rotation_z(r, 3.14159265f / 8);
        T_Vector v(1, 0, 0);
        v.rotate(r);
        return v;
    }();
    return e;
}

const T_Vector& leftEar() {
    static const T_Vector e = [] {
        T_Matrix r;
        T_Matrix::rotation_z(r, -3.14159265f / 8);
        T_Vector v(-1, 0, 0);
        v.rotate(r);
        return v;
    }();
    return e;
}

float ear(const T_Vector& e, const T_Vector& u) { return (dot(e, u) + 1.0f) * 0.95f * 0.5f + 0.05f; }

}  // namespace

int vrNodeSound::load(ByteReader& in) {
    rateBase = in.i32();
    mode = in.u32();
    spare = in.u32();
    char soundName[32];
    in.name32(soundName);
    read_vector(in, position);
    read_vector(in, direction);
    innerAngle = read_number(in);
    outerAngle = read_number(in);
    nearDistance = read_number(in);
    farDistance = read_number(in);
    volume = read_number(in);
    if (in.failed()) return 0;
    scene_refer(soundName, &sound);
    return 1;
}

bool vrNodeSound::levels(const T_Matrix& m, float& left, float& right) const {
    left = right = volume;
    if (mode == 0) return true;
    if (mode > 3) return false;  // no defined levels: silent
    T_Vector u;
    float dist = 0.0f;
    if (mode == 1) {
        u = direction;
        u.rotate(m);
    } else {
        T_Vector p = position;
        p.transform(m);
        dist = float(p.length());
        p.normalized(u);
    }
    left = ear(leftEar(), u) * volume;
    right = ear(rightEar(), u) * volume;
    if (mode >= 2) {
        if (dist >= farDistance) return false;
        if (dist > nearDistance) {
            const float k = 1.0f - (dist - nearDistance) / (farDistance - nearDistance);
            left *= k;
            right *= k;
        }
    }
    if (mode == 3) {
        T_Vector a = -direction;
        a.rotate(m);
        const float angle = std::acos(std::clamp(dot(a, u), -1.0f, 1.0f));
        if (angle > outerAngle) return false;
        if (angle > innerAngle) {
            const float k = 1.0f - (angle - innerAngle) / (outerAngle - innerAngle);
            left *= k;
            right *= k;
        }
    }
    return true;
}

int vrNodeSound::gatherPass(uint32_t flags_, const T_Matrix& placement, const T_Matrix&, vrRenderContext*) {
    if ((flags_ & GATHER_NO_SOUNDS) || hidden()) return 0;
    float left, right;
    if (!levels(placement, left, right)) return 1;
    left = std::clamp(left, 0.0f, 1.0f);
    right = std::clamp(right, 0.0f, 1.0f);
    const int priority = int((left + right) * float(rateBase) * 0.5f);
    PlaySoundSafe(static_cast<SoundVoice*>(sound), left, right, priority);
    return 1;
}

int vrNodeSort::load(ByteReader& in) {
    readSphere(sphere, in);
    return loadChildren(in, 1);
}

void vrNodeSort::drawAfterWhatHolds(const std::vector<float>& radii, const std::vector<T_Vector>& places,
                                    std::vector<float>& distances) {
    // A call node (a truck, a loose box, an animated object) stands on or among the geometry of
    // the larger children whose bounds hold its place: a drawing chunk's ground, road and rails.
    // A chunk's centre may lie nearer the eye than the things standing in it (the chase camera
    // on a run-off whose chunk is centred there), and the chunk, drawn after them by that
    // distance alone, would cover them with its ground and rails. Each call node is therefore
    // counted a little nearer than every child whose sphere holds it, and the call nodes keep
    // their own order among themselves, nearest drawn last.
    constexpr float kAhead = 0.01f;
    // From the arrays of the walk alone (a call node's radius there is negative): the nodes are
    // not asked again.
    thread_local std::vector<size_t> calls;
    calls.clear();
    for (size_t i = 0; i < radii.size(); ++i)
        if (radii[i] < 0.0f) calls.push_back(i);
    if (calls.empty()) return;
    thread_local std::vector<float> own;
    own.clear();
    for (size_t c : calls) {
        own.push_back(distances[c]);
        for (size_t i = 0; i < radii.size(); ++i) {
            if (radii[i] > 0.0f && (places[c] - places[i]).length() <= radii[i])
                distances[c] = std::min(distances[c], distances[i] - kAhead);
        }
    }
    // Farthest first by their own distances, each nearer one kept nearer than the one before.
    thread_local std::vector<size_t> byOwn;
    byOwn.resize(calls.size());
    for (size_t k = 0; k < calls.size(); ++k) byOwn[k] = k;
    std::stable_sort(byOwn.begin(), byOwn.end(), [&](size_t a, size_t b) { return own[a] > own[b]; });
    for (size_t k = 1; k < byOwn.size(); ++k) {
        const size_t farther = calls[byOwn[k - 1]], nearer = calls[byOwn[k]];
        if (own[byOwn[k]] < own[byOwn[k - 1]])
            distances[nearer] = std::min(distances[nearer], distances[farther] - kAhead);
    }
}

void vrNodeSort::sortByDistance(const T_Vector& eye, const T_Matrix& toWorld) {
    // The children and their distances in arrays, each distance worked out once: a pass over the
    // list asked every node again (a cache miss each, and a route's room holds hundreds of
    // chunks), pass after pass. The passes are those of the list: the node carried along moves
    // behind each following node nearer than it by more than the tolerance, and they go on
    // until one moves nothing; the list is then linked in the order found.
    // The array is the order the last sort left, kept with the node: the walk that writes it
    // again fetches the nodes it names ahead of itself.
    std::vector<vrNode*>& nodes = order_;
    thread_local std::vector<float> distances;
    thread_local std::vector<T_Vector> places;
    thread_local std::vector<float> radii;
    distances.clear();
    places.clear();
    radii.clear();
    walkFetchingAhead(nodes, [&](vrNode* n) {
        T_Vector p;
        if (n->getPosition(p)) p.transform(toWorld);
        places.push_back(p);
        distances.push_back(float((eye - p).length()));
        radii.push_back(n->nodeType() == NT_CALL ? -1.0f : n->sphere.radius);
    });
    const size_t count = nodes.size();
    drawAfterWhatHolds(radii, places, distances);
    bool moved = false;
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t i = 0; i + 1 < count; ++i) {
            if (distances[i + 1] < distances[i] - 1e-5f) {
                std::swap(nodes[i], nodes[i + 1]);
                std::swap(distances[i], distances[i + 1]);
                swapped = true;
            }
        }
        moved = moved || swapped;
    }
    if (!moved) return;
    // The list keeps its nodes, only their order changes: not through detach (a call node's own
    // would drop its proxy, and any would make every container above look again for what it can
    // gather, every frame).
    head(0) = nodes[0];
    for (size_t i = 0; i < count; ++i) {
        nodes[i]->prev = i > 0 ? nodes[i - 1] : nullptr;
        nodes[i]->next = i + 1 < count ? nodes[i + 1] : nullptr;
    }
    orderChanged();
}

int vrNodeSort::render(uint32_t flags_, vrRenderContext* context) {
    if (!vrNode::render(flags_, context) || !context) return 0;
    sortByDistance(context->eyePosition(), context->worldStack[std::max(context->worldDepth, 1) - 1]);
    renderList(0, flags_, context);
    return 1;
}

int vrNodeSort::gatherPass(uint32_t flags_, const T_Matrix& placement, const T_Matrix& base,
                           vrRenderContext* context) {
    if (!vrNode::gatherPass(flags_, placement, base, context)) return 0;
    gatherList(0, flags_, placement, base, context);
    return 1;
}

uint32_t vrNodeSort::query(uint32_t flags_, vrCollision& record) {
    if (hidden()) return 0;
    return queryList(0, flags_, record);
}

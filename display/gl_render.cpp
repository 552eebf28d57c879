// 3D drawing on the OpenGL device: the state read from the render context and the material at draw
// time, faces and batches from their prepared vertices, outlines, clipped polygons and points.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "display/face_device.h"
#include "display/gl_device.h"
#include "display/image.h"
#include "display/material.h"
#include "display/palette.h"
#include "display/surface.h"
#include "display/triangle_list.h"

namespace gl = platform::gl;

namespace {

// Recorded in a slot by uploadSlot so that a change between lit and normal vertices forces a new
// upload, and read back by drawStrided to choose the vertex layout.
constexpr uint32_t kKindLit = 1, kKindNormal = 2;

// Writes the matrix for row vectors: three axes, then the translation in the last row. T_Matrix
// holds only x, y and z per row, so the fourth column is filled in here as 0, 0, 0, 1.
void store(float out[16], const T_Matrix& m)
{
    for (int r = 0; r < 4; ++r) {
        out[r * 4] = m.row[r].x;
        out[r * 4 + 1] = m.row[r].y;
        out[r * 4 + 2] = m.row[r].z;
        out[r * 4 + 3] = r == 3 ? 1.0f : 0.0f;
    }
}

// A negative or too large index gives null, which is how the chains of attached materials end.
const ibMaterial* material_at(const vrRenderContext& c, int index)
{
    return c.materials && index >= 0 && index < c.materialCount ? &c.materials[index] : nullptr;
}

// The next material of an attached chain, or null.
const ibMaterial* attached(const vrRenderContext& c, const ibMaterial& m) { return material_at(c, m.att); }

// A texture coordinate set the vertices carry: set 0 for one they do not.
uint32_t usable_set(int set, uint32_t extraSets)
{
    // Set 1 with one extra set stays 1; set 2 with one extra set falls back to 0, so a draw does
    // not ask for coordinates the buffer lacks.
    return set > 0 && uint32_t(set) <= extraSets ? uint32_t(set) : 0u;
}

}  // namespace

// Rebuilds state_ from nothing for one draw, so nothing set for the draw before carries over. It
// has to run before setMaterial, which reads the fog flag set here and may clear it, and before
// any override such as the cull mode of outlines. With placed false the matrices keep their
// defaults, for vertices that drawPolygon has already projected to the screen.
void GlDevice::placeState(vrRenderContext& c, bool placed)
{
    state_ = gl::State();
    if (placed) {
        // The innermost entry is depth - 1; a depth of 0 still reads entry 0 instead of running
        // off the front of the stack.
        store(state_.world, c.worldStack[std::max(c.worldDepth, 1) - 1]);
        // Camera x, y (depth), z (up) become the device's x, z, y.
        const T_Matrix& v = c.view;
        for (int r = 0; r < 4; ++r) {
            state_.view[r * 4] = v.row[r].x;
            state_.view[r * 4 + 1] = v.row[r].z;
            state_.view[r * 4 + 2] = v.row[r].y;
            state_.view[r * 4 + 3] = r == 3 ? 1.0f : 0.0f;
        }
        // The projection of the innermost door's entry, with depths far / (far - near) x (1 - near / y).
        const T_Matrix& t = c.portalStack[std::max(c.portalDepth, 1) - 1];
        // Taken as doubles because far - near and the products below lose digits in float; only
        // the results are narrowed.
        const double n = c.nearDist, f = c.farDist;
        float* p = state_.projection;
        std::fill(p, p + 16, 0.0f);
        p[0] = t.row[0].x;
        p[5] = t.row[2].z;
        p[8] = t.row[1].x;
        p[9] = t.row[1].z;
        // With p[11] = 1 the divisor is the distance itself. For near 1 and far 101 this gives
        // p[10] = 1.01 and p[14] = -1.01: distance 1 maps to depth 0, distance 2 to 0.505 and
        // distance 101 to 1. drawPolygon computes the same curve by hand, so the two have to
        // change together.
        p[10] = float(f / (f - n));
        p[11] = 1.0f;
        p[14] = float(-f * n / (f - n));
    }
    // The window: the device viewport that doors narrow, cut to the target, and its scissor.
    const ibRect r = c.target ? root_rect(*c.target) : ibRect{0, 0, width_ - 1, height_ - 1};
    const int vx = c.deviceViewport[0], vy = c.deviceViewport[1];
    // Entries 2 and 3 hold half sizes: 320 and 240 make a window of 640 x 480. The target's
    // rectangle is inclusive, hence the + 1 when its size limits the window.
    int vw = 2 * c.deviceViewport[2], vh = 2 * c.deviceViewport[3];
    vw = std::min(vw, r.x1 - r.x0 + 1);
    vh = std::min(vh, r.y1 - r.y0 + 1);
    state_.viewport[0] = vx;
    state_.viewport[1] = vy;
    state_.viewport[2] = vw;
    state_.viewport[3] = vh;
    // The scissor is the overlap of the window and the target, with exclusive right and lower
    // ends. When they do not meet, say a left of 100 and a right of 90, the size below becomes 0
    // and not a negative number.
    const int sx0 = std::max(vx, r.x0), sy0 = std::max(vy, r.y0);
    const int sx1 = std::min(vx + (c.winHalfW >> 19) + 1, r.x1 + 1), sy1 = std::min(vy + (c.winHalfH >> 19) + 1, r.y1 + 1);
    state_.scissor[0] = sx0;
    state_.scissor[1] = sy0;
    state_.scissor[2] = std::max(sx1 - sx0, 0);
    state_.scissor[3] = std::max(sy1 - sy0, 0);

    state_.depthTest = (renderOptions & kRenderDepth) ? 1 : 0;
    state_.depthWrite = 1;
    // Faces clockwise on the screen are dropped; a mirrored view turns them round.
    state_.cull = windingReversed ? 2 : 1;
    const ibPalette* palette = c.target ? c.target->palette_of() : nullptr;
    // fogColour_ belongs to the device, not to state_: with a negative index or no palette the
    // last colour stays in force.
    if (c.fogColour >= 0 && palette)
        for (int i = 0; i < 3; ++i)
            fogColour_[i] = palette->colours[c.fogColour & 0xFF][i] / 255.0f;
    state_.fog = (renderOptions & kRenderFog) ? 1 : 0;
    state_.specularOn = state_.fog;
    // Fog distances are given in multiples of the near distance: a fogEnd of 50 with near 2 ends
    // the fog at 100. drawPolygon uses the same product for its early exit.
    state_.fogStart = float(c.fogStart * c.nearDist);
    state_.fogEnd = float(c.fogEnd * c.nearDist);
    std::copy(fogColour_, fogColour_ + 3, state_.fogColour);
    // Ambient light is cut to whole steps of 1/255 first: 0.5 becomes 127 / 255, about 0.498.
    const float grey = float(int(c.ambient * 255.0)) / 255.0f;
    state_.ambientLight[0] = state_.ambientLight[1] = state_.ambientLight[2] = grey;
    const T_Vector& eye = c.eyePosition();
    state_.eye[0] = eye.x;
    state_.eye[1] = eye.y;
    state_.eye[2] = eye.z;
    int lamps = 0;
    // Lights of other types are skipped without using up a lamp, so the filled lamps stay
    // contiguous from 0. Once kMaxLamps are taken, the rest of the list is ignored; the order of
    // c.lights decides which ones count.
    for (int i = 0; i < c.lightCount && lamps < gl::kMaxLamps; ++i) {
        const vrLamp& l = c.lights[i];
        if (l.type < 1 || l.type > 3)
            continue;
        gl::Lamp& out = state_.lamps[lamps++];
        out.type = int(l.type);
        out.position[0] = l.position.x;
        out.position[1] = l.position.y;
        out.position[2] = l.position.z;
        out.direction[0] = l.direction.x;
        out.direction[1] = l.direction.y;
        out.direction[2] = l.direction.z;
        // Intensity is multiplied into the colour here, since it is not passed to the lamp
        // separately.
        out.colour[0] = l.red * l.intensity;
        out.colour[1] = l.green * l.intensity;
        out.colour[2] = l.blue * l.intensity;
        out.range = 1000.0f;
        out.falloff = 1.0f;
        out.attenuation[0] = l.attenuation0;
        out.attenuation[1] = l.attenuation1;
        out.attenuation[2] = l.attenuation2;
        // Both angles are doubled: a cone of 0.3 with a penumbra of 0.1 gives theta 0.6 and phi
        // 0.8.
        out.theta = 2.0f * l.cone;
        out.phi = 2.0f * (l.cone + l.penumbra);
    }
    state_.lampCount = lamps;
}

// Returns the id to bind, creating or restoring the texture on the way, or 0 when there is none to
// be had. It can therefore do device work in the middle of preparing a draw.
gl::TextureId GlDevice::textureOf(ibImage* image)
{
    if (!image)
        return 0;
    // A texture read before the device opened is made on first use; one of a closed device is
    // made again through the restore path.
    if (!image->texture && (image->flags & kImageLoaded) && !(image->flags & kImageTexture))
        ::create_texture(*image, (image->flags & kImageDirectRead) ? 1 : 0);
    if (!image->texture)
        return 0;
    if (texture_lost(*image))
        restore_texture(*image);
    // Checked again because the restore may not have produced a texture of a living generation; a
    // stale id must not be bound.
    return image->texture && alive(image->texture->generation) ? image->texture->id : 0;
}

// Turns the material and its attached chain into stages, one per material. Without multitexturing
// only the first material gets a stage, always with coordinate set 0, and drawStrided may draw the
// others as further passes. At least one stage results even for an untextured material, with
// texture 0. c.coordinateSet ends as the highest set asked for.
void GlDevice::setTextureStages(vrRenderContext& c, const ibMaterial& material)
{
    const bool multi = multiTexture();
    c.coordinateSet = multi ? material.coord : 0;
    int stage = 0;
    // The limit on stages also ends a chain that leads back to itself.
    for (const ibMaterial* m = &material; m && stage < gl::kMaxStages; m = multi ? attached(c, *m) : nullptr) {
        gl::Stage& s = state_.stages[stage];
        s = gl::Stage();
        if (stage > 0) {
            c.coordinateSet = std::max(c.coordinateSet, m->coord);
            ++pathCounters.layered;
        }
        if ((m->flags & kMatTextured) && m->texture) {
            const ibImage& image = *m->texture;
            s.texture = textureOf(m->texture);
            s.coordSet = multi ? uint32_t(std::max(m->coord, 0)) : 0u;
            // Keyed pictures are sampled unfiltered, as filtering would mix key texels into their
            // neighbours at the edges.
            s.point = (image.flags & kImageColourKey) ? 1 : 0;
            s.keyed = s.point;
            s.clamp = ((image.flags & 0x100) || (m->flags & kMatNoTile)) ? 1 : 0;
        }
        if (stage == 0) {
            s.colour = gl::StageOp::modulate;
            s.alpha = gl::StageOp::modulate;
        } else {
            // A further layer either multiplies the colour so far or is laid over it by its own
            // alpha. The result's alpha stays that of stage 0, so layers do not change how opaque
            // the surface is.
            s.colour = (m->flags & kMatTextured3) ? gl::StageOp::modulate : gl::StageOp::blend_texture_alpha;
            s.alpha = gl::StageOp::select_current;
        }
        ++stage;
        // An untextured material still takes its stage, but whatever is attached to it is not
        // reached.
        if (!(m->flags & kMatTextured))
            break;
    }
    state_.stageCount = stage;
}

// Fills the material half of state_ on top of placeState and remembers the material in c.material,
// where drawTriangleList picks it up. The pointer is kept, so the material has to stay in place
// until another one is set.
void GlDevice::setMaterial(vrRenderContext& c, const ibMaterial& m, bool deviceLighting)
{
    // Every material sets its own colour, alpha and specular: equal flags leave nothing behind.
    double a = c.currentColour * (1.0 - m.transparency) / 255.0;
    // Nearly opaque counts as opaque: currentColour 255 with transparency 0.005 gives 0.995,
    // raised to 1.
    if (a > 0.99)
        a = 1.0;
    float rgb[3] = {1.0f, 1.0f, 1.0f};
    const ibPalette* palette = c.target ? c.target->palette_of() : nullptr;
    // A textured material stays white, leaving the picture's colours unchanged, unless it asks for
    // its own colour as well. The mask keeps the index within the palette's 256 entries.
    if ((!(m.flags & kMatTextured) || (m.flags & kMatUseColour)) && palette)
        for (int i = 0; i < 3; ++i)
            rgb[i] = palette->colours[m.colour & 0xFF][i] / 256.0f;
    for (int i = 0; i < 3; ++i) {
        state_.diffuse[i] = state_.ambient[i] = rgb[i];
        state_.specular[i] = m.specular;
        state_.emissive[i] = 0.0f;
    }
    state_.diffuse[3] = state_.ambient[3] = float(a);
    state_.specular[3] = 0.0f;
    state_.power = float(m.power);
    state_.lighting = deviceLighting ? 1 : 0;
    state_.blend = (m.flags & kMatTransparent) ? 1 : 0;
    // A material can only switch fog off; it cannot bring back fog the render options left out.
    if (state_.fog && (m.flags & kMatNoFog))
        state_.fog = 0;
    if (renderOptions & kRenderDepth) {
        // Such a material is drawn whatever the depth buffer holds and leaves no depth behind, so
        // later faces are not hidden by it.
        state_.depthWrite = (m.flags & kMatNoDepth) ? 0 : 1;
        state_.depthAlways = (m.flags & kMatNoDepth) ? 1 : 0;
    }
    setTextureStages(c, m);
    c.material = &m;
}

// Makes sure the vertices lie in a range of a shared chunk and records that range in v.slot.
// Normal vertices win when both arrays are filled. Either kind takes 32 bytes a vertex, which lets
// both share a chunk; extra coordinates live in a parallel buffer at 8 bytes per set and vertex,
// so chunks are grouped by their number of sets. False means there is nothing to draw from.
bool GlDevice::uploadSlot(vrStridedVertices& v)
{
    const bool normals = !v.normalVertices.empty();
    const uint32_t kind = normals ? kKindNormal : kKindLit;
    const size_t n = normals ? v.normalVertices.size() : v.litVertices.size();
    if (n == 0)
        return false;
    const void* data = normals ? static_cast<const void*>(v.normalVertices.data()) : v.litVertices.data();
    const uint32_t sets = std::min<uint32_t>(v.extraSetCount, 7);
    // Four vertices with two extra sets need 4 x 2 x 2 = 16 floats. If the array is shorter, the
    // upload goes ahead with no extra sets rather than reading past its end.
    const bool extraFits = v.extra.size() >= n * sets * 2;
    DeviceSlot& slot = v.slot;
    // The range is kept only if generation, kind, vertex count and set count all still match; any
    // difference means the data no longer fits the place.
    if (slot.generation == generation_ && alive(slot.generation) && slot.kind == kind && slot.count == n &&
        slot.extraSets == (extraFits ? sets : 0)) {
        // Changed coordinates, as marked by prepareTexCoords, overwrite the same range; unchanged
        // vertices cost no upload at all.
        if (slot.dirty) {
            std::lock_guard<std::mutex> guard(lock_);
            const Chunk& chunk = chunks_[slot.buffer - 1];
            gl::update_buffer(chunk.vertices, size_t(slot.offset) * 32, data, n * 32);
            if (slot.extraSets)
                gl::update_buffer(chunk.extra, size_t(slot.offset) * slot.extraSets * 8, v.extra.data(),
                                  n * slot.extraSets * 8);
            slot.dirty = false;
        }
        return true;
    }
    // Has to come before the guard below: releaseSlot locks the same std::mutex, which one thread
    // must not lock twice.
    slot.release();
    const uint32_t useSets = extraFits ? sets : 0;
    std::lock_guard<std::mutex> guard(lock_);
    uint32_t chunkIndex = 0, offset = 0;
    bool placed = false;
    // An exact free place first, then the unused end of a chunk, then a new chunk.
    for (size_t i = 0; i < chunks_.size() && !placed; ++i) {
        Chunk& chunk = chunks_[i];
        if (chunk.sets != useSets)
            continue;
        for (size_t k = 0; k < chunk.free.size(); ++k) {
            // Free ranges are neither split nor joined: a hole of 6 vertices is not used for 4.
            // That suits faces, whose small vertex counts recur often.
            if (chunk.free[k].second == n) {
                offset = chunk.free[k].first;
                chunk.free.erase(chunk.free.begin() + long(k));
                chunkIndex = uint32_t(i);
                placed = true;
                break;
            }
        }
        // used never exceeds capacity, so the unsigned difference cannot wrap round.
        if (!placed && chunk.capacity - chunk.used >= n) {
            offset = chunk.used;
            chunk.used += uint32_t(n);
            chunkIndex = uint32_t(i);
            placed = true;
        }
    }
    if (!placed) {
        Chunk chunk;
        chunk.sets = useSets;
        // Small uploads share chunks of 32768 vertices, which is 1 MiB at 32 bytes each; a larger
        // one gets a chunk of exactly its size.
        chunk.capacity = uint32_t(std::max<size_t>(n, 32768));
        chunk.vertices = gl::create_buffer(nullptr, size_t(chunk.capacity) * 32);
        if (useSets)
            chunk.extra = gl::create_buffer(nullptr, size_t(chunk.capacity) * useSets * 8);
        if (!chunk.vertices)
            return false;
        chunk.used = uint32_t(n);
        chunks_.push_back(std::move(chunk));
        chunkIndex = uint32_t(chunks_.size() - 1);
    }
    const Chunk& chunk = chunks_[chunkIndex];
    gl::update_buffer(chunk.vertices, size_t(offset) * 32, data, n * 32);
    if (useSets)
        gl::update_buffer(chunk.extra, size_t(offset) * useSets * 8, v.extra.data(), n * useSets * 8);
    slot.generation = generation_;
    // Stored as index + 1, so that 0 can mean no range. Slots refer to chunks by position, so
    // chunks_ must not be reordered or shortened while slots of this generation are in use.
    slot.buffer = chunkIndex + 1;
    slot.offset = offset;
    slot.count = uint32_t(n);
    slot.extraSets = useSets;
    slot.kind = kind;
    slot.dirty = false;
    return true;
}

// Gives back what the slot holds on the device. The range goes on its chunk's free list for a
// later upload of the same count; the chunk's used mark does not move back.
void GlDevice::releaseSlot(DeviceSlot& slot)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Done before the range check, because a slot can own an index buffer without owning vertices:
    // drawStrided hangs the index buffer on indexOwner, which may be a different object from the
    // one drawn. Names from a dead generation are not deleted, as they no longer belong to this
    // device.
    if (slot.indexBuffer && alive(slot.generation))
        gl::delete_buffer(slot.indexBuffer);
    if (!alive(slot.generation) || slot.buffer == 0 || slot.buffer > chunks_.size())
        return;
    chunks_[slot.buffer - 1].free.emplace_back(slot.offset, slot.count);
}

// Draws uploaded vertices with the state that placeState and setMaterial left in state_, so both
// must have run. The later passes change state_ further, which does no harm only because the next
// draw starts with placeState again.
void GlDevice::drawStrided(vrRenderContext& c, vrStridedVertices& v, gl::Primitive primitive,
                           const ibMaterial& material, const uint16_t* indices, int indexCount,
                           vrStridedVertices* indexOwner)
{
    if (!uploadSlot(v))
        return;
    gl::Geometry geometry;
    {
        // The chunk's fields are copied out under the lock, since an upload on another thread may
        // grow chunks_ and move its elements.
        std::lock_guard<std::mutex> guard(lock_);
        const Chunk& chunk = chunks_[v.slot.buffer - 1];
        geometry.kind = v.slot.kind == kKindNormal ? gl::VertexKind::normal : gl::VertexKind::lit;
        geometry.vertexBuffer = chunk.vertices;
        geometry.vertexOffset = size_t(v.slot.offset) * 32;
        geometry.vertexCount = int(v.slot.count);
        geometry.extraBuffer = chunk.extra;
        geometry.extraSets = int(v.slot.extraSets);
        geometry.extraOffset = size_t(v.slot.offset) * v.slot.extraSets * 8;
    }
    if (indices && indexOwner && indexCount > 0) {
        DeviceSlot& owner = indexOwner->slot;
        // Indices are uploaded once per owner and reused without comparing them, so an owner's
        // index list has to stay the same for as long as its buffer lives.
        if (!owner.indexBuffer || !alive(owner.generation)) {
            owner.indexBuffer = gl::create_buffer(indices, size_t(indexCount) * 2);
            owner.generation = generation_;
        }
        geometry.indexBuffer = owner.indexBuffer;
        geometry.indexCount = indexCount;
    }
    const uint32_t sets = v.slot.extraSets;
    // The stages were set up from the materials alone; only here is it known which sets were
    // really uploaded.
    for (int i = 0; i < state_.stageCount; ++i)
        state_.stages[i].coordSet = usable_set(int(state_.stages[i].coordSet), sets);
    // One pass with several stages, or one draw with a single set of coordinates; otherwise one
    // pass per material of the attached chain, each over the one before.
    const uint32_t textureSets = (v.vertexFormat >> 8) & 0xFF;
    if (multiTexture() || textureSets <= 1) {
        gl::draw(state_, primitive, geometry);
        return;
    }
    const ibMaterial* pass = &material;
    // The first pass uses the state as prepared; each later one is blended over it with the
    // attached material's texture and set. The pass limit also ends a chain that loops.
    for (int passes = 0; pass && passes < gl::kMaxStages; ++passes) {
        state_.stages[0].coordSet = usable_set(pass->coord, sets);
        gl::draw(state_, primitive, geometry);
        pass = attached(c, *pass);
        if (!pass)
            break;
        ++pathCounters.layered;
        state_.blend = 1;
        state_.stages[0].texture = (pass->flags & kMatTextured) ? textureOf(pass->texture) : 0;
    }
}

// Works out moving, turning and reflecting coordinates on the CPU and writes them into the face's
// device vertices. Each call starts from the stored source coordinates, never from the last
// result, so animation does not drift. It must run before drawStrided, whose uploadSlot sends the
// marked data.
void GlDevice::prepareTexCoords(vrRenderContext& c, vrFace& face, const ibMaterial& material)
{
    vrStridedVertices& d = face.device.get();
    const bool normals = !d.normalVertices.empty();
    const size_t n = std::min<size_t>(face.vertexCount, normals ? d.normalVertices.size() : d.litVertices.size());
    const size_t sets = std::max<size_t>(face.uvSetCount, 1);
    const bool ownUV = (face.flags & kFaceOwnUV) != 0;
    int step = 0;
    for (const ibMaterial* m = &material; m && step < gl::kMaxStages; m = attached(c, *m), ++step) {
        if (!(m->flags & (kMatMove | kMatRotate | kMatEnvironment)))
            continue;
        pathCounters.reflected += (m->flags & kMatEnvironment) ? 1 : 0;
        pathCounters.rotated += (m->flags & kMatRotate) ? 1 : 0;
        const int k = int(usable_set(m->coord, d.extraSetCount));
        // The shift follows from the total time: a moveU of 0.1 at animTime 5 gives 0.5.
        const double du = m->moveU * c.animTime, dv = m->moveV * c.animTime;
        const double angle = m->rotation * c.animTime;
        const double ca = std::cos(angle), sa = std::sin(angle);
        T_Matrix reflect;
        if (m->flags & kMatEnvironment) {
            T_Vector normal = face.plane.normal();
            float azimuth = 0.0f, polar = 0.0f;
            normal.get_angles(azimuth, polar);
            // Tilted about x by the polar angle, then turned about z by the azimuth less a quarter
            // turn: the frame's z lies on the normal, its x across the face level with the ground
            // and its y down the face's slope, so that u runs across a reflecting face and v down it.
            T_Matrix tilt, turn;
            T_Matrix::rotation_x(tilt, -polar);
            T_Matrix::rotation_z(turn, azimuth - 1.5707963f);
            T_Matrix::invert(reflect, tilt * turn);
        }
        const T_Vector& viewer = c.topPosition();
        for (size_t i = 0; i < n; ++i) {
            const uint16_t index = face.indices[i];
            const vrVert* p = c.vertices && index < size_t(c.vertexTotal) ? &c.vertices[index] : nullptr;
            double u = 0.0, v = 0.0;
            // The face's own coordinates are interleaved by set: with two sets, vertex 3 and set 1
            // are at 2 x 3 + 1 = 7. If the face has none there, the shared vertex supplies them.
            if (ownUV && sets * i + size_t(k) < face.u.size()) {
                u = face.u[sets * i + size_t(k)];
                v = face.v[sets * i + size_t(k)];
            } else if (p && k == 0) {
                u = p->u;
                v = p->v;
            } else if (p && 2 * size_t(k) - 1 < p->extra.size()) {
                // A vertex's extra array starts at set 1: set 1 is at 0 and 1, set 2 at 2 and 3.
                u = p->extra[2 * size_t(k) - 2];
                v = p->extra[2 * size_t(k) - 1];
            }
            if (m->flags & kMatEnvironment) {
                // Without a position there is nothing to reflect, and the vertex keeps the
                // coordinates it has.
                if (!p)
                    continue;
                T_Vector r = p->position - viewer;
                r.rotate(reflect);
                // The lower bound avoids a division by zero when the viewer lies in the face's
                // plane. The result is centred on 0.5: envU 1, r.x 1 and z 2 give u = 0.75.
                const double z = std::fabs(r.z) < 1e-5 ? 1e-5 : std::fabs(r.z);
                u = m->envU * 0.5 * r.x / z + 0.5;
                v = m->envV * 0.5 * r.y / z + 0.5;
            } else {
                // Turning comes before moving, so the pivot applies to the source coordinates.
                // About (0.5, 0.5), a quarter turn takes (1, 0.5) to (0.5, 0).
                if (m->flags & kMatRotate) {
                    const double ru = u - m->rotPointU, rv = v - m->rotPointV;
                    u = m->rotPointU + ru * ca + rv * sa;
                    v = m->rotPointV - ru * sa + rv * ca;
                }
                if (m->flags & kMatMove) {
                    u += du;
                    v += dv;
                }
            }
            if (k == 0) {
                float& tu = normals ? d.normalVertices[i].tu : d.litVertices[i].tu;
                float& tv = normals ? d.normalVertices[i].tv : d.litVertices[i].tv;
                tu = float(u);
                tv = float(v);
            } else if ((i * d.extraSetCount + size_t(k) - 1) * 2 + 1 < d.extra.size()) {
                // Extra sets are stored vertex by vertex without set 0: with two extra sets,
                // vertex 3 and set 2 are at (3 x 2 + 1) x 2 = 14 and 15.
                d.extra[(i * d.extraSetCount + size_t(k) - 1) * 2] = float(u);
                d.extra[(i * d.extraSetCount + size_t(k) - 1) * 2 + 1] = float(v);
            }
        }
        d.slot.dirty = true;
    }
}

// Draws one face as a fan from its own device vertices, building them first if needed. The
// material comes before the coordinates and the coordinates before the draw, so that the upload
// carries this frame's values.
void GlDevice::drawFace(vrRenderContext& c, vrFace& face, const ibMaterial& m)
{
    if (!open_ || !c.target || !c.target->palette_of())
        return;
    const bool textured = (m.flags & kMatTextured) && (face.tag < 0 || face.tag > c.levelThreshold);
    // Device lighting needs normals in the vertices; otherwise the colours built into the lit
    // vertices are used.
    const bool lit = (face.flags & kFaceLit) && (renderOptions & kRenderIntensity);
    vrStridedVertices& d = face.device.get();
    // A face read while no device was open gets its vertices on first use.
    if (d.normalVertices.empty() && d.litVertices.empty() &&
        !build_face_device_vertices(face, c.vertices, size_t(c.vertexTotal), c.materials, c.materialCount,
                                    c.target->palette_of(), (renderOptions & kRenderIntensity) != 0, nullptr))
        return;
    // The array the face's lighting needs; nothing is drawn without it.
    if (lit ? d.normalVertices.empty() : d.litVertices.empty())
        return;
    placeState(c, true);
    setMaterial(c, m, lit);
    if (textured)
        prepareTexCoords(c, face, m);
    drawStrided(c, d, gl::Primitive::fan, m, nullptr, 0, nullptr);
}

// Sets state_.tint, so it has to follow placeState, which resets it. The palette is read without a
// test here; callers check the target and its palette first.
void GlDevice::tintPlainVertices(vrRenderContext& c, const ibMaterial& m)
{
    // Vertices made without their material hold only light: white (an outline's) or the light's
    // grey (an indexed batch's, shared with segments of other materials). The material's colour and
    // opacity come on top of it here as a face's own vertices have them built in (an untextured
    // material would else draw white).
    const ibPalette* palette = c.target->palette_of();
    if (!(m.flags & kMatTextured))
        for (int i = 0; i < 3; ++i)
            state_.tint[i] = palette->colours[m.colour & 0xFF][i] / 255.0f;
    const double alpha = 1.0 - m.transparency;
    state_.tint[3] = alpha > 0.99 ? 1.0f : float(std::clamp(alpha, 0.0, 1.0));
}

// Returns 0 if the batch or the context lacks something it needs, and 1 once the batch has been
// passed on.
int GlDevice::drawBatch(vrRenderContext& c, const DeviceBatch& batch)
{
    if (!open_ || !c.target || !c.target->palette_of() || !batch.vertices || !batch.material)
        return 0;
    placeState(c, true);
    setMaterial(c, *batch.material, batch.deviceLit);
    // Only indexed batches without device lighting hold bare light; tinting other vertices would
    // apply the colour twice.
    if (batch.indices && !batch.deviceLit)
        tintPlainVertices(c, *batch.material);
    const gl::Primitive primitive = batch.primitive == DeviceBatch::list    ? gl::Primitive::triangles
                                    : batch.primitive == DeviceBatch::strip ? gl::Primitive::strip
                                                                            : gl::Primitive::fan;
    drawStrided(c, *batch.vertices, primitive, *batch.material, batch.indices, batch.indexCount, batch.indexOwner);
    ++pathCounters.batches;
    return 1;
}

// Draws an outline that turns towards the viewer, building its vertices anew for each call because
// they depend on the view.
void GlDevice::drawRSegment(vrRenderContext& c, const T_Vector& position, const vrRFace& outline, const ibMaterial& m)
{
    if (!open_ || !c.target || !c.target->palette_of())
        return;
    const T_Vector p = position * c.cameraStack[std::max(c.cameraDepth, 1) - 1];
    // Written as a negated comparison so that a distance that is not a number is rejected too. The
    // test looks at the node's position alone, not at the outline's corners.
    if (!(p.y > 1.0f) || p.y >= c.farDist)
        return;
    const size_t n = outline.vertexCount;
    if (n < 3 || outline.a.size() < n || outline.b.size() < n)
        return;
    const bool ownUV = (outline.flags & kFaceOwnUV) && outline.u.size() >= n && outline.v.size() >= n;
    // The outline stands upright in the node's coordinates and turns to face the viewer.
    T_Matrix toCamera = c.worldStack[std::max(c.worldDepth, 1) - 1] * c.view, toNode;
    // The inverse carries the camera's depth axis back into the node's coordinates, where the
    // outline is built; the device then applies world and view as usual.
    T_Matrix::invert(toNode, toCamera);
    T_Vector ahead(0, 1, 0);
    ahead.rotate(toNode);
    ahead.normalize();
    const T_Vector up(0, 0, 1);
    T_Vector across = cross(ahead, up);
    // Looking straight up or down makes ahead parallel to up and their cross product vanish, so a
    // fixed axis stands in for a direction that could not be normalised.
    if (across.length() < 1e-5)
        across = T_Vector(1, 0, 0);
    else
        across.normalize();
    const bool third = outline.c.size() >= n;
    std::vector<DeviceLVertex> vertices(n);
    for (size_t i = 0; i < n; ++i) {
        T_Vector q = position + across * outline.a[i] + up * outline.b[i];
        if (third)
            q += ahead * outline.c[i];
        vertices[i] = {q.x, q.y, q.z, 0, 0xFFFFFFFFu, 0xFF000000u, ownUV ? outline.u[i] : 0.0f,
                       ownUV ? outline.v[i] : 0.0f};
    }
    placeState(c, true);
    setMaterial(c, m, false);
    tintPlainVertices(c, m);
    // Outlines are seen from both sides as they turn.
    state_.cull = 0;
    gl::Geometry geometry;
    geometry.kind = gl::VertexKind::lit;
    geometry.vertices = vertices.data();
    geometry.vertexCount = int(n);
    gl::draw(state_, gl::Primitive::fan, geometry);
    ++pathCounters.outlines;
}

// Draws a polygon whose corners are already in camera space, projecting them here instead of on
// the device. selector picks one of the context's two index lists.
void GlDevice::drawPolygon(vrRenderContext& c, uint32_t attributes, const ibMaterial& m, int count, int selector)
{
    if (!open_ || !c.target || count < 3)
        return;
    const ibPalette* palette = c.target->palette_of();
    if (!palette)
        return;
    const uint32_t* index = c.polygon[selector & 1];
    double minY = 1e30;
    for (int i = 0; i < count; ++i)
        minY = std::min(minY, double(c.workPos[index[i]].y));
    // A corner at or behind the eye cannot be projected, since the divisions below are by y; the
    // whole polygon is dropped.
    if (minY <= 0.0)
        return;
    // If even the nearest corner lies beyond the end of the fog, nothing but fog colour would
    // show.
    if ((renderOptions & kRenderFog) && minY > c.fogEnd * c.nearDist)
        return;
    placeState(c, false);
    setMaterial(c, m, false);
    const bool textured = (attributes & kRasterTextured) != 0;
    const bool shaded = (attributes & kRasterShaded) != 0;
    const double x0 = c.deviceViewport[0], y0 = c.deviceViewport[1];
    const double hw = c.deviceViewport[2], hh = c.deviceViewport[3];
    const double n = c.nearDist, f = c.farDist;
    const uint8_t* base = palette->colours[m.colour & 0xFF];
    const uint32_t alpha = uint32_t(std::clamp(int((1.0 - m.transparency) * 255.0), 0, 255)) << 24;
    std::vector<DeviceLVertex> vertices(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int k = int(index[i]);
        const T_Vector& w = c.workPos[k];
        const double px = w.x / w.y, pz = w.z / w.y;
        DeviceLVertex& out = vertices[size_t(i)];
        // With a left edge of 0 and a half width of 320, px of -1, 0 and 1 land on 0, 320 and 640.
        // The vertical sign is flipped because z points up while screen rows count down.
        out.x = float(x0 + hw * (px + 1.0));
        out.y = float(y0 + hh * (1.0 - pz));
        // The same depth as placed faces get, so that both kinds of drawing meet in one buffer.
        out.z = float(f / (f - n) * (1.0 - n / w.y));
        // The reciprocal distance travels as raw float bits in the reserved field, letting
        // textures be interpolated in perspective although the corners are already flat.
        const float rhw = float(1.0 / w.y);
        std::memcpy(&out.reserved, &rhw, 4);
        const double s = shaded ? std::clamp(double(c.workShade[k]), 0.0, 1.0) : 1.0;
        if (textured) {
            const uint32_t g = uint32_t(std::clamp(int(s * 255.0), 0, 255));
            out.colour = shaded ? (0xFF000000u | g << 16 | g << 8 | g) : 0xFFFFFFFFu;
        } else {
            auto channel = [&](uint8_t v) { return uint32_t(std::clamp(int(v * s / 256.0 * 255.0), 0, 255)); };
            out.colour = alpha | channel(base[0]) << 16 | channel(base[1]) << 8 | channel(base[2]);
        }
        out.specular = 0xFF000000u;
        out.tu = textured ? c.workU[k] : 0.0f;
        out.tv = textured ? c.workV[k] : 0.0f;
    }
    // setMaterial may have bound the material's texture; a polygon drawn without coordinates must
    // not sample it.
    if (!textured)
        state_.stageCount = 1, state_.stages[0].texture = 0;
    gl::Geometry geometry;
    geometry.kind = gl::VertexKind::screen;
    geometry.vertices = vertices.data();
    geometry.vertexCount = count;
    gl::draw(state_, gl::Primitive::fan, geometry);
}

// Points bring their own colours: setMaterial is not called and no stage is active, so no earlier
// material shows through.
void GlDevice::drawPoints(vrRenderContext& c, const DeviceLVertex* vertices, int count)
{
    if (!open_ || !c.target || !vertices || count <= 0)
        return;
    placeState(c, true);
    state_.stageCount = 0;
    state_.cull = 0;
    gl::Geometry geometry;
    geometry.kind = gl::VertexKind::lit;
    geometry.vertices = vertices;
    geometry.vertexCount = count;
    gl::draw(state_, gl::Primitive::points, geometry);
}

// Draws with whatever material was set last, and nothing if there is none.
void GlDevice::drawTriangleList(vrRenderContext& c, const DeviceLVertex* vertices, int vertexCount,
                                const uint16_t* indices, int indexCount)
{
    if (!open_ || !c.target || !c.material || !vertices || vertexCount <= 0)
        return;
    // Only whole triangles are drawn: 7 corners are cut to 6.
    const int corners = (indices ? indexCount : vertexCount) / 3 * 3;
    if (corners <= 0)
        return;
    // A list that names a vertex it does not hold is not drawn.
    if (indices && std::any_of(indices, indices + corners, [&](uint16_t i) { return i >= vertexCount; }))
        return;
    placeState(c, true);
    setMaterial(c, *c.material, false);
    gl::Geometry geometry;
    geometry.kind = gl::VertexKind::lit;
    geometry.vertices = vertices;
    geometry.vertexCount = indices ? vertexCount : corners;
    geometry.indices = indices;
    geometry.indexCount = indices ? corners : 0;
    gl::draw(state_, gl::Primitive::triangles, geometry);
}

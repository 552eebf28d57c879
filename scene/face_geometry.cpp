// Reading face records of the scene file and the sphere and plane operations of meshes.
#include "scene/face_geometry.h"

#include <cmath>

#include "scene/formats/byte_reader.h"

// Turns face records from a scene file into mesh faces, and derives the planes, spheres and
// texture scales that go with them. Each face reader takes the fixed header first, checks the
// counts against the bytes left, and only then allocates and reads the vertices; it returns 1 on
// success and 0 on failure, when the face may be half filled. The load state, one per thread,
// supplies the material count, the lighting mode and the running face serial, so it must be set up
// before faces are read. A face that uses shared vertices also needs their array loaded first.
vrSceneLoadState& sceneLoadState() {
    thread_local vrSceneLoadState state;
    return state;
}

T_Vector vector_sub(const T_Vector& a, const T_Vector& b) {
    T_Vector r;
    r.x = a.x - b.x;
    r.y = a.y - b.y;
    r.z = a.z - b.z;
    return r;
}

double vector_length(const T_Vector& v) {
    // Squares are taken in double because a huge coordinate is allowed: 1e30 squared would
    // overflow a float.
    return std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
}

// A number that is no number (NaN, an infinity) would spread through every sum it enters, the
// drawing's and the collisions': a coordinate, a texture coordinate, a radius, the fog. The file
// that holds one is damaged, and its reading fails. A huge number is still a number and is kept.
void check_number(ByteReader& in, double value) {
    if (!std::isfinite(value)) in.fail();
}

// A rejected value is still returned, so callers must ask in.failed() before they rely on what
// they read.
float read_number(ByteReader& in) {
    const float value = in.f32();
    check_number(in, value);
    return value;
}

void read_vector(ByteReader& in, T_Vector& v) {
    v.x = read_number(in);
    v.y = read_number(in);
    v.z = read_number(in);
}

void read_plane(ByteReader& in, T_Plane& plane) {
    plane.nx = read_number(in);
    plane.ny = read_number(in);
    plane.nz = read_number(in);
    plane.d = read_number(in);
}

// The normal is (b - a) x (c - a), so the order of the points picks the side it faces. Points
// (0,0,2), (1,0,2), (0,1,2) give normal (0,0,1) and d = -2; swapping the last two turns both
// signs.
T_Plane plane_through(const T_Vector& a, const T_Vector& b, const T_Vector& c) {
    T_Vector e1 = vector_sub(b, a), e2 = vector_sub(c, a);
    double nx = double(e1.y) * e2.z - double(e1.z) * e2.y;
    double ny = double(e1.z) * e2.x - double(e1.x) * e2.z;
    double nz = double(e1.x) * e2.y - double(e1.y) * e2.x;
    double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    // The length is twice the triangle's area. Points that coincide or lie in a line give no
    // direction, and the plane becomes all zero instead of a division by almost nothing.
    if (len >= 1e-5) {
        nx /= len;
        ny /= len;
        nz /= len;
    } else {
        nx = ny = nz = 0.0;
    }
    T_Plane p;
    p.nx = float(nx);
    p.ny = float(ny);
    p.nz = float(nz);
    p.d = float(-(nx * a.x + ny * a.y + nz * a.z));
    return p;
}

const T_Vector& faceLightDirection() {
    // (0, 1, 0) turned about X by pi/4, then about Z by pi/6.
    static const T_Vector direction = [] {
        const double c4 = std::cos(3.1415926 / 4), s4 = std::sin(3.1415926 / 4);
        const double c6 = std::cos(3.1415926 / 6), s6 = std::sin(3.1415926 / 6);
        T_Vector d;
        // About (-0.354, 0.612, 0.707), of length 1, so its dot product with a unit normal stays
        // within -1 to 1.
        d.x = float(-c4 * s6);
        d.y = float(c4 * c6);
        d.z = float(s4);
        return d;
    }();
    return direction;
}

void readSphere(vrSphere& sphere, ByteReader& in) {
    read_vector(in, sphere.centre);
    sphere.radius = read_number(in);
}

void readVertexSphere(vrVert& vertex, ByteReader& in) {
    read_vector(in, vertex.position);
    vertex.u = read_number(in);
    vertex.v = read_number(in);
}

namespace {

// A face of n vertices needs at least this many bytes; checked before anything is allocated.
size_t minimumVertexBytes(uint32_t flags, uint32_t uvSets) {
    // The vertex index takes 4 bytes, each texture set 8, and stored light 12 as a normal or 4 as
    // an intensity. A vertex with two sets and a stored normal needs 4 + 16 + 12 = 32.
    size_t bytes = 4;
    if (flags & kFaceOwnUV) bytes += 8u * uvSets;
    if ((flags & kFaceVertexLight) && (flags & kFaceLightStored)) bytes += (flags & kFaceLit) ? 12 : 4;
    return bytes;
}

// A vertex's own texture coordinates: one (u, v) pair for each set.
void readOwnUV(ByteReader& in, std::vector<float>& u, std::vector<float>& v, uint32_t vertex, uint32_t sets) {
    for (uint32_t s = 0; s < sets; ++s) {
        // All sets of one vertex lie together: with 3 sets, set 1 of vertex 2 is element 7.
        u[size_t(vertex) * sets + s] = read_number(in);
        v[size_t(vertex) * sets + s] = read_number(in);
    }
}

bool materialFits(uint32_t material) {
    // Widened to 64 bits so that an index with its top bit set stays large instead of turning
    // negative.
    return int64_t(material) < int64_t(sceneLoadState().materialCount);
}

}  // namespace

int readFace(vrFace& face, ByteReader& in, const vrVertexArray& vertices) {
    vrSceneLoadState& state = sceneLoadState();
    const uint32_t fileFlags = in.u32();
    // Bit 0 has the opposite sense in the file and is turned over here; readRFace takes its flags
    // as they are.
    face.flags = uint16_t(fileFlags ^ 1u);
    face.uvSetCount = uint16_t((face.flags >> 8) & 0xFF);
    face.brightness = read_number(in);
    face.tag = int16_t(in.u32());
    const uint32_t material = in.u32();
    face.material = int16_t(material);
    face.vertexCount = uint16_t(in.u32());
    // Kept in 16 bits, so serials repeat after 65536 faces. A face that fails further down has
    // already used its number.
    face.serial = uint16_t(state.faceSerial++);
    // Only the low half of the material word counts, and 0x8000 or more is refused because the
    // stored index would be negative.
    if (in.failed() || !materialFits(material & 0xFFFF) || face.material < 0) return 0;
    const uint32_t n = face.vertexCount;
    // The flags hold the number of sets beyond the first: 0 in bits 8 to 15 means one set. This
    // must precede the size check, which depends on the final count.
    if (face.flags & kFaceOwnUV) face.uvSetCount = uint16_t(face.uvSetCount + 1);
    // Three vertices make the plane; the whole record must lie in what was read.
    if (n < 3 || size_t(n) * minimumVertexBytes(face.flags, face.uvSetCount) > in.remaining()) return 0;

    face.indices.assign(n, 0);
    if (face.flags & kFaceOwnUV) {
        face.u.assign(size_t(n) * face.uvSetCount, 0.0f);
        face.v.assign(size_t(n) * face.uvSetCount, 0.0f);
    }
    const bool lit = face.flags & kFaceLit;
    // When the device does the lighting the normals are kept for it; otherwise they are reduced to
    // one light value per vertex.
    const bool useNormals = lit && state.deviceLighting;
    if (face.flags & kFaceVertexLight) {
        if (useNormals) face.normals.assign(n, T_Vector());
        else face.light.assign(n, 0.0f);
    }
    // These values stand when the face has vertex light but none stored: a lit face then gets 0.5
    // from the zero normal, an unlit one 0.
    T_Vector normal;
    normal.x = normal.y = normal.z = 0.0f;
    float intensity = 0.0f;
    const T_Vector& L = faceLightDirection();
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t index = in.u32();
        if (index >= vertices.count) return 0;
        face.indices[i] = uint16_t(index);
        // Indices are stored in 16 bits, so a larger one would silently point to another vertex.
        if (index > 0xFFFF) return 0;
        if (face.flags & kFaceOwnUV) readOwnUV(in, face.u, face.v, i, face.uvSetCount);
        if (face.flags & kFaceVertexLight) {
            if (face.flags & kFaceLightStored) {
                if (lit) read_vector(in, normal);
                else intensity = read_number(in);
            }
            if (useNormals) {
                face.normals[i] = normal;
            } else if (lit) {
                // Maps the cosine from -1..1 to 0..1: a normal towards the light gives 1, one
                // across it 0.5, one away from it 0.
                face.light[i] = float((double(normal.x) * L.x + double(normal.y) * L.y +
                                       double(normal.z) * L.z + 1.0) * 0.5);
            } else {
                face.light[i] = intensity;
            }
        }
    }
    if (in.failed()) return 0;

    const vrVert& p0 = vertices.vertices[face.indices[0]];
    const vrVert& p1 = vertices.vertices[face.indices[1]];
    float du, dv;
    if (face.flags & kFaceOwnUV) {
        // Element uvSetCount is the first set of vertex 1, so the difference runs along the face's
        // first edge.
        du = face.u[face.uvSetCount] - face.u[0];
        dv = face.v[face.uvSetCount] - face.v[0];
    } else {
        du = p1.u - p0.u;
        dv = p1.v - p0.v;
    }
    const double t = std::sqrt(double(du) * du + double(dv) * dv);
    const double edge = vector_length(vector_sub(p1.position, p0.position));
    // World length per unit of texture coordinate: an edge 10 long that spans 0.5 gives 20. An
    // edge with no texture span gets infinity, which avoids dividing by zero.
    face.texelScale = t == 0.0 ? INFINITY : float(edge / t);
    computeFacePlane(face, vertices);
    return 1;
}

// Only the first three corners define the plane. With fewer corners, or one outside the vertex
// array, the old plane is left as it is.
void computeFacePlane(vrFace& face, const vrVertexArray& vertices) {
    if (face.indices.size() < 3) return;
    for (int k = 0; k < 3; ++k) {
        if (face.indices[k] >= vertices.count) return;
    }
    face.plane = plane_through(vertices.vertices[face.indices[0]].position,
                               vertices.vertices[face.indices[1]].position,
                               vertices.vertices[face.indices[2]].position);
}

int readRFace(vrRFace& face, ByteReader& in) {
    vrSceneLoadState& state = sceneLoadState();
    face.flags = uint16_t(in.u32());
    // Passes over the word that readFace keeps as brightness.
    in.skip(4);
    face.tag = uint16_t(in.u32());
    const uint32_t material = in.u32();
    face.material = uint16_t(material);
    face.vertexCount = uint16_t(in.u32());
    face.serial = uint16_t(state.faceSerial++);
    face.uvSetCount = uint16_t((face.flags >> 8) & 0xFF);
    if (face.flags & kFaceOwnUV) face.uvSetCount = uint16_t(face.uvSetCount + 1);
    if (in.failed() || !materialFits(material)) return 0;
    const uint32_t n = face.vertexCount;
    // The pair a, b takes 8 bytes and each own texture set 8 more. Two vertices are enough here,
    // since no plane is made and the texture scale needs just one edge.
    const size_t perVertex = 8 + ((face.flags & kFaceOwnUV) ? 8u * face.uvSetCount : 0);
    if (n < 2 || size_t(n) * perVertex > in.remaining()) return 0;
    face.a.assign(n, 0.0f);
    face.b.assign(n, 0.0f);
    if (face.flags & kFaceOwnUV) {
        face.u.assign(size_t(n) * face.uvSetCount, 0.0f);
        face.v.assign(size_t(n) * face.uvSetCount, 0.0f);
    }
    for (uint32_t i = 0; i < n; ++i) {
        face.a[i] = read_number(in);
        face.b[i] = read_number(in);
        if (face.flags & kFaceOwnUV) readOwnUV(in, face.u, face.v, i, face.uvSetCount);
    }
    if (in.failed()) return 0;
    // Without own texture coordinates texelScale keeps its earlier value.
    if (face.flags & kFaceOwnUV) {
        const double da = face.a[1] - face.a[0], db = face.b[1] - face.b[0];
        const double du = face.u[face.uvSetCount] - face.u[0];
        const double dv = face.v[face.uvSetCount] - face.v[0];
        const double t = std::sqrt(du * du + dv * dv);
        face.texelScale = t == 0.0 ? INFINITY : float(std::sqrt(da * da + db * db) / t);
    }
    return 1;
}

int readCFace(vrCFace& face, ByteReader& in) {
    const uint32_t n = in.u32();
    // The count must fit the 16-bit pointCount, and at 12 bytes a point the whole list must be
    // present before it is allocated.
    if (in.failed() || n < 3 || n > 0xFFFF || size_t(n) * 12 > in.remaining()) return 0;
    face.pointCount = uint16_t(n);
    face.points.assign(n, T_Vector());
    double sx = 0, sy = 0, sz = 0;
    for (auto& p : face.points) {
        read_vector(in, p);
        sx += p.x;
        sy += p.y;
        sz += p.z;
    }
    face.plane = plane_through(face.points[0], face.points[1], face.points[2]);
    // The centre is the mean of the points, and the radius reaches the farthest one, so the sphere
    // holds them all but need not be the smallest.
    face.centre.x = float(sx / n);
    face.centre.y = float(sy / n);
    face.centre.z = float(sz / n);
    face.radius = 0.0;
    for (const auto& p : face.points) {
        face.radius = std::max(face.radius, vector_length(vector_sub(p, face.centre)));
    }
    // A bad number is noticed only here, after the sums; the results are then worthless and the 0
    // tells the caller so.
    return in.failed() ? 0 : 1;
}

void mergeSpheres(vrSphere& a, const vrSphere& b) {
    T_Vector d = vector_sub(a.centre, b.centre);
    const double len = vector_length(d);
    if (len < 1e-5) {
        d.x = d.y = d.z = 0.0f;
    } else {
        // The unit vector points from b towards a, so p1 is the outer end of a and p2 the outer
        // end of b. Radius 1 at x = 0 and radius 2 at x = 10 give ends -1 and 12, hence centre 5.5
        // and radius 6.5.
        d.x = float(d.x / len);
        d.y = float(d.y / len);
        d.z = float(d.z / len);
    }
    T_Vector p1, p2;
    p1.x = a.centre.x + d.x * a.radius;
    p1.y = a.centre.y + d.y * a.radius;
    p1.z = a.centre.z + d.z * a.radius;
    p2.x = b.centre.x - d.x * b.radius;
    p2.y = b.centre.y - d.y * b.radius;
    p2.z = b.centre.z - d.z * b.radius;
    a.centre.x = (p1.x + p2.x) * 0.5f;
    a.centre.y = (p1.y + p2.y) * 0.5f;
    a.centre.z = (p1.z + p2.z) * 0.5f;
    a.radius = float(vector_length(vector_sub(p1, p2)) * 0.5);
}

void faceBoundingSphere(const vrFace& face, const vrVertexArray& vertices, vrSphere& out) {
    double sx = 0, sy = 0, sz = 0;
    size_t n = 0;
    for (uint16_t index : face.indices) {
        // Indices outside the array are left out here and in the radius loop alike. A vertex used
        // twice weighs twice in the mean.
        if (index >= vertices.count) continue;
        const T_Vector& p = vertices.vertices[index].position;
        sx += p.x;
        sy += p.y;
        sz += p.z;
        ++n;
    }
    // With no usable vertex the caller's sphere stays untouched, so it should hold a sensible
    // value beforehand.
    if (!n) return;
    out.centre.x = float(sx / n);
    out.centre.y = float(sy / n);
    out.centre.z = float(sz / n);
    double r = 0.0;
    for (uint16_t index : face.indices) {
        if (index >= vertices.count) continue;
        r = std::max(r, vector_length(vector_sub(vertices.vertices[index].position, out.centre)));
    }
    out.radius = float(r);
}

// Vectors are rows multiplied from the left, and v is overwritten.
void vector_transform(T_Vector& v, const T_Matrix& m) { v = v * m; }

T_Matrix matrix_product(const T_Matrix& a, const T_Matrix& b) { return a * b; }

void matrix_invert(T_Matrix& out, const T_Matrix& m) { T_Matrix::invert(out, m); }

void read_matrix(ByteReader& in, T_Matrix& m) {
    // Three numbers a row, with no fourth column in the file.
    for (auto& row : m.row) read_vector(in, row);
}

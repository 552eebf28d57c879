// Face geometry of the scene file: face, outline-face and convex-face readers, spheres and planes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/face.h"
#include "engine/math.h"
#include "scene/node.h"

class ByteReader;
struct ibMaterial;

// The object whose vertices the segments being read index; set by the object loaders.
struct vrVertexArray {
    vrVert* vertices = nullptr;
    size_t count = 0;
};

// What a scene file being read on this thread has set up for its face records. Per thread
// because a world part loads on the loader thread while the main thread draws.
struct vrSceneLoadState {
    vrVertexArray current;        // current vertex array
    int32_t materialCount = 0;    // materials of the module being read (face indexes are checked against it)
    uint32_t faceSerial = 0;      // the face serial counter
    bool deviceLighting = false;  // render option 0x40: the device lights the meshes itself
};
vrSceneLoadState& sceneLoadState();

// Reads one segment face record against the current vertex array; 0 when the record does
// not fit what was read (a vertex index outside the array, a material outside the table,
// fewer than three vertices or a short file).
int readFace(vrFace& face, ByteReader& in, const vrVertexArray& vertices);
int readRFace(vrRFace& face, ByteReader& in);
int readCFace(vrCFace& face, ByteReader& in);

void readSphere(vrSphere& sphere, ByteReader& in);
void readVertexSphere(vrVert& vertex, ByteReader& in);

// A becomes the sphere spanning A and B along their centre line.
void mergeSpheres(vrSphere& a, const vrSphere& b);
void faceBoundingSphere(const vrFace& face, const vrVertexArray& vertices, vrSphere& out);
void computeFacePlane(vrFace& face, const vrVertexArray& vertices);

// The fixed light direction of faces that store normals but are not lit by the device.
const T_Vector& faceLightDirection();

// Small vector and matrix helpers over the engine's math types.
T_Vector vector_sub(const T_Vector& a, const T_Vector& b);
double vector_length(const T_Vector& v);
void vector_transform(T_Vector& v, const T_Matrix& m);
T_Matrix matrix_product(const T_Matrix& a, const T_Matrix& b);
void matrix_invert(T_Matrix& out, const T_Matrix& m);
// Every number the scene file's nodes keep is read through these: one that is no number (NaN, an
// infinity) fails the reader, and the file is refused as damaged.
float read_number(ByteReader& in);
// The same check for a number the file spells out in text.
void check_number(ByteReader& in, double value);
void read_matrix(ByteReader& in, T_Matrix& m);
void read_vector(ByteReader& in, T_Vector& v);
// A plane as the file stores it: the normal, then d.
void read_plane(ByteReader& in, T_Plane& plane);
T_Plane plane_through(const T_Vector& a, const T_Vector& b, const T_Vector& c);

// Builds object meshes from object, face and vertex declarations (a text scene description's stream).
#pragma once

#include <cstdint>

#include "engine/math.h"

class vrNode;

// Opens an object or static object node; its vertices and faces follow. At most 20 levels.
void beginObject(vrNode* node);
// Starts a face of the open object.
void beginFace(int16_t material, uint16_t flags, int16_t tag);
// Adds a vertex to the current face.
void addVertex(const T_Vector& position, float u, float v);
// Closes the current face (at least 3 vertices).
void endFace();
// Gives the open object the vertices and a segment of the faces declared since it was opened.
void endObject();
// Drops every open object and pending declaration (a stream abandoned half-way).
void resetSceneBuilder();

// Sharp objects: event nodes named "sharp..." whose shape is a polyline of points or of small
// spheres, found near a moving box and tested against its motion over the step, each contact
// written into the box's contact array.
#pragma once

#include <cstdint>

#include "collision/box_view.h"
#include "collision/contact_array.h"
#include "engine/math.h"

class vrNode;

// The most sharp objects one search collects.
constexpr int kMaxSharpNodes = 10;

// The sharp objects under root whose first point lies within the sphere's radius plus their reach
// of its centre (at most ten, in the visit's order). The list and the sphere live in one static area
// until the next search: one search at a time.
vrNode** FindSharpNodes(vrNode* root, const T_Vector& centre, float radius, int& count);
// The visit's test of one node: collected when there is room and the node is a sharp object in reach.
int SharpNodeVisit(vrNode* node);

// A sharp object's points: their number, or -1 for a node that is not an event node with a polyline.
// Gives out the points, the first word (0 bare points), the sphere radius, the values after the
// reach and their number, and the parent's space (or null).
int GetSharpNodeData(vrNode* node, const T_Vector*& points, uint32_t& first_word, double& sphere_radius,
                     const uint32_t*& extra_values, int& extra_count, vrNode*& space);

// A sharp point (or a sphere of radius h around it) moving from p to q relative to the box: 1 when
// it touched the box and an entry was added. A full array takes no more entries.
int TrySharpPoint(const T_Vector& p, const T_Vector& q, ContactArr& array, BoxView& box);
int TrySharpSphere(const T_Vector& p, const T_Vector& q, float h, ContactArr& array, BoxView& box);

// The sharp contacts of the box moving to the placement M; negative when one of them was recorded
// as a hinge hit.
int SharpCollision(BoxView& box, const T_Matrix& M, ContactArr& array);

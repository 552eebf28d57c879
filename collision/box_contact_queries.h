// The contact queries of a moving box, by its collision detail: the path of its centre (1), one
// swept sphere (2), or all its collision points (3); and the boxes it rests on.
#pragma once

#include <cstdint>

#include "collision/box_view.h"
#include "collision/contact_array.h"
#include "engine/math.h"
#include "scene/collision_record.h"

// Detail 1: the straight path of the box's position to the trial placement M against everything
// in its room. 0 none; 1 a contact, the fraction multiplied by the free share of the path; 2 a
// contact at the very start (or no move), the fraction 0. depth: of the path's end beyond the contact.
int path_contact(BoxView& box, const T_Matrix& M, float& fraction, float& depth, vrCollision& record);
// The boxes this one rests on, each asked as a tree with a sphere of its second extent swept from
// start to end, and a support of detail 2 also by its bounding ball; the first contact's flags, or 0.
uint32_t support_sphere_contact(BoxView& box, const T_Vector& start, const T_Vector& end, const T_Matrix& M,
                                vrCollision& record);

// Detail 2: one sphere swept over the move, asking the road tree, the supports, the object and sort
// trees, then the sharp objects. Answers the contact kind: 1 road, 2 support, 3 object or sort tree,
// 4 sharp object, 0 none.
int sphere_contact(BoxView& box, const T_Matrix& M, float& fraction, float& depth, vrCollision& record,
                   uint32_t flags);
// Detail 3: every collision point swept over the move into one contact array, and one contact made
// of it. Answers 2 when the world or sharp objects took part, 1 when only supports did, -1 (or -2 at
// the very start) when the chosen contact came from a support's points, 0 for none.
int points_contact(BoxView& box, const T_Matrix& M, float& fraction, float& depth, vrCollision& record,
                   uint32_t flags);

// Detail 3's gatherings; each answers the number of entries it added.
int points_world_contacts(BoxView& box, const T_Matrix& M, ContactArr& array, uint32_t flags);
int support_contacts(BoxView& box, const T_Matrix& M, ContactArr& array);

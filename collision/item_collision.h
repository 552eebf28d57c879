// Collisions of moving items: the dispatch by collision type, the two-body impulse along the contact
// normal, and the responses to the fixed world (bounce, rigid-body impulse, pivot about the contact).
#pragma once

#include "engine/math.h"
#include "scene/collision_record.h"

class _MovingItem;

// Checks both items' collision types (0 plain, 2 box) and applies the two-body impulse; any other
// type is fatal. new_matrix is the caller's output placement, left alone.
void perform_item_collision(_MovingItem& item, const vrCollision& contact, _MovingItem& other, T_Matrix& new_matrix);
// One normal impulse between A and B in their centre-of-mass frame, with the global restitution.
// A zero lever, a zero mass or a normal that is not finite gives no impulse.
void ItemItemImpulse(_MovingItem& A, const vrCollision& contact, _MovingItem& B);
// The plain item's response: its centre set just outside the contact plane, its normal velocity
// reflected with its coefficient.
void ItemWorldBounce(_MovingItem& item, const vrCollision& contact, T_Matrix& new_matrix);
// The rigid-body contact response with the item's coefficients.
void ItemWorldImpulse(_MovingItem& item, const T_Vector& P, const T_Vector& n);
// The resting response: sliding and tumbling become a rotation about the contact point. A contact
// at the centre takes the impulse response instead; a normal that is not finite changes nothing.
void ItemPivotResponse(_MovingItem& item, const T_Vector& P, const T_Vector& n, int32_t extra);

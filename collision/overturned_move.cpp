// An overturned truck's move: its body carried as a sphere by the step's displacement, sliding along
// what it meets, and put back where the step began when three tries all meet something.
#include "collision/overturned_move.h"

#include "collision/contact_queries.h"
#include "physics/car_math.h"
#include "scene/node.h"

using namespace carm;

int move_overturned(_Car_V& car) {
    T_Vector& P = car.body_matrix.row[3];
    T_Vector& S = car.body_matrix_copy.row[3];
    const T_Vector d0 = P - S;
    T_Vector d = d0;
    vrCollision rec;
    for (int attempt = 0; attempt < 3; ++attempt) {
        fill_query_record(rec, P, P + d, car.body_radius, 0);
        const uint32_t hit = car.query_root ? car.query_root->query(QUERY_SWEPT_SPHERE, rec) : 0;
        if (!(hit & HIT_CONTACT)) {
            P += d;
            S += d - d0;
            car.body_matrix_inv = inverse(car.body_matrix);
            car.body_matrix_inv_copy = inverse(car.body_matrix_copy);
            if (hit & HIT_ROOM) car.space_node = rec.room;
            return 1;
        }
        TransformContactToWorld(rec);
        const T_Vector n = rec.contactNormal;
        d = in_plane(d, n) + n * (0.25f * float(attempt) * len(d));
    }
    P = S;
    car.body_matrix_inv = inverse(car.body_matrix);
    return 0;
}

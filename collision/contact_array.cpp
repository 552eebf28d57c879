// The contact array's constructor: every entry empty, every matrix the identity.
#include "collision/contact_array.h"

ContactArr::ContactArr() : cnt(0) {
    for (int i = 0; i < ARRCNT; ++i) {
        point[i] = normal[i] = T_Vector();
        owner[i] = 0;
        fraction[i] = depth[i] = 0;
        valid[i] = 0;
        matrix[i] = T_Matrix();
    }
}

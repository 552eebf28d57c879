// The contact array's constructor: every entry empty, every matrix the identity.
#include "collision/contact_array.h"

ContactArr::ContactArr() : cnt(0) {
    // The vectors and matrices start as their own defaults (zero, identity).
    for (int i = 0; i < ARRCNT; ++i) {
        owner[i] = 0;
        fraction[i] = depth[i] = 0;
        valid[i] = 0;
    }
}

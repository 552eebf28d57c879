// The contact array's constructor: every entry empty.
#include "collision/contact_array.h"

ContactArr::ContactArr() : cnt(0) {
    // The vectors start as their own default (zero).
    for (int i = 0; i < ARRCNT; ++i) {
        owner[i] = 0;
        fraction[i] = depth[i] = 0;
        valid[i] = 0;
    }
}

// Rain on the 3D cab's windscreen: _Drops2 paints the drops into the texture of the windscreen's
// material (the glass surface takes over the texture image's pixels), turns the cab's two wiper
// spaces, shows the falling-rain node and switches the glass case node to its wet child.
#pragma once

#include <cstdint>

#include "display/rect.h"
#include "engine/math.h"
#include "world/effects/wipers.h"

class _Drops2 : public _Wipers {
public:
    static constexpr int32_t kPriority = 11;
    static constexpr double kLowerLimit = -0.31415926;
    // baseName: the windscreen's material ("glass"); its splash and runner pictures are
    // "txr\<base>_1.msk" and "txr\<base>_2.msk". Without the material's texture there is no glass.
    _Drops2(vrApplication* app, vrNode* rainNode, vrNode* glassKey, const char* baseName, vrNode* wiper,
            vrNode* wiperSpace, vrNode* wiper1, vrNode* wiper1Space);
    ~_Drops2() override;
    void run() override;

    vrNode* rainNode;
    vrNode* glassKey;

private:
    void turn_blade(vrNode* space, const T_Matrix& rest) const;
    uint8_t* texturePixels_ = nullptr;  // the texture's own pixels, given back with the image
    uint32_t textureFlags_ = 0;
    T_Matrix wiperRest_, wiper1Rest_;   // the blades' spaces as the cab places them
};

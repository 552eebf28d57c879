// Sprites: masks drawn unscaled at a point of the scene or of the screen, anchored and window-clipped.
#include <cmath>

#include "display/mask.h"
#include "display/mask_blit.h"
#include "display/material.h"
#include "display/render_context.h"
#include "engine/diagnostics.h"

void vrRenderContext::drawSprite(int mode, int anchor, const T_Vector& point, int materialIndex)
{
    if (!materials || materialIndex < 0 || materialIndex >= materialCount)
        internal_error("Sprite have illegal material.");
    // A material without the masked flag is accepted but draws nothing.
    const ibMaterial& m = materials[materialIndex];
    if (m.flags & kMatMasked)
        drawMaskSprite(mode, anchor, point, m.maskIndex);
}

void vrRenderContext::drawMaskSprite(int mode, int anchor, T_Vector point, int maskIndex)
{
    if (!target)
        return;
    if (maskIndex < 0 || maskIndex >= maskTotal())
        internal_error("Sprite have illegal maskindex.");
    ibMask* mask = maskAt(maskIndex);
    if (!mask)
        return;
    const int w = mask->width, h = mask->height;

    int depth = 0, x, y;
    if (mode == 1) {
        // The point was passed by value, so transforming it leaves the caller's copy alone. The
        // top camera is used, or slot 0 when the stack count is zero.
        point.transform(cameraStack[cameraDepth > 0 ? cameraDepth - 1 : 0]);
        // After the transform y is the distance ahead. Written as a negated test, this also
        // rejects NaN, and it keeps the divisions below away from zero and depth within 24 bits.
        if (!(point.y > 1.0f) || point.y > farDist)
            return;
        depth = static_cast<int>(16777215.0 / point.y);
        // Far off to a side the position is kept just outside the window, so the overlap test drops it.
        const double sx = std::fmax(std::fmin((1.0 + point.x / point.y) * winHalfW, 1e9), -1e9);
        const double sy = std::fmax(std::fmin((1.0 - point.z / point.y) * winHalfH, 1e9), -1e9);
        x = static_cast<int>((static_cast<int64_t>(winX) + static_cast<int64_t>(sx) + 0x80) >> 20);
        y = static_cast<int>((static_cast<int64_t>(winY) + static_cast<int64_t>(sy) + 0x80) >> 20);
    } else {
        // Other modes take x and y as screen pixels and leave depth at 0. The clamp keeps the
        // conversion to int in range.
        x = static_cast<int>(std::fmax(std::fmin(point.x, 1e9f), -1e9f));
        y = static_cast<int>(std::fmax(std::fmin(point.y, 1e9f), -1e9f));
    }

    // The anchor says which point of the mask lies at x, y, counted left to right and then down; 0
    // and unknown values mean the top left corner. For a 64 by 32 mask, anchor 7 moves it 32 left
    // and 32 up.
    switch (anchor) {
    case 1: x -= w / 2; break;
    case 2: x -= w; break;
    case 3: y -= h / 2; break;
    case 4: x -= w / 2; y -= h / 2; break;
    case 5: x -= w; y -= h / 2; break;
    case 6: y -= h; break;
    case 7: x -= w / 2; y -= h; break;
    case 8: x -= w; y -= h; break;
    default: break;
    }

    // Window values carry 20 fraction bits, and 64-bit sums keep the doubled half sizes from
    // overflowing. Right and bottom are exclusive, so a mask that merely touches an edge is
    // neither drawn nor counted.
    const int64_t right = (static_cast<int64_t>(winX) + 2 * static_cast<int64_t>(winHalfW)) >> 20;
    const int64_t bottom = (static_cast<int64_t>(winY) + 2 * static_cast<int64_t>(winHalfH)) >> 20;
    if (x < right && y < bottom && static_cast<int64_t>(x) + w > (winX >> 20) &&
        static_cast<int64_t>(y) + h > (winY >> 20)) {
        blit_mask(target, x, y, mask, depth);
        ++drawCounters.sprites;
    }
}

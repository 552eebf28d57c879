// Rain on the 3D cab's windscreen: the drops drawn into the windscreen material's texture.
#include "world/effects/cab_glass.h"

#include <cstring>
#include <string>

#include "display/draw2d.h"
#include "display/image.h"
#include "display/material.h"
#include "display/surface.h"
#include "engine/name_registry.h"
#include "scene/node.h"
#include "scene/scene_services.h"
#include "world/effects/effect_lookup.h"

namespace {

void show_node(vrNode* node, bool shown) {
    if (!node) return;
    if (shown)
        node->flags &= ~uint32_t(NODE_HIDDEN);
    else
        node->flags |= NODE_HIDDEN;
}

T_Matrix rest_of(vrNode* space) {
    T_Matrix m;
    if (space) get_space_matrix(space, m);
    return m;
}

}  // namespace

_Drops2::_Drops2(vrApplication* app, vrNode* rainNode_, vrNode* glassKey_, const char* baseName, vrNode* wiper_,
                 vrNode* wiperSpace_, vrNode* wiper1_, vrNode* wiper1Space_)
    : _Wipers(app, kPriority, wiper_, wiperSpace_, wiper1_, wiper1Space_), rainNode(rainNode_), glassKey(glassKey_),
      wiperRest_(rest_of(wiperSpace_)), wiper1Rest_(rest_of(wiper1Space_)) {
    rate = 20.0;
    lowerLimit = kLowerLimit;
    const std::string base = baseName ? baseName : "";
    ibMaterial* material = nullptr;
    effect_material(app, base.c_str(), &material);
    ibImage* image = material ? material->texture : nullptr;
    if (image && image->width > 0 && image->height > 0 && image->bytesPerPixel > 0) {
        auto* surface = new ibSurface(image->width, image->height, image->bytesPerPixel, 0);
        if (surface->page()) {
            // What is drawn on the glass is what the texture shows: the image reads the glass's
            // pixels until this object gives it its own back.
            if (image->pixels)
                for (int y = 0; y < image->height; ++y)
                    std::memcpy(surface->page() + size_t(y) * size_t(surface->pitch),
                                image->pixels + size_t(y) * size_t(image->width) * size_t(image->bytesPerPixel),
                                size_t(image->width) * size_t(image->bytesPerPixel));
            textureFlags_ = image->flags;
            texturePixels_ = image->swap_pixels(surface->page());
            // The texture is made again from these pixels, never from the data file, and has no
            // smaller levels that would still show the dry glass.
            image->flags &= ~uint32_t(kImageDirectRead | kImageMapped | kImageLevels);
            glass = surface;
            glassImage = image;
            clear_surface(glass, 0, 1);
        } else {
            delete surface;
        }
    }
    splash = effect_mask(("txr\\" + base + "_1.msk").c_str());
    runner = effect_mask(("txr\\" + base + "_2.msk").c_str());
    outerRadius = glass_height() * 3 / 4;
}

_Drops2::~_Drops2() {
    // The image belongs to the material: it gets its pixels back (and a texture made from them)
    // before the glass they were read from goes.
    if (glassImage) {
        glassImage->swap_pixels(texturePixels_);
        glassImage->flags = (glassImage->flags & kImageTexture) | (textureFlags_ & ~uint32_t(kImageTexture));
        restore_texture(*glassImage);
    }
    delete glass;
}

void _Drops2::turn_blade(vrNode* space, const T_Matrix& rest) const {
    if (!space) return;
    T_Matrix turn;
    T_Matrix::rotation_y(turn, float(angle - kTop));
    set_space_matrix(space, turn * rest, 0);
}

void _Drops2::run() {
    show_node(rainNode, (flags & kFallingRain) && (flags & kRaining));
    const int w = glass_width(), h = glass_height();
    pivotX = w / 4;
    pivotY = h - 50;
    // The second blade's pivot three quarters across the glass (as the first's a quarter).
    secondPivot = 0.5;
    pivotFractionY = h > 0 ? double(pivotY) / h : 1.0;
    if (!step()) return;
    turn_blade(wiperSpace, wiperRest_);
    turn_blade(wiper1Space, wiper1Rest_);
    if (flags & kRainShown) {
        set_case_child(glassKey, 1);
        if (glassImage) restore_texture(*glassImage);
    } else {
        set_case_child(glassKey, 0);
    }
    post(1);
}

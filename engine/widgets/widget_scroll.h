// Widget scroll bar: two arrows and a thumb bound to a 16-bit value; also a slider.
#pragma once

#include "engine/widgets/widget_parent.h"

class itScrollBar : public itParent {
public:
    enum Part { kFarArrow = 0, kThumb = 1, kNearArrow = 2 };

    itScrollBar(const char* text, uint32_t style, int orientation);

    int draw(ibSurface* surface, int dx, int dy, int focused) override;
    int on_mouse(int message, int x, int y) override;
    int on_mouse_move(int x, int y) override;
    int on_key(int key, int isChar) override;
    int is_container() override { return 0; }

    void setup(int16_t maximum, int16_t* value, void (*onChange)(void*), void* context, int length,
               int thickness, int along, int across);
    itItem* part(int partId);
    // Puts the thumb at the along-position of the value.
    void place_thumb();

    int16_t maximum = 1;
    int16_t* value = nullptr;  // owned by the caller
    int32_t trackStart = 0;
    int32_t trackEnd = 0;
    int32_t partSize = 0;
    int32_t labelLines = 0;
    int32_t across = 0;
    int32_t pressedPart = -1;
    int32_t orientation = 0;  // 0 vertical, 1 horizontal
    void (*onChange)(void*) = nullptr;
    void* context = nullptr;

private:
    void set_value(int v, bool notify);
    void release_hold();
};

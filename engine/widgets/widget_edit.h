// Widget edit field: one line of text in a caller's buffer, with a blinking caret.
#pragma once

#include "engine/widgets/widget_item.h"

class itEdText : public itItem {
public:
    using itItem::itItem;

    void layout() override;  // a picture's size, else the size the builder set
    int draw(ibSurface* surface, int dx, int dy, int focused) override;
    int on_key(int key, int isChar) override;

    char* buffer = nullptr;  // owned by the builder, null-terminated
    int32_t capacity = 0;    // bytes; the text holds at most capacity - 2 characters
    int32_t cursor = 0;      // 0 .. length of the text
};

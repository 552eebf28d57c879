// Widget edit field: editing keys, typed characters, drawing with the caret.
#include "engine/widgets/widget_edit.h"

#include <cmath>
#include <cstring>

#include "engine/widgets/widget_paint.h"
#include "platform/clock.h"

void itEdText::layout()
{
    itPaint& paint = it_paint();
    const itVisuals& look = looks[0];
    int w = 0, h = 0;
    if (style & (kStyleKeyedImage | kStyleTile | kStyleTileTranslucent)) {
        if (!look.image)
            return;
        paint.image_size(look.image, w, h);
    } else if (style & (kStyleMask | kStyleMaskTranslucent)) {
        if (!look.mask)
            return;
        paint.mask_size(look.mask, w, h);
    } else {
        return;
    }
    x0 = y0 = 0;
    x1 = w - 1 < 0 ? 0 : w - 1;
    y1 = h - 1 < 0 ? 0 : h - 1;
}

int itEdText::on_key(int key, int isChar)
{
    if (!buffer)
        return key;
    const bool replace = (style & kStyleReplaceText) != 0;
    style &= ~kStyleReplaceText;
    const int length = static_cast<int>(std::strlen(buffer));
    if (cursor > length || cursor < 0)
        cursor = cursor < 0 ? 0 : length;  // the builder may have changed the text

    // The editing keys are key-down events. A percent sign, apostrophe or full stop shares its
    // code with Left, Right or Delete and is taken without typing anything: a name never carries
    // them, so a driver's name is whole up to its profile's ".pl" and a saved game's name has no
    // character the lists cut at.
    if (isChar && (key == kKeyLeft || key == kKeyRight || key == kKeyDelete))
        return key | kEventHandled;
    if (!isChar) {
        switch (key) {
        case kKeyLeft:
            if (cursor > 0)
                --cursor;
            return key | kEventHandled;
        case kKeyRight:
            if (cursor < length)
                ++cursor;
            return key | kEventHandled;
        case kKeyBack:
            if (cursor > 0)
                buffer[--cursor] = ' ';
            return key | kEventHandled;
        case kKeyDelete:
            if (cursor < length)
                std::memmove(buffer + cursor, buffer + cursor + 1, static_cast<size_t>(length - cursor));
            return key | kEventHandled;
        case kKeyEnter:
            return kEventEnter;
        default:
            break;
        }
    }

    int end = length;
    if (replace) {
        buffer[0] = 0;
        cursor = 0;
        end = 0;
    }
    if (!isChar)
        return key;
    if (key >= 0x20 && key <= 0xFF && cursor < capacity - 2) {
        const bool atEnd = cursor >= end;
        buffer[cursor] = static_cast<char>(key);
        if (atEnd)
            buffer[cursor + 1] = 0;
        ++cursor;
    }
    return key | kEventHandled;
}

int itEdText::draw(ibSurface* surface, int dx, int dy, int focused)
{
    itItem::draw(surface, dx, dy, focused);
    if (!font || !buffer)
        return 0;
    itPaint& paint = it_paint();
    const int x = dx + x0 + margin + 4;
    const int y = dy + y0 + margin + (y1 - y0 - 2 * margin) / 2 + it_font_height(font) / 2;
    paint.draw_text(surface, x, y, font, buffer, static_cast<int>(looks[state & 3].textColour & 0xFF));

    // The caret blinks with a 300 ms phase on the focused field.
    const int length = static_cast<int>(std::strlen(buffer));
    const long phase = static_cast<long>(std::trunc(platform::clock_ms() / 300.0));
    if ((phase & 1) && (state & kStateFocused) && focused) {
        const int cx = paint.font_string_width(font, buffer, cursor);
        const int cw = cursor >= length ? paint.font_cell_width(font)
                                        : paint.font_char_width(font, static_cast<unsigned char>(buffer[cursor]));
        paint.draw_hline(surface, y, x + cx, x + cx + cw, static_cast<int>(looks[1].textColour & 0xFF));
    }
    return 0;
}

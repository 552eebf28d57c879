// Widget scroll bar: set-up, arrows held per frame, thumb drag, keys and the label.
#include "engine/widgets/widget_scroll.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/widgets/widget_controls.h"
#include "engine/widgets/widget_paint.h"

// Three child parts, two arrows and a thumb, turn clicks, drags and keys into a clamped number
// kept in the caller's variable. The setup call binds that variable and computes the track, so
// until then input changes no value. A press records the held part; from then on each draw steps
// the value for a held arrow and each mouse move sets it for a held thumb, until release_hold ends
// it. Drawing derives the thumb's place from the value again.
itScrollBar::itScrollBar(const char* label, uint32_t barStyle, int barOrientation)
    : itParent(label, barStyle), orientation(barOrientation)
{
    for (int partId : {kFarArrow, kThumb, kNearArrow})
        add(new itTouch("", barStyle, partId));
}

itItem* itScrollBar::part(int partId)
{
    return findById(partId);  // the parts are leaves, so the search never goes deeper
}

void itScrollBar::setup(int16_t max, int16_t* bound, void (*changed)(void*), void* changedContext,
                        int length, int thickness, int along, int acrossOffset)
{
    maximum = max;
    value = bound;
    onChange = changed;
    context = changedContext;
    across = acrossOffset;
    if (value && *value > maximum)
        *value = maximum;

    // The bar goes back to the origin, so a caller that wants it elsewhere has to move it after
    // this call.
    x0 = y0 = 0;
    labelLines = 0;
    int label = 0;
    if (orientation == 1 && !text.empty()) {
        labelLines = 1;
        for (char c : text)
            labelLines += c == '\n';
        const int fh = it_font_height(it_state().font);
        label = fh + 1 + (labelLines - 1) * fh;
    }
    // Only set here, so a repeated set-up does not push the parts further down.
    extra = label;
    if (orientation == 1) {
        x1 = length;
        y1 = thickness + label;
    } else {
        x1 = thickness;
        y1 = length;
    }

    // With length 100, thickness 20, margin 2 and along 0, partSize is 14 and the thumb's start
    // runs from 18 to 68; the near arrow then spans 3 to 17 and the far one 83 to 97.
    partSize = thickness - 2 * margin - 2;
    trackStart = along + margin + partSize + 2;
    trackEnd = length - margin - 2 * partSize - 2;

    for (itItem* child = children; child; child = child->next()) {
        for (int i = 0; i < 4; ++i)
            child->looks[i] = looks[i];
        // Every part starts on the near arrow's spot, in coordinates relative to the bar; the far
        // arrow is then shifted, and place_thumb moves the thumb.
        int x = margin + 1, y = margin + 1 + extra;
        if (orientation == 1) {
            x += along;
            y += across;
        } else {
            x += across;
            y += along;
        }
        if (child->id == kFarArrow) {
            const int shift = trackEnd - margin + partSize;
            (orientation == 1 ? x : y) += shift;
        }
        child->x0 = x;
        child->y0 = y;
        child->x1 = x + partSize;
        child->y1 = y + partSize;
    }
    place_thumb();
}

void itScrollBar::place_thumb()
{
    itItem* thumb = part(kThumb);
    if (!thumb || !value || maximum <= 0)
        return;
    // Value 5 of maximum 10 on a track from 18 to 68 gives 50 * 5 / 10 + 18 = 43. Working in
    // double keeps the fraction until the final cut.
    const int position = static_cast<int>(
        std::trunc(static_cast<double>(trackEnd - trackStart) * *value / maximum + trackStart));
    if (orientation == 1) {
        const int size = thumb->x1 - thumb->x0;
        thumb->x0 = position;
        thumb->x1 = position + size;
    } else {
        const int size = thumb->y1 - thumb->y0;
        thumb->y0 = position;
        thumb->y1 = position + size;
    }
}

// Takes an int so that a step past the 16-bit range is clamped before the narrowing store. A held
// arrow at the end of the range changes nothing and so does not call onChange.
void itScrollBar::set_value(int v, bool notify)
{
    if (!value)
        return;
    if (v < 0)
        v = 0;
    if (v > maximum)
        v = maximum;
    const bool changed = *value != v;
    *value = static_cast<int16_t>(v);
    if (notify && changed && onChange)
        onChange(context);
}

int itScrollBar::draw(ibSurface* surface, int dx, int dy, int focused)
{
    // A held arrow moves the value one step per drawn frame.
    if (value && pressedPart == kFarArrow)
        set_value(*value + 1, true);
    else if (value && pressedPart == kNearArrow)
        set_value(*value - 1, true);

    // Needed each frame because keys and drags change the value without moving the thumb.
    place_thumb();
    itParent::draw(surface, dx, dy, focused);

    if (orientation != 1 || labelLines == 0 || !font)
        return 0;
    itPaint& paint = it_paint();
    const int fh = it_font_height(font);
    const int colour = static_cast<int>(looks[lookIndex(focused)].textColour & 0xFF);
    const std::string label = text.substr(0, 63);
    int baseline = dy + y0 + margin + 1 + fh - 2;
    size_t start = 0;
    // For "ab\ncd" start goes 0, 3, 6, and 6 is past the size of 5, which ends the loop.
    while (start <= label.size()) {
        size_t end = label.find('\n', start);
        if (end == std::string::npos)
            end = label.size();
        const std::string line = label.substr(start, end - start);
        const int w = it_text_width(font, line.c_str());
        const int x = dx + x0 + margin + (x1 - x0 - 2 * margin) / 2 - w / 2;
        paint.draw_text(surface, x, baseline, font, line.c_str(), colour);
        baseline += fh;
        start = end + 1;
    }
    if (!(style & kStyleMask)) {
        const int y = dy + y0 + margin + 1 + labelLines * fh;
        paint.draw_hline(surface, y, dx + x0 + margin, dx + x1 - margin,
                         static_cast<int>(looks[0].textColour & 0xFF));
    }
    return 0;
}

void itScrollBar::release_hold()
{
    pressedPart = -1;
    // Another item may hold the capture by now, and its origin must stay.
    if (it_state().captureItem == this)
        clear_mouse_origin();
}

int itScrollBar::on_mouse(int message, int x, int y)
{
    const int lx = x - x0, ly = y - y0;
    if (message == kMsgLButtonDown) {
        itItem* held = child_at(lx, ly);
        if (!held)
            return message;
        setFocus(held);
        held->on_mouse(message, lx, ly);
        pressedPart = held->id;
        set_mouse_origin(this, x, y);
        return kEventHandled;
    }
    if (message == kMsgLButtonUp) {
        if (pressedPart < 0)
            return message;
        // The part keeps its chosen bit, and so its pressed look, until another is pressed.
        setFocus(nullptr);
        release_hold();
        return kEventHandled;
    }
    return message;
}

int itScrollBar::on_mouse_move(int x, int y)
{
    const int lx = x - x0, ly = y - y0;
    // A held arrow lets go once the pointer is over no part; a held thumb is not released here.
    if ((pressedPart == kFarArrow || pressedPart == kNearArrow) && !child_at(lx, ly)) {
        if (focus)
            focus->state = 0;
        release_hold();
    }
    if (pressedPart == kThumb && value) {
        const int p = orientation == 1 ? lx : ly;
        // Taking off half a part keeps the thumb's middle under the pointer: with the track 18 to
        // 68, partSize 14 and maximum 10, p = 50 gives (50 - 18 - 7) / 50 * 10 = 5.
        const int half = partSize / 2;
        int v;
        if (p < trackStart + half)
            v = 0;
        else if (p > trackEnd + half)
            v = maximum;
        else if (trackEnd > trackStart)
            v = static_cast<int>(std::trunc(static_cast<double>(p - trackStart - half) /
                                            (trackEnd - trackStart) * maximum));
        else
            v = 0;
        set_value(v, false);
        // Called for every move of the drag, even one that leaves the value alone, which is why
        // set_value is told not to notify.
        if (onChange)
            onChange(context);
    }
    return 0;
}

int itScrollBar::on_key(int key, int isChar)
{
    if (isChar || !value)
        return key;
    const int less = orientation == 1 ? kKeyLeft : kKeyUp;
    const int more = orientation == 1 ? kKeyRight : kKeyDown;
    if (key == less) {
        // Keys step by 2, clamped at the ends, without calling onChange; the thumb follows at the
        // next draw.
        set_value(*value - 2, false);
        return kEventHandled;
    }
    if (key == more) {
        set_value(*value + 2, false);
        return kEventHandled;
    }
    return key;
}

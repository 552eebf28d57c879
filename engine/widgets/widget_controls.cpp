// Widget leaf controls: layout, drawing, and the button, toggle, choice and pop-up handlers.
#include "engine/widgets/widget_controls.h"

#include <algorithm>

#include "engine/widgets/widget_paint.h"

// Sizes, draws and runs the leaf controls of a widget tree. A mouse or key handler that takes its
// input returns a code with kEventHandled set; one that declines hands the message or key back
// unchanged, so the caller can tell the two apart. Layout measures text with the font in the
// shared it_state(), while drawing uses the item's own font. The mouse capture also lives in that
// shared state: buttons follow the pointer by it, and a pop-up records itself as its owner when a
// child takes it. Pop-ups pass input to their sub-tree first and close on certain returned codes.
void control_layout(itItem& item)
{
    itPaint& paint = it_paint();
    const itVisuals& look = item.looks[0];
    item.x0 = item.y0 = 0;
    if (item.style & (kStyleKeyedImage | kStyleTile | kStyleTileTranslucent)) {
        // Without a picture the far corner keeps the value it already had; only the origin is
        // reset.
        if (look.image) {
            int w = 0, h = 0;
            paint.image_size(look.image, w, h);
            item.x1 = w - 1;
            item.y1 = h - 1;
        }
    } else if (item.style & (kStyleMask | kStyleMaskTranslucent)) {
        if (look.mask) {
            int w = 0, h = 0;
            paint.mask_size(look.mask, w, h);
            item.x1 = w - 1;
            item.y1 = h - 1;
        }
    } else {
        ibFont* font = it_state().font;
        item.x1 = it_text_width(font, item.label()) + 4;
        item.y1 = it_font_height(font) + 4;
    }
    if (item.style & (kStyleBevel | kStyleBevelTranslucent))
        item.margin = 1;
    // An empty picture would give x1 = 0 - 1 = -1; the clamp keeps the inclusive far corner from
    // falling before the origin.
    item.x1 = std::max(item.x1, item.x0);
    item.y1 = std::max(item.y1, item.y0);
}

int control_draw(itItem& item, ibSurface* surface, int dx, int dy, int focused)
{
    // The qualified call runs the base drawing itself; a virtual call would come back here through
    // the control's own draw.
    item.itItem::draw(surface, dx, dy, focused);
    if (!item.font)
        return 0;
    itPaint& paint = it_paint();
    const int w = it_text_width(item.font, item.label());
    const int m = item.margin;
    int x;
    if (item.style & kStyleTextLeft)
        x = dx + item.x0 + m + 3;
    else if (item.style & kStyleTextRight)
        x = dx + item.x1 - w - m - 3;
    else
        x = dx + item.x0 + m + (item.x1 - item.x0 - 2 * m) / 2 - w / 2;
    const int y = dy + item.y0 + m + (item.y1 - item.y0 - 2 * m) / 2 + it_font_height(item.font) / 2;
    const int colour = static_cast<int>(item.looks[item.lookIndex(focused)].textColour & 0xFF);
    if (item.label())
        paint.draw_text(surface, x, y, item.font, item.label(), colour);
    return 0;
}

itButton::itButton(const char* label, uint32_t buttonStyle, int buttonId)
    : itItem(label, buttonStyle | kStyleBevelTranslucent)
{
    id = buttonId;
}

int itButton::on_mouse(int message, int x, int y)
{
    if (disabled)
        return message;
    if (message == kMsgLButtonDown) {
        state |= kStatePressed;
        set_mouse_origin(this, x, y);
        // The extra bit tells a press from a completed click, which reports the id with
        // kEventHandled alone.
        return id | kEventHandled | kEventPressed;
    }
    if (message == kMsgLButtonUp) {
        clear_mouse_origin();
        // Released outside, the button must not stay drawn pressed either.
        state &= ~kStatePressed;
        if (hit_test(x, y))
            return id | kEventHandled;
        return id | kEventHandled | kEventCancelled;
    }
    return message;
}

int itButton::on_mouse_move(int x, int y)
{
    const int in = hit_test(x, y) ? 1 : 0;
    // While captured, the move is claimed even outside the button, so the pressed look goes off
    // and on as the pointer leaves and returns.
    if (it_state().captureItem == this) {
        if (in)
            state |= kStatePressed;
        else
            state &= ~kStatePressed;
        return 1;
    }
    return in;
}

int itButton::on_key(int key, int isChar)
{
    if (disabled)
        return key;
    if (key == kKeyEnter && !isChar)
        return id | kEventHandled;
    return key;
}

int itCButton::toggle()
{
    state ^= kStatePressed;
    // Uses two consecutive ids: with id 10, switching on reports 10 and switching off 11, so 11
    // must stay free.
    return ((state & kStatePressed) ? id : id + 1) | kEventHandled;
}

int itCButton::on_mouse(int message, int, int)
{
    if (disabled || message != kMsgLButtonDown)
        return message;
    return toggle();
}

int itCButton::on_key(int key, int isChar)
{
    if (disabled || key != kKeyEnter || isChar)
        return key;
    return toggle();
}

// Clears siblings in both directions whatever their kind, so a pressed toggle in the same list is
// released too. Choosing the chosen item again leaves it set and reports its id again.
int choose_among_siblings(itItem& item)
{
    for (itItem* other = item.prev(); other; other = other->prev())
        other->state &= ~kStatePressed;
    for (itItem* other = item.next(); other; other = other->next())
        other->state &= ~kStatePressed;
    item.state |= kStatePressed;
    return item.id | kEventHandled;
}

int itRButton::on_mouse(int message, int, int)
{
    if (disabled || message != kMsgLButtonDown)
        return message;
    return choose_among_siblings(*this);
}

int itRButton::on_key(int key, int isChar)
{
    if (disabled || key != kKeyEnter || isChar)
        return key;
    return choose_among_siblings(*this);
}

int itTouch::on_mouse(int message, int, int)
{
    if (disabled || message != kMsgLButtonDown)
        return message;
    return choose_among_siblings(*this);
}

itSubTree::~itSubTree()
{
    // The shared state must not keep pointing at a destroyed pop-up.
    if (it_state().captureOwner == this)
        it_state().captureOwner = nullptr;
    delete subTree;
}

void itSubTree::setSubTree(itItem* widget)
{
    subTree = widget;
}

void itSubTree::close()
{
    // The sub-tree itself is kept, so the pop-up can open again.
    open = 0;
    exclusive = 0;
    it_state().captureOwner = nullptr;
}

int itSubTree::hit_test(int x, int y)
{
    // An exclusive pop-up claims every point, which keeps the mouse from widgets beneath it.
    if (exclusive)
        return 1;
    if (open && subTree && subTree->hit_test(x, y))
        return 1;
    return inside(x, y);
}

int itSubTree::draw(ibSurface* surface, int dx, int dy, int focused)
{
    if (open && subTree) {
        subTree->draw(surface, dx, dy, focused);
        if (exclusive)
            return 1;
    }
    return control_draw(*this, surface, dx, dy, focused);
}

int itSubTree::on_mouse_move(int x, int y)
{
    // The sub-tree lies in the same frame as the pop-up itself (it is drawn and hit there).
    if (exclusive && subTree)
        subTree->on_mouse_move(x, y);
    return 0;
}

namespace {
// Ids 1 and 2 in a sub-tree are reserved for closing it. A toggle with id 1 would close it both
// ways, since it reports 1 or 2.
bool closes_popup(int code)
{
    const int low = code & 0x7FFF;
    return (code & kEventHandled) && (low == 1 || low == 2);
}
}  // namespace

int itSubTree::on_mouse(int message, int x, int y)
{
    if (!subTree)
        return message;
    if (open) {
        if (!subTree->hit_test(x, y))
            return message;
        itItem* before = it_state().captureItem;
        const int code = subTree->on_mouse(message, x, y);
        itItem* after = it_state().captureItem;
        // Ownership is taken only if this press changed the captured item. It comes before the
        // close below, which clears the owner again.
        if (message == kMsgLButtonDown && after && after != before)
            it_state().captureOwner = this;
        if (closes_popup(code))
            close();
        return code;
    }
    if (message == kMsgLButtonDown) {
        open = 1;
        exclusive = exclusiveValue;
        return kEventHandled;
    }
    return message;
}

int itSubTree::on_key(int key, int isChar)
{
    if (!subTree)
        return key;
    if (open) {
        // The sub-tree has first call on each key, so Escape closes the pop-up only when nothing
        // inside handled it.
        const int code = subTree->on_key(key, isChar);
        if (code & kEventHandled) {
            if (closes_popup(code))
                close();
            return code;
        }
    }
    if (isChar)
        return key;
    if (key == kKeyEnter && !open) {
        open = 1;
        exclusive = exclusiveValue;
        return kEventHandled;
    }
    if (key == kKeyEscape && open) {
        close();
        return kEventHandled;
    }
    return key;
}

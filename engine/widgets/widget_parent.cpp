// Widget containers: child list, focus and navigation, layouts, mouse routing and shell dispatch.
#include "engine/widgets/widget_parent.h"

#include <algorithm>

#include "engine/input.h"
#include "engine/widgets/widget_controls.h"
#include "engine/widgets/widget_paint.h"

// The container owns its children, so they must come from new. Each is taken off the list before
// it is deleted, and deleting one that follows the mouse also ends the capture through itItem's
// destructor.
itParent::~itParent()
{
    while (itItem* child = children) {
        children = child->next();
        child->unlink();
        delete child;
    }
    focus = nullptr;
}

// Puts the child at the front, so every walk over the list meets the newest child first. This
// decides layout order, navigation order and the indexes of setChildLooks(). The child must not be
// in another list, and the last one added that can take focus ends up with it.
void itParent::add(itItem* child)
{
    if (children)
        children->Element::prev = child;
    child->Element::next = children;
    child->Element::prev = nullptr;
    children = child;
    if (child->can_focus())
        setFocus(child);
}

// Clears the focus bit of the old child but keeps its pressed bit, so a switched-on button stays
// on. Null leaves the container without focus.
void itParent::setFocus(itItem* child)
{
    if (focus)
        focus->state &= kStatePressed;
    if (child)
        child->state |= kStateFocused;
    focus = child;
}

// Searches depth first. The id of a nested container is not compared, only those of the items
// inside it. The cast requires that whatever answers is_container() with non-zero derives from
// itParent.
itItem* itParent::findById(int wanted)
{
    for (itItem* child = children; child; child = child->next()) {
        if (child->is_container()) {
            if (itItem* found = static_cast<itParent*>(child)->findById(wanted))
                return found;
        } else if (child->id == wanted) {
            return child;
        }
    }
    return nullptr;
}

itItem* itParent::find_pressed()
{
    for (itItem* child = children; child; child = child->next())
        if (child->state & kStatePressed)
            return child;
    return nullptr;
}

itItem* itParent::child_at(int x, int y)
{
    for (itItem* child = children; child; child = child->next())
        if (child->hit_test(x, y))
            return child;
    return nullptr;
}

itItem* itParent::exclusive_child()
{
    for (itItem* child = children; child; child = child->next())
        if (child->exclusive)
            return child;
    return nullptr;
}

itItem* itParent::last_child()
{
    itItem* child = children;
    while (child && child->next())
        child = child->next();
    return child;
}

void itParent::setChildLooks(int index, const itVisuals& normal, const itVisuals& focused,
                             const itVisuals& pressed, const itVisuals& pressedFocused)
{
    // Index 0 is the child added last; an index past the end is ignored.
    if (index < 0)
        return;
    itItem* child = children;
    for (int i = 0; child && i < index; ++i)
        child = child->next();
    if (!child)
        return;
    child->looks[0] = normal;
    child->looks[1] = focused;
    child->looks[2] = pressed;
    child->looks[3] = pressedFocused;
}

// Children are tested in this container's coordinates. For a real container the base test then
// gives 0, so gaps between children let the search go on to whatever lies behind.
int itParent::hit_test(int x, int y)
{
    for (itItem* child = children; child; child = child->next())
        if (child->hit_test(x - x0, y - y0))
            return 1;
    return itItem::hit_test(x, y);
}

int itParent::draw(ibSurface* surface, int dx, int dy, int focused)
{
    // An exclusive child replaces the whole picture: neither the container's background nor the
    // other children are drawn, and the result is 1 instead of 0.
    if (itItem* only = exclusive_child()) {
        only->draw(surface, dx + x0, dy + y0, focused);
        return 1;
    }
    itPaint& paint = it_paint();
    paint.end_begin_scene();
    itItem::draw(surface, dx, dy, focused);
    paint.end_begin_scene();
    for (itItem* child = children; child; child = child->next())
        child->draw(surface, dx + x0, dy + y0, focused && child == focus ? 1 : 0);
    return 0;
}

int itParent::on_mouse(int message, int x, int y)
{
    const int lx = x - x0, ly = y - y0;
    if (itItem* only = exclusive_child()) {
        if (only->hit_test(lx, ly))
            return only->on_mouse(message, lx, ly);
        // Input outside the exclusive child is swallowed as handled, which keeps it from the
        // children around it.
        return kEventHandled;
    }
    if (itItem* child = child_at(lx, ly)) {
        // A left press moves the focus first, so the pressed child passes the test below and gets
        // the message. Other messages reach a child only if it already has the focus.
        if (message == kMsgLButtonDown)
            setFocus(child);
        if (child == focus)
            return child->on_mouse(message, lx, ly);
    }
    return message;
}

int itParent::on_mouse_move(int x, int y)
{
    const int lx = x - x0, ly = y - y0;
    // An exclusive child gets moves even outside its box; other children need to be under the
    // mouse but need no focus.
    if (itItem* only = exclusive_child())
        return only->on_mouse_move(lx, ly);
    if (itItem* child = child_at(lx, ly))
        return child->on_mouse_move(lx, ly);
    return 0;
}

// Walks the list from the focused child, wrapping at both ends, and skips children with
// kStyleNoNavigation. If all of them have that style, the step limit ends the otherwise endless
// circle and the focus stays as it was.
void itParent::navigate(bool forward)
{
    itItem* candidate = focus;
    for (int step = 0; step < 1000; ++step) {
        if (forward)
            candidate = candidate && candidate->next() ? candidate->next() : children;
        else
            candidate = candidate && candidate->prev() ? candidate->prev() : last_child();
        if (!candidate)
            return;
        if (!(candidate->style & kStyleNoNavigation)) {
            setFocus(candidate);
            return;
        }
    }
}

// The focused child answers first, and the container acts only on what comes back without
// kEventHandled. An unhandled key is returned as it came, so the next container outwards can try
// it.
int itParent::on_key(int key, int isChar)
{
    if (!focus)
        return key;
    const int code = focus->on_key(key, isChar);
    if (code & kEventHandled)
        return code;
    // Characters stop here, so that one whose number equals a key code does not move the focus.
    if (isChar)
        return key;
    switch (key) {
    case kKeyTab:
        // Tab moves between groups; the arrows move within one.
        if (!focus->is_container())
            return key;
        navigate(true);
        return kEventHandled;
    case kKeyRight:
    case kKeyDown:
        navigate(true);
        return kEventHandled;
    case kKeyLeft:
    case kKeyUp:
        navigate(false);
        return kEventHandled;
    default:
        return key;
    }
}

void itParent::set_border_margin()
{
    // A bevel sets the margin to 1, replacing what the builder chose; without one the builder's
    // margin stays.
    if (style & (kStyleBevel | kStyleBevelTranslucent))
        margin = 1;
}

// Children keep their places and the box grows from 0, 0 to their largest right and bottom edges.
// Their sizes must be final before this runs.
void itParent::layout()
{
    set_border_margin();
    int right = 0, bottom = 0;
    for (itItem* child = children; child; child = child->next()) {
        right = std::max(right, child->x1);
        bottom = std::max(bottom, child->y1);
    }
    x0 = y0 = 0;
    x1 = right;
    y1 = bottom;
}

// Expects children that still start at 0, 0, because moveBy() adds to their position. Widths 20
// and 30 with gap 5 and margin 1 give 1 to 21 and 26 to 56. All children get the height of the
// tallest.
void itParent::layoutRow(int gap)
{
    set_border_margin();
    int tallest = 0;
    for (itItem* child = children; child; child = child->next())
        tallest = std::max(tallest, child->y1 - child->y0);
    int x = margin;
    for (itItem* child = children; child; child = child->next()) {
        const int width = child->x1 - child->x0;
        child->moveBy(x, margin);
        child->y1 = margin + tallest;
        x += width + gap;
    }
    x0 = y0 = 0;
    // The loop adds a gap after the last child too, so it is taken off again: 61 + 1 - 5 = 57 in
    // the example above.
    x1 = x + margin - gap;
    y1 = tallest + 2 * margin;
}

// The same scheme as layoutRow() turned by 90 degrees: heights are kept and all children get the
// widest width.
void itParent::layoutColumn(int gap)
{
    set_border_margin();
    int widest = 0;
    for (itItem* child = children; child; child = child->next())
        widest = std::max(widest, child->x1 - child->x0);
    int y = margin;
    for (itItem* child = children; child; child = child->next()) {
        const int height = child->y1 - child->y0;
        child->moveBy(margin, y);
        child->x1 = margin + widest;
        y += height + gap;
    }
    x0 = y0 = 0;
    x1 = widest + 2 * margin;
    y1 = y + margin - gap;
}

void itParent::layoutGrid(int columns, int dx, int dy)
{
    set_border_margin();
    int count = 0, cellW = 0, cellH = 0;
    for (itItem* child = children; child; child = child->next()) {
        ++count;
        cellW = std::max(cellW, child->x1 - child->x0);
        cellH = std::max(cellH, child->y1 - child->y0);
    }
    x0 = y0 = 0;
    // Leaves before the divisions below, which need a non-zero column count, and keeps only the
    // margins as the size.
    if (count == 0 || columns == 0) {
        x1 = y1 = 2 * margin;
        return;
    }
    // The grid fills column by column. A positive count fixes the columns, rounding up: 7 children
    // in 3 columns give 3 per column. A negative one fixes the rows, so -4 puts 4 in each column.
    const int perColumn = columns > 0 ? (count + columns - 1) / columns : -columns;
    // A negative spacing is a pitch rather than a gap.
    const int gapX = dx < 0 ? -dx - cellW : dx;
    // A dy of -50 with cells 40 high leaves a gap of 10, so rows start 50 apart whatever the cell
    // height.
    const int gapY = dy < 0 ? -dy - cellH : dy;
    int index = 0, right = margin, bottom = margin;
    for (itItem* child = children; child; child = child->next(), ++index) {
        // With 3 per column, index 4 lands in column 1, row 1.
        const int column = index / perColumn, row = index % perColumn;
        const int x = margin + column * (cellW + gapX);
        const int y = margin + row * (cellH + gapY);
        child->x0 = x;
        child->y0 = y;
        child->x1 = x + cellW;
        child->y1 = y + cellH;
        right = x + cellW;
        bottom = std::max(bottom, y + cellH + gapY);
    }
    x1 = right + margin;
    y1 = bottom + margin;
}

itShell::itShell(const char* label, uint32_t shellStyle, ibFont* shellFont, uint32_t kind)
    : itParent(label, shellStyle), ownerKind(kind)
{
    // Items take their font when they are constructed, so the shell has to be made before the
    // widgets that go into it.
    it_state().font = shellFont;
}

itShell::itShell(const char* label, uint32_t shellStyle, ibFont* shellFont, uint32_t kind, const itRect& r)
    : itParent(label, shellStyle), ownerKind(kind)
{
    x0 = r.x0;
    y0 = r.y0;
    x1 = r.x1;
    y1 = r.y1;
    it_state().font = shellFont;
}

// Folds letters to upper case: 0x61 becomes 0x41 and 0xE0 becomes 0xC0. The value 0xBC has its own
// partner, 0xAC, and all others pass unchanged.
int it_fold_char(int ch)
{
    if ((ch >= 0x61 && ch <= 0x7A) || (ch >= 0xE0 && ch <= 0xFF))
        return ch - 0x20;
    if (ch == 0xBC)
        return 0xAC;
    return ch;
}

int itShell::dispatch(const KBMOQueueEntry& entry)
{
    itToolkitState& kit = it_state();
    const int message = entry.message;
    switch (message) {
    case kMsgLButtonDown:
    case kMsgLButtonUp:
    case kMsgRButtonDown:
    case kMsgRButtonUp: {
        const int x = entry.x - x0, y = entry.y - y0;
        // Stored before any handler runs, because a handler that calls set_mouse_origin() derives
        // the capture offset from this position.
        kit.lastMouseX = x;
        kit.lastMouseY = y;
        // While an item is captured it gets the buttons wherever the mouse is, so it sees the
        // release even outside its box.
        if (itItem* captured = kit.captureItem) {
            const int code = captured->on_mouse(message, x - kit.captureX, y - kit.captureY);
            // Strips only the handled bit, so 0x8001 gives 1 and closes the pop-up, while 0xC001,
            // which also carries kEventPressed, gives 0x4001 and leaves it open.
            const int low = code & 0x7FFF;
            if ((code & kEventHandled) && (low == 1 || low == 2) && kit.captureOwner)
                kit.captureOwner->close();
            return code;
        }
        return on_mouse(message, x, y);
    }
    case kMsgMouseMove: {
        const int x = entry.x - x0, y = entry.y - y0;
        kit.lastMouseX = x;
        kit.lastMouseY = y;
        if (itItem* captured = kit.captureItem)
            captured->on_mouse_move(x - kit.captureX, y - kit.captureY);
        else
            on_mouse_move(x, y);
        return 0;
    }
    case kMsgKeyDown: {
        const int code = on_key(entry.key, 0);
        // An Escape that no widget handled becomes a handled event, so the caller can tell it from
        // an ordinary unhandled key; other codes pass unchanged.
        return code == kKeyEscape ? kEventEscape : code;
    }
    case kMsgChar: {
        const int ch = it_fold_char(entry.key & 0xFF);
        // Control characters are dropped here; Enter, Tab and Backspace act through the key-down
        // message instead.
        if (ch < 0x20)
            return 0;
        return on_key(ch, 1);
    }
    default:
        return 0;
    }
}

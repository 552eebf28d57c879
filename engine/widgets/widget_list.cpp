// Widget list box: entries, selection and scrolling, drawing, mouse and keys.
#include "engine/widgets/widget_list.h"

#include <algorithm>

#include "engine/widgets/widget_paint.h"

namespace {
// The pitch of the rows: drawing and hit testing share it.
int row_pitch(int fontHeight)
{
    // With a font height of 0 the pitch is still 5, so the divisions by it cannot divide by zero.
    return fontHeight + 5;
}
}  // namespace

// The base constructor sizes the box for the label, and the list height is then added below it.
// The area is kept relative to the box, so moving the box needs no update here. With x1 = 100, a
// font height of 10 and a list height of 60, the area runs from 1, 12 to 99, 72.
itListBox::itListBox(const char* label, uint32_t boxStyle, int height)
    : itParent(label, boxStyle), listHeight(height)
{
    scrollBar = new itScrollBar("", boxStyle, 0);
    add(scrollBar);
    y1 += listHeight + 2;
    const int fh = it_font_height(it_state().font);
    area.x0 = x0 + 1;
    area.y0 = fh + 2;
    area.x1 = (x1 - x0) + area.x0 - 2;
    area.y1 = area.y0 + listHeight;
}

itListBox::~itListBox()
{
    // Entries are not children, so they are freed here; the scroll bar is a child and goes with
    // itParent's destructor.
    clear();
}

// Call this once, after the looks and width are final: the looks are copied as they are now, and
// each call takes the thickness off the list area again.
void itListBox::setScrollBar(int thickness)
{
    for (int i = 0; i < 4; ++i)
        scrollBar->looks[i] = looks[i];
    scrollBar->setup(100, &scrollValue, &itListBox::scrolled, this, listHeight, thickness, 0, 0);
    scrollBar->moveBy((x1 - x0) - thickness, it_font_height(it_state().font) + 2);
    area.x1 -= thickness;
}

int itListBox::visible_rows() const
{
    // Rows are drawn one pitch apart while their offset stays inside the list height, so only
    // those count as visible; otherwise a selection could scroll out of sight.
    const int fh = it_font_height(it_state().font);
    if (fh <= 0 || listHeight <= fh)
        return 0;
    // With a font height of 10 and a list height of 60 this is 49 / 15 + 1 = 4, matching the rows
    // that draw() puts at offsets 10, 25, 40 and 55.
    return (listHeight - fh - 1) / row_pitch(fh) + 1;
}

listItem* itListBox::entry(int index) const
{
    if (index < 0)
        return nullptr;
    listItem* e = entries;
    for (int i = 0; e && i < index; ++i)
        e = e->next();
    return e;
}

int itListBox::index_of(const listItem* item) const
{
    int i = 0;
    for (listItem* e = entries; e; e = e->next(), ++i)
        if (e == item)
            return i;
    // An item that is not in the list, null included, gives count, which select() rejects as out
    // of range.
    return count;
}

int itListBox::selectedIndex() const
{
    return selected ? index_of(selected) : count;
}

// Turns the scroll percentage into the first visible entry and leaves the selection alone. With 10
// entries and 4 visible rows there are 6 to scroll over, so a value of 50 makes the entry at index
// 3 the first.
void itListBox::scrolled(void* context)
{
    auto* list = static_cast<itListBox*>(context);
    if (list->count <= 0 || !it_state().font)
        return;
    const int over = std::max(list->count - list->visible_rows(), 0);
    const int k = over * list->scrollValue / 100;
    if (k <= 0) {
        list->firstVisible = list->entries;
        return;
    }
    listItem* e = list->entries;
    for (int i = 0; i < k && e->next(); ++i)
        e = e->next();
    list->firstVisible = e;
}

// An index out of range changes nothing, which lets on_key() step past either end without a check
// of its own.
void itListBox::select(int index)
{
    if (index < 0 || index >= count)
        return;
    selected = entry(index);
    const int rows = visible_rows();
    int first = firstVisible ? index_of(firstVisible) : 0;
    if (!firstVisible)
        firstVisible = entries;
    // An entry before the first visible one scrolls the list up to show it first.
    if (index < first) {
        firstVisible = selected;
        first = index;
    }
    // Scrolls down just far enough to make the selection the last visible row: with 4 rows, first
    // at 0 and index 5, first ends at 2.
    while (rows > 0 && index >= first + rows && firstVisible->next()) {
        firstVisible = firstVisible->next();
        ++first;
    }
    // The inverse of scrolled(), in whole percent: first 2 of 10 entries with 4 rows gives 200 / 6
    // = 33. Testing count against rows first keeps the divisor above zero.
    scrollValue = count <= rows ? 0 : static_cast<int16_t>(first * 100 / (count - rows));
}

void itListBox::addItem(const char* entryText)
{
    auto* item = new listItem(entryText);
    if (!entries) {
        entries = item;
        firstVisible = item;
    } else {
        listItem* last = entries;
        while (last->next())
            last = last->next();
        item->linkAfter(last);
    }
    selected = item;
    // The count must grow before select(), which would otherwise reject the new entry's index.
    // Adding an entry thus also selects it and scrolls it into view.
    ++count;
    select(count - 1);
}

void itListBox::clear()
{
    // The head moves on before its entry is unlinked and deleted, so no freed entry is read. The
    // selection and first visible entry pointed into the same chain and are reset with it.
    while (listItem* e = entries) {
        entries = e->next();
        e->unlink();
        delete e;
    }
    selected = nullptr;
    firstVisible = nullptr;
    count = 0;
}

int itListBox::draw(ibSurface* surface, int dx, int dy, int focused)
{
    itParent::draw(surface, dx, dy, focused);
    const itRect box{area.x0 + dx + x0, area.y0 + dy + y0, area.x1 + dx + x0, area.y1 + dy + y0};
    draw_visual_box(surface, box, style, looks[1]);
    if (!font)
        return 0;
    itPaint& paint = it_paint();
    const int fh = it_font_height(font);
    if (label())
        paint.draw_text(surface, dx + x0 + 2, dy + y0 + 2 + fh - 1, font, label(),
                        static_cast<int>(looks[2].textColour & 0xFF));
    int i = 0;
    for (listItem* e = firstVisible; e; e = e->next(), ++i) {
        // This offset and its limit must agree with visible_rows(), or select() would scroll to
        // rows that are not drawn.
        const int r = fh + i * row_pitch(fh);
        if (r >= listHeight)
            break;
        const int colour = static_cast<int>((e == selected ? looks[1] : looks[0]).textColour & 0xFF);
        paint.draw_text_limited(surface, dx + x0 + 3, dy + y0 + fh + 2 + r, area.x1 - area.x0 - 2, font,
                                e->text.c_str(), colour);
    }
    return 0;
}

int itListBox::on_mouse(int message, int x, int y)
{
    const int lx = x - x0, ly = y - y0;
    // The scroll bar is tried first, in coordinates relative to this box, since it is a child.
    if (scrollBar->hit_test(lx, ly))
        return scrollBar->on_mouse(message, lx, ly);
    if (lx < area.x0 || lx > area.x1 || ly < area.y0 || ly > area.y1)
        return message;
    const int fh = it_font_height(it_state().font);
    // With a pitch of 15, a click 32 below the top of the area falls in row 2, counted from the
    // first visible entry. A click below the last entry is still handled but keeps the selection.
    const int row = (ly - area.y0) / row_pitch(fh);
    int index = firstVisible ? index_of(firstVisible) + row : count;
    if (index < count)
        select(index);
    return id | kEventHandled;
}

int itListBox::on_key(int key, int isChar)
{
    if (isChar)
        return key;
    // Up and Down count as handled even at the ends of the list, so the parent does not move the
    // focus away. With nothing selected, selectedIndex() is count, so Up picks the last entry and
    // Down does nothing.
    switch (key) {
    case kKeyUp:
        select(selectedIndex() - 1);
        return key | kEventHandled;
    case kKeyDown:
        select(selectedIndex() + 1);
        return key | kEventHandled;
    case kKeyEnter:
        return id | kEventHandled;
    default:
        return key;
    }
}

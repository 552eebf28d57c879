// Widget containers: the parent with its child list, focus, layouts and routing; menus and shells.
#pragma once

#include "engine/widgets/widget_item.h"

struct KBMOQueueEntry;

class itParent : public itItem {
public:
    using itItem::itItem;
    ~itParent() override;

    void layout() override;  // bounding layout
    int hit_test(int x, int y) override;
    int draw(ibSurface* surface, int dx, int dy, int focused) override;
    int on_mouse(int message, int x, int y) override;
    int on_mouse_move(int x, int y) override;
    int on_key(int key, int isChar) override;
    int is_container() override { return 1; }

    // Puts the child at the head of the list; a child that can take the focus takes it.
    void add(itItem* child);
    void setFocus(itItem* child);
    itItem* findById(int wanted);
    itItem* find_pressed();
    itItem* child_at(int x, int y);
    itItem* exclusive_child();
    itItem* last_child();
    void setChildLooks(int index, const itVisuals& normal, const itVisuals& focused,
                       const itVisuals& pressed, const itVisuals& pressedFocused);

    void layoutRow(int gap);
    void layoutColumn(int gap);
    void layoutGrid(int columns, int dx, int dy);

    itItem* children = nullptr;  // first child; the list runs from the last added
    itItem* focus = nullptr;

protected:
    // Moves the focus to the next (or previous) child that navigation accepts; wraps around.
    void navigate(bool forward);
    void set_border_margin();
};

// A column of children.
class itMenu : public itParent {
public:
    using itParent::itParent;
    void layout() override { layoutColumn(4); }
};

// The top of a widget tree: turns window messages into calls on the tree and event codes.
class itShell : public itParent {
public:
    itShell(const char* text, uint32_t style, ibFont* font, uint32_t ownerKind = 3);
    itShell(const char* text, uint32_t style, ibFont* font, uint32_t ownerKind, const itRect& rect);

    virtual void redraw(ibSurface* surface) { drawAtPosition(surface); }
    virtual int dispatch(const KBMOQueueEntry& message);
    virtual void on_event(int code) { (void)code; }

    uint32_t ownerKind = 3;
};

// The character folding of typed text: lower-case letters arrive upper-cased.
int it_fold_char(int ch);

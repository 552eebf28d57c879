// Widget leaf controls: push buttons, toggles, radio buttons, touch areas, static texts, pop-ups.
#pragma once

#include "engine/widgets/widget_item.h"

// Sizes a control from its normal look's picture, or from its text in the current font.
void control_layout(itItem& item);
// Draws a control's box and its text.
int control_draw(itItem& item, ibSurface* surface, int dx, int dy, int focused);

class itButton : public itItem {
public:
    itButton(const char* text, uint32_t style, int id = -1);

    void layout() override { control_layout(*this); }
    int draw(ibSurface* surface, int dx, int dy, int focused) override
    {
        return control_draw(*this, surface, dx, dy, focused);
    }
    int on_mouse(int message, int x, int y) override;
    int on_mouse_move(int x, int y) override;  // pressed-state tracking
    int on_key(int key, int isChar) override;
};

// A toggle: reports id when switched on, id + 1 when switched off.
class itCButton : public itButton {
public:
    using itButton::itButton;
    int on_mouse(int message, int x, int y) override;
    int on_key(int key, int isChar) override;

private:
    int toggle();
};

// One of many: choosing it clears the chosen bit on every sibling.
class itRButton : public itButton {
public:
    using itButton::itButton;
    int on_mouse(int message, int x, int y) override;
    int on_key(int key, int isChar) override;
};

// A choice by the mouse only.
class itTouch : public itButton {
public:
    using itButton::itButton;
    int on_mouse(int message, int x, int y) override;
    int on_key(int key, int isChar) override { (void)isChar; return key; }
};

// A label: never hit, never takes the focus when added.
class itStText : public itButton {
public:
    using itButton::itButton;
    int hit_test(int, int) override { return 0; }
    int on_mouse(int message, int, int) override { return message; }
    int can_focus() override { return 0; }
};

// Marks the item chosen and clears the chosen bit of all its siblings.
int choose_among_siblings(itItem& item);

// A control that opens a sub-tree of widgets over its parent.
class itSubTree : public itItem {
public:
    explicit itSubTree(const char* text = nullptr, uint32_t style = 0) : itItem(text, style) {}
    ~itSubTree() override;

    void layout() override { control_layout(*this); }
    int hit_test(int x, int y) override;
    int draw(ibSurface* surface, int dx, int dy, int focused) override;
    int on_mouse(int message, int x, int y) override;
    int on_mouse_move(int x, int y) override;
    int on_key(int key, int isChar) override;

    void setSubTree(itItem* widget);
    void close();

    itItem* subTree = nullptr;  // owned
    int32_t open = 0;
    int32_t exclusiveValue = 0;  // put into exclusive while open
};

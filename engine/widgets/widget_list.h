// Widget list box: a titled list of text entries with its own vertical scroll bar.
#pragma once

#include <string>

#include "engine/widgets/widget_scroll.h"

// One entry of a list box.
class listItem : public Element {
public:
    explicit listItem(const char* entryText) : text(entryText ? entryText : "") {}
    listItem* next() const { return static_cast<listItem*>(Element::next); }
    std::string text;
};

class itListBox : public itParent {
public:
    itListBox(const char* text, uint32_t style, int listHeight);
    ~itListBox() override;

    int draw(ibSurface* surface, int dx, int dy, int focused) override;
    int on_mouse(int message, int x, int y) override;
    int on_key(int key, int isChar) override;
    int is_container() override { return 0; }

    void setScrollBar(int thickness);
    void addItem(const char* entryText);
    void clear();
    void select(int index);
    int selectedIndex() const;
    const char* selectedText() const { return selected ? selected->text.c_str() : nullptr; }
    listItem* entry(int index) const;
    int index_of(const listItem* item) const;
    int visible_rows() const;
    // Called by the scroll bar: shows the entries that the scroll value points at.
    static void scrolled(void* list);

    listItem* entries = nullptr;
    listItem* selected = nullptr;
    int32_t listHeight = 0;
    itScrollBar* scrollBar = nullptr;  // also the only child
    itRect area;                       // the list area inside the box
    int32_t count = 0;
    int16_t scrollValue = 0;           // 0 .. 100
    listItem* firstVisible = nullptr;
};

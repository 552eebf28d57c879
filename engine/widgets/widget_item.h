// Widget toolkit base: looks, the item every widget is, and the toolkit's process-wide state.
#pragma once

#include <cstdint>
#include <string>

#include "engine/element.h"
#include "engine/input.h"
#include "platform/keys.h"

struct ibSurface;
struct ibFont;
struct ibImage;
struct ibMask;
class itItem;
class itSubTree;

// Input messages and keys the toolkit answers: the input ring's messages and the platform's key codes.
enum : int {
    kMsgKeyDown = kbmo_key_down,
    kMsgChar = kbmo_char,
    kMsgMouseMove = kbmo_mouse_move,
    kMsgLButtonDown = kbmo_lbutton_down,
    kMsgLButtonUp = kbmo_lbutton_up,
    kMsgRButtonDown = kbmo_rbutton_down,
    kMsgRButtonUp = kbmo_rbutton_up,
};
enum : int {
    kKeyBack = platform::vk::back,
    kKeyTab = platform::vk::tab,
    kKeyEnter = platform::vk::return_,
    kKeyEscape = platform::vk::escape,
    kKeyLeft = platform::vk::left,
    kKeyUp = platform::vk::up,
    kKeyRight = platform::vk::right,
    kKeyDown = platform::vk::down,
    kKeyDelete = platform::vk::delete_,
};

// Event codes: without kEventHandled the input was not handled.
enum : int {
    kEventHandled = 0x8000,
    kEventPressed = 0x4000,    // with kEventHandled: a button went down
    kEventCancelled = 0x2000,  // with kEventHandled: a pressed button was released outside
    kEventEscape = kEventHandled | kKeyEscape,
    kEventEnter = kEventHandled | kKeyEnter,
};

// Style bits: background (the first set one in this order wins), border, text, behaviour.
enum : uint32_t {
    kStyleFill = 0x02,
    kStyleTile = 0x04,
    kStyleMask = 0x08,
    kStyleTileTranslucent = 0x20,
    kStyleMaskTranslucent = 0x40,
    kStyleFillTranslucent = 0x01,
    kStyleKeyedImage = 0x10,
    kStyleBevel = 0x100,
    kStyleBevelTranslucent = 0x200,
    kStyleTextLeft = 0x1000,
    kStyleTextRight = 0x2000,
    kStyleNoNavigation = 0x10000,
    kStyleReplaceText = 0x80000000u,
};

// State bits of an item.
enum : uint32_t {
    kStateFocused = 0x1,
    kStatePressed = 0x2,  // pressed, switched on, or chosen
};

// The look of a widget in one state.
struct itVisuals {
    uint32_t colour = 0;      // fill colour; its low byte is also the key of a keyed image
    uint32_t textColour = 0;
    uint32_t light = 0;       // left and top border lines
    uint32_t dark = 0;        // bottom and right border lines
    int32_t maskDx = 0;
    int32_t maskDy = 0;
    float opacity = 0.5f;     // of the translucent kinds
    ibImage* image = nullptr; // not owned
    ibMask* mask = nullptr;   // not owned
};

// A rectangle x0, y0, x1, y1 with inclusive edges.
struct itRect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Draws a background and border of a look over a rectangle (also used by game overlays).
void draw_visual_box(ibSurface* surface, const itRect& rect, uint32_t style, const itVisuals& look);

class itItem : public Element {
public:
    itItem();
    explicit itItem(const char* text, uint32_t style = 0);
    ~itItem() override;
    itItem(const itItem&) = delete;
    itItem& operator=(const itItem&) = delete;

    virtual void layout() {}
    virtual int hit_test(int x, int y);
    virtual int draw(ibSurface* surface, int dx, int dy, int focused);
    virtual int on_mouse(int message, int x, int y) { (void)x; (void)y; return message; }
    virtual int on_mouse_move(int x, int y) { (void)x; (void)y; return 1; }
    virtual int on_key(int key, int isChar) { (void)isChar; return key; }
    virtual int is_container() { return 0; }
    virtual int can_focus() { return 1; }

    void setText(const char* newText);
    const char* label() const { return hasText ? text.c_str() : nullptr; }
    itItem* next() const { return static_cast<itItem*>(Element::next); }
    itItem* prev() const { return static_cast<itItem*>(Element::prev); }
    void drawAtPosition(ibSurface* surface) { draw(surface, x0, y0, 1); }
    int inside(int x, int y) const { return x0 <= x && x <= x1 && y0 <= y && y <= y1; }
    itRect rect() const { return {x0, y0, x1, y1}; }
    void moveBy(int dx, int dy) { x0 += dx; x1 += dx; y0 += dy; y1 += dy; }
    // The look index of the state: focused looks only when the item is drawn as focused.
    int lookIndex(int focused) const { return static_cast<int>(focused ? state & 3 : state & kStatePressed); }

    std::string text;     // the label (a private copy)
    bool hasText = false;
    ibFont* font = nullptr;
    int32_t id = -1;
    uint32_t style = 0;
    int32_t exclusive = 0;  // non-zero: the parent draws and routes the mouse to this child only
    int32_t disabled = 0;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // in the parent's coordinates, edges inclusive
    int32_t margin = 0;
    int32_t extra = 0;      // height reserved above the content (scroll-bar labels)
    itVisuals looks[4];     // normal, focused, pressed, pressed and focused
    uint32_t state = 0;
};

// Process-wide toolkit state: one set for the whole program, used from the frame loop only.
struct itToolkitState {
    ibFont* font = nullptr;           // taken by every item made from now on
    itItem* captureItem = nullptr;    // follows the mouse until released
    int32_t captureX = 0, captureY = 0;
    itSubTree* captureOwner = nullptr;  // an open pop-up that closes on code 1 or 2
    int32_t lastMouseX = 0, lastMouseY = 0;
};
itToolkitState& it_state();

// The current font's measures through the installed drawing services (0 without a font).
int it_font_height(const ibFont* font);
int it_text_width(const ibFont* font, const char* text);

// Makes the item follow the mouse: later shell positions minus the origin are in the item's
// parent coordinates.
void set_mouse_origin(itItem* item, int x, int y);
void clear_mouse_origin();

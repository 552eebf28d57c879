// Dialog boxes and shells: windows that hold a widget tree; the engine's message and text-entry boxes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/widgets/widget_controls.h"
#include "engine/widgets/widget_edit.h"
#include "engine/widgets/widget_parent.h"
#include "engine/window.h"

class vrSysAppl;

// How a sub-window gets its surface: a child viewport of its parent's surface at rect (inclusive,
// in the parent, clamped to it). The display layer installs its own maker; the engine's default is
// a view that draws through the parent's lines.
using vrSubSurfaceMaker = std::unique_ptr<vrWindowSurface> (*)(vrWindowSurface* parent, const itRect& rect,
                                                               uint32_t flags);
vrSubSurfaceMaker set_sub_surface_maker(vrSubSurfaceMaker maker);
std::unique_ptr<vrWindowSurface> make_sub_surface(vrWindowSurface* parent, const itRect& rect, uint32_t flags);
// The engine's default: a clamped view of the parent (no pixels when wholly outside it).
std::unique_ptr<vrWindowSurface> make_view_sub_surface(vrWindowSurface* parent, const itRect& rect, uint32_t flags);

// Anchoring bits of a sub-window's flags, used when the video mode changes.
enum : uint32_t {
    window_anchor_left = 0x10,
    window_full_width = 0x20,  // with window_anchor_left
    window_anchor_top = 0x40,
    window_full_height = 0x80, // with window_anchor_top
};

// A sub-window holding one widget (in practice a widget shell) and routing drawing and input to it.
class vrDialogBox : public vrWindow {
public:
    vrDialogBox(vrWindow* parent, itShell* item);
    vrDialogBox(vrWindow* parent, const itRect& rect);
    ~vrDialogBox() override;

    void setMode(int width, int height, int bytesPerPixel, uint32_t modeFlags) override;
    void draw() override;
    void on_message(KBMOQueueEntry& message) override;

    // The window's rectangle in its parent, and the widget's drawing surface.
    itRect get_rect() const { return windowRect; }
    ibSurface* widget_surface() { return surface ? surface->surface() : nullptr; }

    itShell* item = nullptr;
    uint32_t ownsItem = 1;

protected:
    // The sub-window part of a mode change: anchoring, then a new child surface.
    void set_window_mode(uint32_t modeFlags);

    vrWindow* parent = nullptr;
    itRect windowRect;
};

// A menu screen: a dialog box whose widget tree is its own embedded shell part.
class vrShell : public vrDialogBox, public itShell {
public:
    vrShell(vrWindow* parent, const itRect& rect, uint32_t style, ibFont* font);
    ~vrShell() override;

    vrWindow* window() { return this; }
    itShell* widgets() { return this; }
};

// The engine's message box: the message and an OK button, modal until OK (or Escape). The message
// shows its own lines, each cut into lines the window's width holds. A message taller than the
// window is shown a page at a time, as many lines as the window holds above OK; OK turns to the
// next page, and on the last one leaves the box.
class vrMBShell : public vrShell {
public:
    vrMBShell(const char* text, ibFont* font);
    void on_event(int code) override;

    vrWindow* previousShell = nullptr;
    itButton* okButton = nullptr;
    std::vector<std::string> lines;  // as shown (the page's)
    std::vector<std::string> allLines;
    int page = 0, pageLines = 0;

private:
    void show_page(int number);
    std::vector<itItem*> lineItems_;  // top to bottom
};

// While the game's window is up, a notice goes into the game's own picture: an engine message box
// in the game's font (and so in its code page) over whatever is shown, which goes on once the box
// is left. False when there is no window to draw it in (before it opened or after it closed).
bool show_game_notice(const char* text);

// The engine's text-entry box: an edit field over the caller's buffer and an OK button.
class vrGSShell : public vrShell {
public:
    // The buffer holds capacity bytes; it starts empty.
    vrGSShell(ibFont* font, char* buffer, int capacity, void (*onClose)() = nullptr);
    void on_event(int code) override;

    vrWindow* previousShell = nullptr;
    itEdText* edit = nullptr;
    itButton* okButton = nullptr;
    void (*onClose)() = nullptr;
};

// Wraps a widget shell into a dialog box on the root window, marks it and appends it to the
// shell list.
vrDialogBox* add_dialog_box(vrSysAppl* app, itShell* item);

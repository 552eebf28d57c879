// Dialog boxes and shells: sub-window surfaces, drawing and input routing, mode changes, and the
// engine's message and text-entry boxes.
#include "engine/widgets/dialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/input.h"
#include "engine/sys_appl.h"
#include "engine/widgets/widget_controls.h"
#include "engine/widgets/widget_paint.h"

namespace {

// The engine's own sub-surface: a rectangle of the parent that draws through the parent's lines.
class vrSubSurface final : public vrWindowSurface {
public:
    vrSubSurface(vrWindowSurface* parent, const itRect& r) : parent_(parent), rect_(r) {}
    int width() const override { return rect_.x1 - rect_.x0 + 1; }
    int height() const override { return rect_.y1 - rect_.y0 + 1; }
    int depth() const override { return parent_->depth(); }
    int left() const override { return parent_->left() + rect_.x0; }
    int top() const override { return parent_->top() + rect_.y0; }
    void clear(int colour) override
    {
        for (int y = rect_.y0; y <= rect_.y1; ++y)
            parent_->hline(y, rect_.x0, rect_.x1, colour);
    }
    void present() override {}  // a child shows with its root
    // Lines are cut to the rectangle here: the parent would draw whatever is left of them on its own pixels.
    void hline(int y, int x0, int x1, int colour) override
    {
        if (y < 0 || y >= height() || !cut_line(x0, x1, width()))
            return;
        parent_->hline(y + rect_.y0, x0 + rect_.x0, x1 + rect_.x0, colour);
    }
    void vline(int x, int y0, int y1, int colour) override
    {
        if (x < 0 || x >= width() || !cut_line(y0, y1, height()))
            return;
        parent_->vline(x + rect_.x0, y0 + rect_.y0, y1 + rect_.y0, colour);
    }

private:
    vrWindowSurface* parent_;
    itRect rect_;
};

// A child viewport that lies wholly outside its parent: no pixels at all.
class vrEmptySurface final : public vrWindowSurface {
public:
    int width() const override { return 0; }
    int height() const override { return 0; }
    int depth() const override { return 0; }
    void clear(int) override {}
    void present() override {}
    void hline(int, int, int, int) override {}
    void vline(int, int, int, int) override {}
};

}  // namespace

std::unique_ptr<vrWindowSurface> make_view_sub_surface(vrWindowSurface* parent, const itRect& rect, uint32_t)
{
    if (!parent)
        return std::make_unique<vrEmptySurface>();
    itRect r = rect;
    r.x1 = std::min(r.x1, parent->width() - 1);
    r.y1 = std::min(r.y1, parent->height() - 1);
    r.x0 = std::max(r.x0, 0);
    r.y0 = std::max(r.y0, 0);
    if (r.x1 < r.x0 || r.y1 < r.y0)
        return std::make_unique<vrEmptySurface>();
    return std::make_unique<vrSubSurface>(parent, r);
}

namespace {

vrSubSurfaceMaker sub_surface_maker = &make_view_sub_surface;

vrWindowSurface* surface_of(vrWindow* window)
{
    return window ? window->surface.get() : nullptr;
}

}  // namespace

vrSubSurfaceMaker set_sub_surface_maker(vrSubSurfaceMaker maker)
{
    vrSubSurfaceMaker previous = sub_surface_maker;
    sub_surface_maker = maker ? maker : &make_view_sub_surface;
    return previous;
}

std::unique_ptr<vrWindowSurface> make_sub_surface(vrWindowSurface* parent, const itRect& rect, uint32_t flags)
{
    return sub_surface_maker(parent, rect, flags);
}

vrDialogBox::vrDialogBox(vrWindow* parentWindow, itShell* widget)
    : vrDialogBox(parentWindow, widget->rect())
{
    // The widget now works in the window's coordinates.
    widget->moveBy(-widget->x0, -widget->y0);
    item = widget;
}

namespace {

bool empty_rect(const itRect& r)
{
    return r.x0 == 0 && r.y0 == 0 && r.x1 == 0 && r.y1 == 0;
}

// An all-zero rectangle stands for the parent's whole surface.
itRect window_rect(vrWindow* parent, const itRect& r)
{
    if (!empty_rect(r) || !parent)
        return r;
    return itRect{0, 0, parent->width(), parent->height()};
}

}  // namespace

vrDialogBox::vrDialogBox(vrWindow* parentWindow, const itRect& r)
    : vrWindow(make_sub_surface(surface_of(parentWindow), window_rect(parentWindow, r), 0)),
      parent(parentWindow),
      windowRect(window_rect(parentWindow, r))
{
    ownsItem = 1;
    flags |= window_dialog_box;
    // A window made to cover its parent keeps covering it after every mode change.
    if (empty_rect(r))
        flags |= window_anchor_left | window_full_width | window_anchor_top | window_full_height;
}

vrDialogBox::~vrDialogBox()
{
    delete item;
}

void vrDialogBox::draw()
{
    if (item)
        item->redraw(widget_surface());
}

void vrDialogBox::on_message(KBMOQueueEntry& message)
{
    if (!item)
        return;
    int code = item->dispatch(message);
    if (code & kEventHandled) {
        code &= ~kEventHandled;
        if (code)
            item->on_event(code);
    }
}

void vrDialogBox::set_window_mode(uint32_t modeFlags)
{
    vrSysAppl* app = sys_appl();
    vrWindow* root = app ? app->rootWindow : parent;
    const int w = root ? root->width() : 0;
    const int h = root ? root->height() : 0;
    windowRect = anchored(windowRect, w, h);
    parent = root;
    surface = make_sub_surface(surface_of(root), windowRect, modeFlags & display_zbuffer);
}

void vrDialogBox::setMode(int width, int height, int, uint32_t)
{
    // A single child keeps its place relative to the edges: the ratio of its left gap to its
    // right gap (and of the top gap to the bottom gap) survives the change.
    itItem* only = ownsItem && item && item->children && !item->children->next() ? item->children : nullptr;
    double rx = 0.0, ry = 0.0;
    if (only) {
        const int W = vrWindow::width(), H = vrWindow::height();
        rx = W == only->x1 ? 1000.0 : std::fabs(static_cast<double>(only->x0) / (W - only->x1));
        ry = H == only->y1 ? 1000.0 : std::fabs(static_cast<double>(only->y0) / (H - only->y1));
    }
    set_window_mode(0);
    if (!item)
        return;
    item->x1 = item->x0 + width;
    item->y1 = item->y0 + height;
    if (only && !(item->style & kStyleTile)) {
        const int cw = only->x1 - only->x0, ch = only->y1 - only->y0;
        only->x0 = static_cast<int>(std::trunc((width - cw) * rx / (1.0 + rx)));
        only->x1 = only->x0 + cw;
        only->y0 = static_cast<int>(std::trunc((height - ch) * ry / (1.0 + ry)));
        only->y1 = only->y0 + ch;
    }
}

vrShell::vrShell(vrWindow* parentWindow, const itRect& r, uint32_t shellStyle, ibFont* shellFont)
    : vrDialogBox(parentWindow, r), itShell("", shellStyle, shellFont, 4, r)
{
    // The widget tree works in window coordinates.
    x0 = y0 = 0;
    x1 = vrWindow::width();
    y1 = vrWindow::height();
    item = this;
}

vrShell::~vrShell()
{
    // The widget part is a base of this object, not a separate one to delete.
    item = nullptr;
}

namespace {

const itVisuals boxLook1{2, 4, 4, 0};
const itVisuals boxLook2{2, 5, 4, 0};
const itVisuals boxLook3{2, 5, 0, 4};
const itVisuals boxLook4{2, 4, 0, 4};

void set_looks(itItem& item, const itVisuals& normal, const itVisuals& focused, const itVisuals& pressed,
               const itVisuals& pressedFocused)
{
    item.looks[0] = normal;
    item.looks[1] = focused;
    item.looks[2] = pressed;
    item.looks[3] = pressedFocused;
}

// Where a message box stands: in the picture of the scene shown (a race picture letterboxed in a
// taller window has bars above and below it, which are no part of it), else in the whole window.
itRect message_box_area()
{
    vrSysAppl* app = sys_appl();
    const int W = app && app->xres > 40 ? app->xres : 640, H = app && app->yres > 0 ? app->yres : 480;
    const itRect window{0, 0, W - 1, H - 1};
    const vrApplication* scene = app ? app->currentApp : nullptr;
    if (!scene || !(scene->flags & window_visible))
        return window;
    const itRect r = scene->picture_rect();
    const itRect inside{std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, W - 1), std::min(r.y1, H - 1)};
    // A picture too small to hold the box's 60 rows 20 down its top takes the window.
    return inside.x1 - inside.x0 >= 40 && inside.y1 - inside.y0 >= 80 ? inside : window;
}

// The message's lines: its own, each cut at blanks into lines no wider than the picture leaves (a
// word wider than that stands alone).
std::vector<std::string> message_box_lines(const char* text, ibFont* font)
{
    const itRect area = message_box_area();
    const int widest = area.x1 - area.x0 + 1 - 20;
    std::vector<std::string> lines;
    const std::string all = text ? text : "";
    for (size_t at = 0; at <= all.size();) {
        size_t end = all.find('\n', at);
        if (end == std::string::npos)
            end = all.size();
        std::string line;
        size_t word = at;
        while (word < end) {
            size_t blank = all.find(' ', word);
            if (blank == std::string::npos || blank > end)
                blank = end;
            const std::string piece = all.substr(word, blank - word);
            const std::string longer = line.empty() ? piece : line + " " + piece;
            if (!line.empty() && it_text_width(font, longer.c_str()) > widest) {
                lines.push_back(line);
                line = piece;
            } else {
                line = longer;
            }
            word = blank + 1;
        }
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// The box stands 20 rows down the picture; its column of rows, each a font's height and 4 high, 4
// apart, in 10 more. How many message lines the picture holds above OK (at least one).
constexpr int kMessageBoxTop = 20;

int message_box_page_lines(ibFont* font)
{
    const itRect area = message_box_area();
    const int height = area.y1 - area.y0 + 1;
    const int rows = (height - kMessageBoxTop - 10 + 4) / (it_font_height(font) + 8);
    return std::max(rows - 1, 1);
}

itRect message_box_rect(const char* text, ibFont* font)
{
    const itRect area = message_box_area();
    const int screen = area.x1 - area.x0 + 1;
    const std::vector<std::string> lines = message_box_lines(text, font);
    int width = 0;
    for (const std::string& line : lines)
        width = std::max(width, it_text_width(font, line.c_str()) + 10);
    // The lines of a page and OK in a column.
    const int rows = std::min(int(lines.size()), message_box_page_lines(font)) + 1;
    const int column = rows * (it_font_height(font) + 4) + (rows - 1) * 4;
    itRect r;
    r.x0 = area.x0 + std::max((screen - width) / 2, 0);
    r.x1 = r.x0 + width;
    r.y0 = area.y0 + kMessageBoxTop;
    r.y1 = r.y0 + std::max(60, column + 10);
    return r;
}

itRect text_entry_rect(int capacity, ibFont* font)
{
    vrSysAppl* app = sys_appl();
    const int screenW = app ? app->xres : 0, screenH = app ? app->yres : 0;
    const int width = capacity * (font ? it_paint().font_cell_width(font) : 0) + 10;
    itRect r;
    r.x0 = (screenW - width) / 2;
    r.x1 = r.x0 + width;
    r.y0 = screenH / 2;
    r.y1 = r.y0 + 60;
    return r;
}

vrWindow* root_window()
{
    vrSysAppl* app = sys_appl();
    return app ? app->rootWindow : nullptr;
}

// Opens a modal box: appended to the shell list, shown with the focus, every mouse message to it.
vrWindow* open_modal(vrShell& box)
{
    vrSysAppl* app = sys_appl();
    if (!app)
        return nullptr;
    app->add_shell(box.window());
    vrWindow* previous = app->focusShell;
    box.window()->show();
    app->options |= option_modal;
    return previous;
}

// Closes a modal box: the mouse is free again, the previous shell comes back, and the box is
// deleted after the frame.
void close_modal(vrShell& box, vrWindow* previous)
{
    vrSysAppl* app = sys_appl();
    box.window()->flags &= ~(window_visible | window_drawn);
    if (!app)
        return;
    app->options &= ~option_modal;
    if (previous)
        previous->show();
    app->post_delete_shell(box.window());
}

}  // namespace

vrMBShell::vrMBShell(const char* text, ibFont* font)
    : vrShell(root_window(), message_box_rect(text, font), kStyleFillTranslucent, font)
{
    auto* menu = new itMenu("MENU", kStyleFillTranslucent);
    okButton = new itButton("OK", kStyleFillTranslucent, 1);
    set_looks(*menu, boxLook1, boxLook1, boxLook1, boxLook1);
    set_looks(*okButton, boxLook1, boxLook2, boxLook4, boxLook3);
    menu->add(okButton);
    allLines = message_box_lines(text, font);
    pageLines = std::min(int(allLines.size()), message_box_page_lines(font));
    // Each added at the head of the column: the last line first, so that they read downwards.
    for (int i = pageLines - 1; i >= 0; --i) {
        auto* message = new itStText(allLines[size_t(i)].c_str(), kStyleFillTranslucent | kStyleNoNavigation, -1);
        set_looks(*message, boxLook1, boxLook1, boxLook1, boxLook1);
        menu->add(message);
        lineItems_.insert(lineItems_.begin(), message);
    }
    show_page(0);
    menu->layout();
    // Leaves the focus on a child that keyboard navigation accepts.
    menu->on_key(kKeyDown, 0);
    add(menu);
    previousShell = open_modal(*this);
}

void vrMBShell::show_page(int number)
{
    page = number;
    lines.clear();
    for (int i = 0; i < int(lineItems_.size()); ++i) {
        const size_t at = size_t(page) * size_t(pageLines) + size_t(i);
        lineItems_[size_t(i)]->text = at < allLines.size() ? allLines[at] : std::string();
        if (at < allLines.size())
            lines.push_back(allLines[at]);
    }
}

void vrMBShell::on_event(int code)
{
    // OK turns the page while one follows; Escape leaves the box at once.
    if (code == 1 && pageLines > 0 && size_t(page + 1) * size_t(pageLines) < allLines.size()) {
        show_page(page + 1);
        return;
    }
    if (code == 1 || code == 0x1B)
        close_modal(*this, previousShell);
}

bool show_game_notice(const char* text)
{
    vrSysAppl* app = sys_appl();
    if (!app || !app->started || !app->rootWindow || !app->rootWindow->surface || !app->menuFont)
        return false;
    new vrMBShell(text, app->menuFont);  // the shell list owns it; it goes after the frame it closes in
    return true;
}

vrGSShell::vrGSShell(ibFont* font, char* buffer, int capacity, void (*closed)())
    : vrShell(root_window(), text_entry_rect(capacity, font), kStyleFillTranslucent, font), onClose(closed)
{
    auto* menu = new itMenu("MENU", kStyleFillTranslucent);
    okButton = new itButton("OK", kStyleFillTranslucent, 1);
    edit = new itEdText("", kStyleFill);
    if (buffer && capacity > 0)
        buffer[0] = 0;
    edit->buffer = buffer;
    edit->capacity = capacity;
    edit->cursor = 0;
    edit->x1 = capacity * (font ? it_paint().font_cell_width(font) : 0);
    edit->y1 = it_font_height(font) + 4;
    set_looks(*menu, boxLook1, boxLook1, boxLook1, boxLook1);
    set_looks(*edit, boxLook1, boxLook2, boxLook1, boxLook2);
    set_looks(*okButton, boxLook1, boxLook2, boxLook4, boxLook3);
    menu->add(okButton);
    menu->add(edit);  // head of the list, and the focus: typing goes to the field at once
    menu->layout();
    add(menu);
    previousShell = open_modal(*this);
}

void vrGSShell::on_event(int code)
{
    if (code != 1)
        return;
    close_modal(*this, previousShell);
    if (onClose)
        onClose();
}

vrDialogBox* add_dialog_box(vrSysAppl* app, itShell* item)
{
    if (!app)
        return nullptr;
    auto* box = new vrDialogBox(app->rootWindow, item);
    box->flags |= window_dialog_box;
    app->add_shell(box);
    return box;
}

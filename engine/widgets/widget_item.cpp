// Widget toolkit base: item construction, the look-box drawing and the capture state.
#include "engine/widgets/widget_item.h"

#include "engine/widgets/widget_paint.h"

namespace {
// The single toolkit state behind it_state(). Item constructors take their font from it, and
// itShell::dispatch reads the capture fields that the functions below write.
itToolkitState toolkit;
}

itToolkitState& it_state()
{
    return toolkit;
}

int it_font_height(const ibFont* font)
{
    return font ? it_paint().font_height(font) : 0;
}

int it_text_width(const ibFont* font, const char* text)
{
    return font && text ? it_paint().text_width(font, text) : 0;
}

// Stores the offset between shell and item coordinates, measured at the last mouse position, which
// itShell::dispatch records before it calls a handler. With the mouse at shell x 120 and x given
// as 20, captureX becomes 100, so a later move to 130 reaches the item as 30.
void set_mouse_origin(itItem* item, int x, int y)
{
    toolkit.captureItem = item;
    toolkit.captureX = toolkit.lastMouseX - x;
    toolkit.captureY = toolkit.lastMouseY - y;
}

// The old origin may stay behind, because dispatch reads it only while captureItem is set.
void clear_mouse_origin()
{
    toolkit.captureItem = nullptr;
}

itItem::itItem()
    : font(toolkit.font)
{
}

// The box is sized once, from the font current at construction: a label 40 wide gives x1 = 46. A
// later setText() does not resize it, and a null label counts as width 0.
itItem::itItem(const char* label, uint32_t itemStyle)
    : font(toolkit.font), style(itemStyle)
{
    setText(label);
    if (font) {
        x1 = it_text_width(font, label) + 6;
        y1 = it_font_height(font) + 4;
    } else {
        x1 = 6;
        y1 = 4;
    }
}

itItem::~itItem()
{
    // A widget deleted while it follows the mouse must not receive the release.
    if (toolkit.captureItem == this)
        toolkit.captureItem = nullptr;
}

void itItem::setText(const char* newText)
{
    hasText = newText != nullptr;
    text = newText ? newText : "";
}

int itItem::hit_test(int x, int y)
{
    // itParent::hit_test ends here after trying its children, so the bare background of a
    // container is not a hit. A parent that reports is_container() as 0, such as the list box, is
    // hit anywhere in its box.
    if (is_container())
        return 0;
    return inside(x, y);
}

int itItem::draw(ibSurface* surface, int dx, int dy, int focused)
{
    itRect r{x0 + dx, y0 + dy, x1 + dx, y1 + dy};
    draw_visual_box(surface, r, style, looks[lookIndex(focused)]);
    return 0;
}

namespace {

void bevel_lines(itPaint& paint, ibSurface* surface, const itRect& r, const itVisuals& look)
{
    paint.draw_vline(surface, r.x0, r.y0, r.y1, static_cast<int>(look.light));
    paint.draw_hline(surface, r.y0, r.x1, r.x0, static_cast<int>(look.light));
    paint.draw_hline(surface, r.y1, r.x0, r.x1, static_cast<int>(look.dark));
    paint.draw_vline(surface, r.x1, r.y1, r.y0, static_cast<int>(look.dark));
}

}  // namespace

void draw_visual_box(ibSurface* surface, const itRect& r, uint32_t style, const itVisuals& look)
{
    itPaint& paint = it_paint();
    const int colour = static_cast<int>(look.colour);
    // Runs a drawing in mode 2 with the look's opacity, then restores the previous mode so that
    // later drawing is not blended by accident. The blend value is left as set.
    auto translucent = [&](auto&& drawing) {
        int previous = paint.set_draw_mode(surface, 2);
        paint.set_blend(surface, look.opacity);
        drawing();
        paint.set_draw_mode(surface, previous);
    };

    // Only one background is drawn: style 0x03 gives the opaque fill, as that bit is tested first.
    // A chosen kind whose picture is null draws nothing and does not fall through to the next
    // kind.
    if (style & kStyleFill) {
        paint.fill_rect(surface, r.x0, r.y0, r.x1, r.y1, colour);
    } else if (style & kStyleTile) {
        if (look.image)
            paint.tile_image(surface, r.x0, r.y0, r.x1, r.y1, look.image);
    } else if (style & kStyleMask) {
        if (look.mask)
            paint.blit_mask(surface, r.x0 + look.maskDx, r.y0 + look.maskDy, look.mask);
    } else if (style & kStyleTileTranslucent) {
        if (look.image)
            translucent([&] { paint.tile_image(surface, r.x0, r.y0, r.x1, r.y1, look.image); });
    } else if (style & kStyleMaskTranslucent) {
        if (look.mask)
            translucent([&] { paint.blit_mask(surface, r.x0, r.y0, look.mask); });
    } else if (style & kStyleFillTranslucent) {
        translucent([&] { paint.fill_rect(surface, r.x0, r.y0, r.x1, r.y1, colour); });
    } else if (style & kStyleKeyedImage) {
        if (look.image) {
            int previous = paint.set_draw_mode(surface, 3);
            paint.set_tint(surface, colour & 0xFF);
            paint.draw_image(surface, r.x0, r.y0, look.image);
            paint.set_draw_mode(surface, previous);
        }
    }

    // The border comes after the background so that it stays visible on top; with both bevel bits
    // set, the opaque one is used.
    if (style & kStyleBevel)
        bevel_lines(paint, surface, r, look);
    else if (style & kStyleBevelTranslucent)
        translucent([&] { bevel_lines(paint, surface, r, look); });
}

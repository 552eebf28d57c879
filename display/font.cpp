// Bitmap fonts: release of a font's glyph data.
#include "display/font.h"

#include "display/device.h"
#include "display/hardware.h"

void free_font(ibFont& font)
{
    font.glyphBits.clear();
    font.glyphBits.shrink_to_fit();
    font.widths.clear();
    font.widths.shrink_to_fit();
    DisplayDevice& d = display_device();
    // A closed device still frees the surface's record (its texture went with the context).
    if (font.glyphSurface && d.hardware)
        d.hardware->release_surface(font.glyphSurface);
    font.glyphSurface = nullptr;
}

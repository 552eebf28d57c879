// Inclusive rectangles: point test and centring.
#include "display/rect.h"

int point_in_rect(const ibRect& rect, int x, int y)
{
    return rect.x0 <= x && x <= rect.x1 && rect.y0 <= y && y <= rect.y1 ? 1 : 0;
}

void center_rect(ibRect& a, const ibRect& b)
{
    int w = a.x1 - a.x0;
    int h = a.y1 - a.y0;
    // Sizes are edge differences, so a keeps its extent: 0..9 centred in 0..19 becomes 5..14.
    a.x0 = ((b.x1 - b.x0) - w) / 2;
    a.x1 = a.x0 + w;
    a.y0 = ((b.y1 - b.y0) - h) / 2;
    a.y1 = a.y0 + h;
}

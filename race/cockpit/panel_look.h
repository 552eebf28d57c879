// The boxes that race notices, panels and shop boards are drawn in: the menus' panel look (a
// translucent dark fill with a bevelled edge) and its second, darker look for inner boxes; texts
// go on them in the game palette's colours 4, 5 and 6 with the menu font.
#pragma once

#include "engine/widgets/widget_item.h"

struct ibSurface;
struct ibFont;

enum PanelColour : int { colour_label = 4, colour_value = 5, colour_title = 6 };

// look 0: the standard look; 1: the second look.
void draw_panel_box(ibSurface* surface, const itRect& rect, int look = 0);
// The font the race's texts use: the system application's menu font, null without one.
const ibFont* panel_font();

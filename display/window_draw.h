// Window drawing utilities: a centred image and text placed in a box.
#pragma once

#include <cstdint>

class vrWindow;
struct ibImage;
struct ibFont;

// Draws the image centred on the window's surface (integer halves rounded toward zero).
void draw_image_centred(vrWindow& window, const ibImage& image);

// Text between left and right at y: flags' low byte 0 left, 1 centred, 2 right-aligned; flag
// 0x100 first draws it in colour 0 at the same place (a shadow under the colour).
void draw_text_in_box(vrWindow* window, int left, int right, int y, const ibFont* font, const char* text,
                      int colour, uint32_t flags);

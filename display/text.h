// Text drawing with bitmap fonts, and the font measures of the widgets.
#pragma once

struct ibSurface;
struct ibFont;

// Width in pixels of the whole text.
int text_width(const ibFont* font, const char* text);
// Draws the text with its first character's left edge at x and the glyphs'
// bottom line on row y; colour is a palette index.
void draw_text(ibSurface* surface, int x, int y, const ibFont* font, const char* text, int colour);
// The same, stopping at the first character that does not fit into maxWidth.
void draw_text_limited(ibSurface* surface, int x, int y, int maxWidth, const ibFont* font, const char* text,
                       int colour);

// The advance of one character (the blank and fixed fonts: the cell width).
int font_char_width(const ibFont* font, int character);
// The width of the first n characters of the text.
int font_string_width(const ibFont* font, const char* text, int n);

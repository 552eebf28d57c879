// The title window shown while the program starts: the title bitmap of the player's language.
#pragma once

// The file the title bitmap is read from, in the world's folder: "TITLEBMP.bmp" for Russian,
// "TITLEBMPE.bmp" for English (the world generator writes both).
const char* title_bitmap_file(bool russian);

// Shows the title window while it lives; a missing or damaged bitmap leaves it blank, with a
// warning. keep_drawn lets it repaint while start-up waits.
class TitleWnd {
 public:
  explicit TitleWnd(bool russian);
  ~TitleWnd();
  TitleWnd(const TitleWnd&) = delete;
  TitleWnd& operator=(const TitleWnd&) = delete;

  void keep_drawn();
};

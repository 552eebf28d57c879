// The title window: its bitmap read from the world's folder and handed to the platform's window.
#include "engine/title_window.h"

#include <string>

#include "engine/diagnostics.h"
#include "platform/bitmap.h"
#include "platform/window.h"

const char* title_bitmap_file(bool russian) { return russian ? "TITLEBMP.bmp" : "TITLEBMPE.bmp"; }

TitleWnd::TitleWnd(bool russian) {
  const char* name = title_bitmap_file(russian);
  platform::Bitmap picture;
  std::string error;
  if (platform::load_bitmap(name, picture, error)) {
    platform::show_title_window(&picture);
    return;
  }
  warn_log((std::string("title bitmap ") + name + ": " + error).c_str(), 0);
  platform::show_title_window(nullptr);
}

TitleWnd::~TitleWnd() { platform::close_title_window(); }

void TitleWnd::keep_drawn() { platform::refresh_title_window(); }

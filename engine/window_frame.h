// The size of the main window's frame around a client area.
#pragma once

// 2: the whole extra width, 4: the whole extra height (caption included); any other value 0.
int window_adjust_rect(int which);

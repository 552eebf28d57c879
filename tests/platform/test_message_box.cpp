// The text of a message box as the window system's box is given it.
#include <gtest/gtest.h>

#include "platform/process.h"

namespace {

TEST(MessageBoxText, TabsBecomeSpacesToTheNextEighthColumn) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"\tscene : 1", "        scene : 1"},
      {"\t\tfaces", "                faces"},
      {"ab\tc", "ab      c"},
      {"12345678\tx", "12345678        x"},
      {"line\n\tnext", "line\n        next"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::box_text(c.text), c.shown) << c.text;
  EXPECT_EQ(platform::box_text(nullptr), "");
}

}  // namespace

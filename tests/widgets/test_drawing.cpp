// Widgets drawn on memory surfaces through the display layer: boxes, bevels, text, caret, list rows.
#include <cstring>

#include "dialog_fixture.h"
#include "engine/widgets/widget_controls.h"
#include "engine/widgets/widget_edit.h"
#include "engine/widgets/widget_list.h"
#include "platform/clock.h"

namespace {

class Drawing : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        it_state().font = &font;
        target.init(120, 80, 1, 0);
        std::memset(target.pages[0], 0, 120 * 80);
    }
    int at(int x, int y) const { return target.pages[0][y * target.pitch + x]; }
    int count_in(int colour, int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                n += at(x, y) == colour;
        return n;
    }
    ibSurface target;
};

}  // namespace

TEST_F(Drawing, ButtonBoxBevelAndCentredText)
{
    itButton button("AB", kStyleFill, 1);
    button.style &= ~kStyleBevelTranslucent;
    button.style |= kStyleBevel;
    button.x0 = 10;
    button.y0 = 10;
    button.x1 = 50;
    button.y1 = 30;
    button.margin = 1;
    button.looks[0] = itVisuals{2, 7, 4, 9};
    button.draw(&target, 0, 0, 0);

    EXPECT_EQ(at(10, 20), 4);  // left edge light
    EXPECT_EQ(at(30, 10), 4);  // top edge light
    EXPECT_EQ(at(50, 20), 9);  // right edge dark
    EXPECT_EQ(at(30, 30), 9);  // bottom edge dark
    EXPECT_EQ(at(12, 12), 2);  // the fill
    EXPECT_EQ(at(9, 20), 0);   // nothing outside
    // "AB" is 16 wide, centred at x 22 .. 37, glyph rows 17 .. 24 above the baseline 24.
    EXPECT_EQ(count_in(7, 10, 10, 50, 30), 16 * 8);
    EXPECT_EQ(count_in(7, 22, 17, 37, 24), 16 * 8);
}

TEST_F(Drawing, PressedAndFocusedLooksFollowTheState)
{
    itButton button("", kStyleFill, 1);
    button.x1 = 5;
    button.y1 = 5;
    for (int i = 0; i < 4; ++i)
        button.looks[i] = itVisuals{uint32_t(10 + i), 0, 0, 0};
    const struct {
        uint32_t state;
        int focused, colour;
    } cases[] = {{0, 1, 10}, {1, 1, 11}, {2, 1, 12}, {3, 1, 13}, {1, 0, 10}, {3, 0, 12}};
    for (auto c : cases) {
        button.state = c.state;
        button.draw(&target, 0, 0, c.focused);
        EXPECT_EQ(at(2, 2), c.colour) << c.state << " " << c.focused;
    }
}

TEST_F(Drawing, EditFieldTextAndBlinkingCaret)
{
    char text[10] = "AB";
    itEdText edit("", kStyleFill);
    edit.buffer = text;
    edit.capacity = 10;
    edit.cursor = 2;
    edit.x1 = 60;
    edit.y1 = 14;
    edit.looks[1] = itVisuals{1, 6, 0, 0};
    edit.state = kStateFocused;
    platform::set_virtual_clock(300.0);  // odd phase: the caret shows
    edit.draw(&target, 0, 0, 1);
    EXPECT_EQ(count_in(6, 4, 4, 19, 11), 16 * 8);  // the text
    // The caret at the end of the text: one cell wide on the baseline.
    EXPECT_EQ(count_in(6, 20, 11, 28, 11), 9);
    platform::set_virtual_clock(600.0);
    edit.draw(&target, 0, 0, 1);
    EXPECT_EQ(count_in(6, 20, 11, 28, 11), 0);
}

TEST_F(Drawing, ListRowsShowTheSelectionInTheFocusedTextColour)
{
    itListBox list("LIST", kStyleFill, 40);
    list.x1 = 100;
    list.looks[0] = itVisuals{1, 3, 0, 0};
    list.looks[1] = itVisuals{1, 8, 0, 0};
    list.looks[2] = itVisuals{1, 9, 0, 0};
    list.addItem("A");
    list.addItem("B");
    list.select(0);
    list.draw(&target, 0, 0, 1);
    EXPECT_EQ(count_in(9, 2, 2, 40, 9), 4 * 8 * 8);  // the title
    EXPECT_EQ(count_in(8, 3, 11, 10, 18), 8 * 8);    // "A", selected, first row
    EXPECT_EQ(count_in(3, 3, 24, 10, 31), 8 * 8);    // "B" one pitch (13) lower
}

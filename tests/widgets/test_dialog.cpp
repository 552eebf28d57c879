// Dialog boxes and shells in the frame loop: drawing, input routing, events, modes and the boxes.
#include <cstring>
#include <string>

#include "dialog_fixture.h"
#include "engine/widgets/widget_controls.h"

namespace {

// A widget shell that records the events its dialog box hands it.
struct RecordingShell : itShell {
    RecordingShell() : itShell("", 0, nullptr, 4, itRect{10, 10, 110, 60}) {}
    std::vector<int> events;
    void on_event(int code) override { events.push_back(code); }
};

int closed = 0;
void on_close() { ++closed; }

}  // namespace

TEST_F(DialogTest, DialogBoxDrawsItsTreeAtItsPlaceAndHandsEventsWithoutTheHandledBit)
{
    auto* shell = new RecordingShell;
    auto* button = new itButton("GO", kStyleFill, 7);
    button->looks[0].colour = button->looks[1].colour = 3;
    button->looks[2].colour = button->looks[3].colour = 6;
    button->x0 = 20;
    button->y0 = 10;
    button->x1 = 40;
    button->y1 = 20;
    shell->add(button);
    vrDialogBox* box = add_dialog_box(app.get(), shell);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->flags & window_dialog_box);
    EXPECT_EQ(shell->x0, 0);  // the tree now works in window coordinates
    EXPECT_EQ(box->surface->left(), 10);

    frame();
    // The button (20 + 10 .. 40 + 10 across the window's origin) is filled in its normal colour.
    EXPECT_EQ(pixel(35, 25), 3);
    EXPECT_EQ(pixel(5, 5), 0);

    // The mouse goes to the window under the cursor, in the window's coordinates.
    push(0x201, 35, 25);
    frame();
    frame();  // input is handled after drawing: the pressed look shows in the next frame
    EXPECT_EQ(pixel(35, 25), 6);
    // With the game's mouse capture the release reaches the focused box wherever it happens.
    app->options |= option_modal;
    app->set_focus(box);
    push(0x202, 200, 150);
    frame();
    EXPECT_EQ(shell->events, (std::vector<int>{7 | 0x4000, 7 | 0x2000}));
    push(0x100, 0, 0, kKeyEscape);
    frame();
    EXPECT_EQ(shell->events.back(), 0x1B);
}

TEST_F(DialogTest, MessageBoxClosesWithTheKeyboard)
{
    auto* box = new vrMBShell("HELLO", &font);
    EXPECT_EQ(box->get_rect().x0, (320 - 50) / 2);
    EXPECT_EQ(box->get_rect().y0, 20);
    EXPECT_EQ(app->focusShell, box->window());
    EXPECT_TRUE(app->options & option_modal);
    EXPECT_EQ(box->previousShell, root);

    frame();
    // The message in colour 4 and the focused OK in colour 5, inside the box.
    EXPECT_GT(count(4, 135, 20, 185, 80), 5 * 8 * 8 / 2);
    EXPECT_GT(count(5, 135, 36, 185, 48), 2 * 8 * 8 / 2);

    press_key(kKeyEnter);
    frame();
    EXPECT_FALSE(app->options & option_modal);
    EXPECT_EQ(app->focusShell, root);
    EXPECT_EQ(shells(), 1);  // deleted after the frame
}

TEST_F(DialogTest, MessageBoxClosesWithTheMouseWhereverTheCursorIs)
{
    new vrMBShell("HELLO", &font);
    click(300, 190);  // modal: outside the box the click still goes to it, and misses
    frame();
    EXPECT_EQ(shells(), 2);
    click(140, 40);  // on OK
    frame();
    EXPECT_EQ(shells(), 1);
    EXPECT_EQ(app->focusShell, root);
}

TEST_F(DialogTest, TextEntryBoxTakesTextAndClosesFromOk)
{
    char name[10] = "OLD";
    closed = 0;
    auto* box = new vrGSShell(&font, name, 10, on_close);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(box->get_rect().y0, 100);
    EXPECT_EQ(box->get_rect().x1 - box->get_rect().x0, 10 * 8 + 10);

    for (char c : std::string("ab")) {
        push(0x100, 0, 0, c - 0x20);
        push(0x102, 0, 0, c);
    }
    press_key(kKeyEnter);  // Enter in the field is reported but does not close the box
    frame();
    EXPECT_STREQ(name, "AB");
    EXPECT_EQ(shells(), 2);

    press_key(kKeyDown);  // onto OK
    press_key(kKeyEnter);
    frame();
    EXPECT_EQ(shells(), 1);
    EXPECT_EQ(closed, 1);
    EXPECT_STREQ(name, "AB");
}

TEST_F(DialogTest, ShellKeepsItsSingleChildInPlaceAcrossAModeChange)
{
    struct Case {
        int x0, y0;       // the 40 x 20 child in a 320 x 200 shell
        uint32_t style;
        int newX0, newY0; // in 640 x 480
    };
    const Case cases[] = {
        {140, 90, 0, 300, 230},         // centred stays centred
        {280, 0, 0, 599, 0},            // against the right edge (and the top)
        {140, 90, kStyleTile, 140, 90}, // a tiled background: the child stays put
    };
    for (const Case& c : cases) {
        auto* shell = new vrShell(root, itRect{0, 0, 319, 199}, c.style, &font);
        app->add_shell(shell->window());
        auto* child = new itButton("X", 0, 1);
        child->x0 = c.x0;
        child->y0 = c.y0;
        child->x1 = c.x0 + 40;
        child->y1 = c.y0 + 20;
        shell->widgets()->add(child);
        root->surface = std::make_unique<ibWindowSurface>(640, 480, 1, 0);
        shell->window()->setMode(640, 480, 1, 0);
        EXPECT_EQ(child->x0, c.newX0) << c.x0;
        EXPECT_EQ(child->y0, c.newY0) << c.y0;
        EXPECT_EQ(child->x1 - child->x0, 40);
        EXPECT_EQ(shell->widgets()->x1, 640);
        app->delete_shell(shell->window());
        root->surface = std::make_unique<ibWindowSurface>(320, 200, 1, 0);
    }
}

TEST_F(DialogTest, SubWindowBeyondTheNewRightEdgeMovesToEndThere)
{
    struct Case {
        itRect rect;
        int x0, x1;
    };
    const Case cases[] = {
        {{400, 10, 500, 50}, 220, 320},  // starts beyond 320: ends exactly at the edge
        {{300, 10, 400, 50}, 300, 400},  // only partly out: left as it is
        {{350, 10, 700, 50}, 0, 320},    // wider than the screen: x0 stops at 0
    };
    for (const Case& c : cases) {
        root->surface = std::make_unique<ibWindowSurface>(800, 600, 1, 0);
        auto* box = new vrDialogBox(root, c.rect);
        root->surface = std::make_unique<ibWindowSurface>(320, 200, 1, 0);
        box->setMode(320, 200, 1, 0);
        EXPECT_EQ(box->get_rect().x0, c.x0);
        EXPECT_EQ(box->get_rect().x1, c.x1);
        delete box;
    }
}

TEST(SubSurface, LinesAreCutToTheRectangle)
{
    struct Case {
        bool horizontal;
        int at, from, to;
        const char* row;  // row or column 3 of the frame after the line
    } cases[] = {
        {true, 1, -10, -3, "........"},  // wholly before the rectangle
        {true, 1, 9, 20, "........"},    // wholly after it
        {true, 1, 3, -5, "..####.."},    // ends reversed, cut at the near edge
        {true, 1, -2, 40, "..#####."},   // cut at both edges
        {false, 1, -6, -1, "........"},
        {false, 1, 2, -9, "..###..."},
        {false, 1, 9, 5, "........"},    // wholly below the rectangle
    };
    for (const Case& c : cases) {
        vrMemoryFrame frame(8, 8);
        frame.clear(0);
        auto sub = make_view_sub_surface(&frame, itRect{2, 2, 6, 6}, 0);  // 5 x 5 at 2, 2
        std::string got;
        if (c.horizontal) {
            sub->hline(c.at, c.from, c.to, 1);
            for (int x = 0; x < 8; ++x)
                got += frame.pixel(x, 3) ? '#' : '.';
        } else {
            sub->vline(c.at, c.from, c.to, 1);
            for (int y = 0; y < 8; ++y)
                got += frame.pixel(3, y) ? '#' : '.';
        }
        EXPECT_EQ(got, c.row) << c.horizontal << " " << c.from << ".." << c.to;
    }
}

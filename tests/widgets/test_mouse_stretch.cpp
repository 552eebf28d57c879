// Mouse positions from a stretched window reach the widgets in frame pixels.
#include "dialog_fixture.h"
#include "engine/main_window.h"

TEST_F(DialogTest, MousePositionsOfAStretchedWindowAreDividedByTheStretch)
{
    struct Case {
        int xstretch, ystretch, x, y, frameX, frameY;
    };
    const Case cases[] = {{1, 1, 101, 51, 101, 51}, {2, 2, 101, 51, 50, 25}, {3, 2, 300, 399, 100, 199}};
    for (const Case& c : cases) {
        app->xstretch = c.xstretch;
        app->ystretch = c.ystretch;
        CVrWindow window(*app);
        kbmo_queue_reset();
        window.OnMouse(0x201, c.x, c.y);
        KBMOQueueEntry e{};
        ASSERT_EQ(kbmo_queue_pop(e), 0);
        EXPECT_EQ(e.x, c.frameX);
        EXPECT_EQ(e.y, c.frameY);
    }

    // A click on a stretched window lands on the button drawn under the pointer.
    app->xstretch = app->ystretch = 2;
    auto* box = new vrMBShell("HELLO", &font);
    (void)box;
    CVrWindow window(*app);
    window.OnMouse(0x201, 140 * 2, 40 * 2);
    window.OnMouse(0x202, 140 * 2, 40 * 2);
    frame();
    EXPECT_EQ(shells(), 1);
    EXPECT_EQ(app->cursorX, 140);
}

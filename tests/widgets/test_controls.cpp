// Buttons, toggles, choices, static texts and pop-ups driven through a shell.
#include "engine/widgets/widget_controls.h"
#include "engine/widgets/widget_parent.h"
#include "widget_fixture.h"

using Controls = WidgetTest;

namespace {

// A shell of 320 x 200 holding one button at (40, 30) .. (52, 42).
struct OneButton {
    itShell shell{"", 0, test_font(), 4, itRect{0, 0, 320, 200}};
    itButton* button = new itButton("B", 0, 5);
    OneButton()
    {
        button->layout();
        button->moveBy(40, 30);
        shell.add(button);
    }
};

}  // namespace

TEST_F(Controls, ButtonPressedThenReleasedInsideOrOutside)
{
    struct Case {
        int moveX, moveY;    // where the pointer goes while held
        int releaseX, releaseY;
        int code;
    };
    const Case cases[] = {
        {45, 35, 45, 35, 5 | 0x8000},   // never left
        {100, 100, 46, 36, 5 | 0x8000}, // out and back in
        {100, 100, 100, 100, 5 | 0xA000},
        {46, 36, 150, 20, 5 | 0xA000},  // released outside without a move out first
    };
    for (const Case& c : cases) {
        OneButton t;
        EXPECT_EQ(t.shell.dispatch(mouse(kMsgLButtonDown, 44, 34)), 5 | 0xC000);
        EXPECT_TRUE(t.button->state & kStatePressed);
        EXPECT_EQ(it_state().captureItem, t.button);
        t.shell.dispatch(mouse(kMsgMouseMove, c.moveX, c.moveY));
        EXPECT_EQ((t.button->state & kStatePressed) != 0, t.button->inside(c.moveX, c.moveY));
        EXPECT_EQ(t.shell.dispatch(mouse(kMsgLButtonUp, c.releaseX, c.releaseY)), c.code);
        EXPECT_EQ(t.button->state & kStatePressed, 0u);
        EXPECT_EQ(it_state().captureItem, nullptr);
    }
}

TEST_F(Controls, ButtonWhileHeldIsDrawnUnpressedOnceThePointerLeaves)
{
    OneButton t;
    t.button->looks[2].colour = 7;  // pressed
    t.button->looks[3].colour = 7;
    t.button->style |= kStyleFill;
    t.shell.dispatch(mouse(kMsgLButtonDown, 44, 34));
    t.shell.redraw(nullptr);
    EXPECT_EQ(paint.of("fill").back().colour, 7);
    paint.ops.clear();
    t.shell.dispatch(mouse(kMsgMouseMove, 200, 34));
    t.shell.redraw(nullptr);
    EXPECT_EQ(paint.of("fill").back().colour, 0);
}

TEST_F(Controls, DisabledButtonTakesNeitherClicksNorEnter)
{
    OneButton t;
    t.button->disabled = 1;
    EXPECT_EQ(t.shell.dispatch(mouse(kMsgLButtonDown, 44, 34)), kMsgLButtonDown);
    EXPECT_EQ(t.shell.dispatch(mouse(kMsgLButtonUp, 44, 34)), kMsgLButtonUp);
    EXPECT_EQ(t.shell.dispatch(key_down(kKeyEnter)), kKeyEnter);
    t.button->disabled = 0;
    EXPECT_EQ(t.shell.dispatch(key_down(kKeyEnter)), 5 | 0x8000);
    EXPECT_EQ(t.shell.dispatch(typed(0x41)), 0x41);  // a character does not activate
}

TEST_F(Controls, ToggleReportsItsIdWhenSwitchedOnAndTheNextIdWhenSwitchedOff)
{
    itShell shell("", 0, test_font(), 4, itRect{0, 0, 320, 200});
    auto* toggle = new itCButton("T", 0, 10);
    toggle->layout();
    shell.add(toggle);
    EXPECT_EQ(shell.dispatch(mouse(kMsgLButtonDown, 2, 2)), 10 | 0x8000);
    EXPECT_TRUE(toggle->state & kStatePressed);
    EXPECT_EQ(shell.dispatch(mouse(kMsgLButtonUp, 2, 2)), kMsgLButtonUp);  // no capture, not handled
    EXPECT_EQ(shell.dispatch(key_down(kKeyEnter)), 11 | 0x8000);
    EXPECT_FALSE(toggle->state & kStatePressed);
    toggle->disabled = 1;
    EXPECT_EQ(shell.dispatch(key_down(kKeyEnter)), kKeyEnter);
}

TEST_F(Controls, ChoosingClearsTheChosenBitOnEverySiblingWhateverItsClass)
{
    itShell shell("", 0, test_font(), 4, itRect{0, 0, 320, 200});
    auto* group = new itMenu("MENU");
    auto* toggle = new itCButton("T", 0, 1);
    auto* radioA = new itRButton("A", 0, 2);
    auto* touch = new itTouch("C", 0, 3);
    auto* radioB = new itRButton("B", 0, 4);
    for (itItem* item : {static_cast<itItem*>(toggle), static_cast<itItem*>(radioA),
                         static_cast<itItem*>(touch), static_cast<itItem*>(radioB)}) {
        item->layout();
        item->state |= kStatePressed;  // the builder may set several
        group->add(item);
    }
    group->layout();
    shell.add(group);

    // Keyboard: the focus is on radio B (added last); Enter chooses it.
    EXPECT_EQ(shell.dispatch(key_down(kKeyEnter)), 4 | 0x8000);
    for (itItem* other : {static_cast<itItem*>(toggle), static_cast<itItem*>(radioA), static_cast<itItem*>(touch)})
        EXPECT_FALSE(other->state & kStatePressed);
    EXPECT_TRUE(radioB->state & kStatePressed);

    // Mouse: a touch area chooses itself; by the keyboard it does nothing.
    EXPECT_EQ(shell.dispatch(mouse(kMsgLButtonDown, touch->x0 + 1, touch->y0 + 1)), 3 | 0x8000);
    EXPECT_TRUE(touch->state & kStatePressed);
    EXPECT_FALSE(radioB->state & kStatePressed);
    EXPECT_EQ(touch->on_key(kKeyEnter, 0), kKeyEnter);
}

TEST_F(Controls, StaticTextIsNeverHitButNavigationLandsOnItUnlessMarkedToSkip)
{
    for (uint32_t skip : {0u, static_cast<uint32_t>(kStyleNoNavigation)}) {
        itMenu menu("MENU");
        auto* button = new itButton("OK", 0, 1);
        auto* text = new itStText("hello", skip, -1);
        menu.add(text);
        menu.add(button);  // head
        menu.layout();
        EXPECT_EQ(menu.focus, button);
        EXPECT_EQ(menu.child_at(text->x0 + 2, text->y0 + 2), nullptr);
        menu.on_key(kKeyDown, 0);
        EXPECT_EQ(menu.focus, skip ? static_cast<itItem*>(button) : static_cast<itItem*>(text));
    }
}

TEST_F(Controls, ControlLayoutSizesFromTextOrPictureAndKeepsTheSizeWithoutAPicture)
{
    itButton text("ABC", 0, 1);
    text.layout();
    EXPECT_EQ(text.x1, 3 * 8 + 4);
    EXPECT_EQ(text.y1, 8 + 4);
    EXPECT_EQ(text.margin, 1);  // buttons carry the translucent border

    itButton pictured("ABC", kStyleTile, 1);
    pictured.x1 = 99;
    pictured.y1 = 77;
    pictured.layout();  // image kind without an image: the size stays
    EXPECT_EQ(pictured.x1, 99);
    EXPECT_EQ(pictured.y1, 77);
    pictured.looks[0].image = reinterpret_cast<ibImage*>(test_font());
    pictured.layout();
    EXPECT_EQ(pictured.x1, 19);
    EXPECT_EQ(pictured.y1, 9);

    itButton masked("ABC", kStyleMask, 1);
    masked.looks[0].mask = reinterpret_cast<ibMask*>(test_font());
    masked.layout();
    EXPECT_EQ(masked.x1, 11);
    EXPECT_EQ(masked.y1, 5);
}

TEST_F(Controls, ControlTextIsCentredOrAlignedInsideTheBorder)
{
    struct Case {
        uint32_t style;
        int x;
    };
    // A 40 x 20 button at (10, 10) with margin 1; "AB" is 16 wide.
    const Case cases[] = {{0, 10 + 1 + 19 - 8}, {kStyleTextLeft, 10 + 1 + 3}, {kStyleTextRight, 50 - 16 - 1 - 3}};
    for (const Case& c : cases) {
        paint.ops.clear();
        itButton b("AB", c.style, 1);
        b.x0 = b.y0 = 10;
        b.x1 = 50;
        b.y1 = 30;
        b.margin = 1;
        b.looks[1].textColour = 0x1F5;  // only the low byte is a colour
        b.state = kStateFocused;
        b.draw(nullptr, 0, 0, 1);
        const auto text = paint.of("text");
        ASSERT_EQ(text.size(), 1u);
        EXPECT_EQ(text[0].a, c.x);
        EXPECT_EQ(text[0].b, 10 + 1 + 9 + 4);
        EXPECT_EQ(text[0].colour, 0xF5);
    }
}

TEST_F(Controls, PopUpOpensOverItsParentAndClosesOnCodesOneAndTwo)
{
    itShell shell("", 0, test_font(), 4, itRect{0, 0, 320, 200});
    auto* popup = new itSubTree("CHOOSE", 0);
    popup->layout();
    popup->exclusiveValue = 1;
    auto* list = new itMenu("MENU");
    auto* ok = new itButton("OK", 0, 1);
    auto* other = new itButton("X", 0, 6);
    list->add(ok);
    list->add(other);
    list->layout();
    list->moveBy(100, 50);
    popup->setSubTree(list);
    auto* sibling = new itButton("S", 0, 9);
    sibling->layout();
    sibling->moveBy(0, 150);
    shell.add(sibling);
    shell.add(popup);

    // Closed: the first click opens it; Enter does the same from the keyboard.
    EXPECT_EQ(shell.dispatch(mouse(kMsgLButtonDown, 2, 2)), kEventHandled);
    EXPECT_TRUE(popup->open);
    EXPECT_EQ(popup->exclusive, 1);

    // While open and exclusive, the sibling is unreachable.
    EXPECT_EQ(shell.dispatch(mouse(kMsgLButtonDown, 2, 152)), kMsgLButtonDown);

    // Pressing a control inside makes the pop-up the capture owner; releasing id 6 keeps it open.
    const int ox = other->x0 + 101, oy = other->y0 + 51;
    EXPECT_EQ(shell.dispatch(mouse(kMsgLButtonDown, ox, oy)), 6 | 0xC000);
    EXPECT_EQ(it_state().captureOwner, popup);
    EXPECT_EQ(shell.dispatch(mouse(kMsgLButtonUp, ox, oy)), 6 | 0x8000);
    EXPECT_TRUE(popup->open);

    // Releasing OK (id 1) closes it through the shell's capture path.
    const int kx = ok->x0 + 101, ky = ok->y0 + 51;
    shell.dispatch(mouse(kMsgLButtonDown, kx, ky));
    EXPECT_EQ(shell.dispatch(mouse(kMsgLButtonUp, kx, ky)), 1 | 0x8000);
    EXPECT_FALSE(popup->open);
    EXPECT_EQ(popup->exclusive, 0);
    EXPECT_EQ(it_state().captureOwner, nullptr);

    // Keyboard: Enter opens, Escape closes.
    EXPECT_EQ(shell.dispatch(key_down(kKeyEnter)), kEventHandled);
    EXPECT_TRUE(popup->open);
    EXPECT_EQ(shell.dispatch(key_down(kKeyEscape)), kEventHandled);
    EXPECT_FALSE(popup->open);
    // Enter inside an open pop-up goes to its focused control first.
    shell.dispatch(key_down(kKeyEnter));
    list->setFocus(ok);
    EXPECT_EQ(shell.dispatch(key_down(kKeyEnter)), 1 | 0x8000);
    EXPECT_FALSE(popup->open);
}

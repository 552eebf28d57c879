// Widget trees: focus, keyboard navigation, mouse routing, shell dispatch, layouts and look boxes.
#include <utility>
#include <vector>

#include "engine/widgets/widget_controls.h"
#include "engine/widgets/widget_parent.h"
#include "widget_fixture.h"

namespace {

// An item that records what reaches it and takes nothing.
struct Probe : itItem {
    explicit Probe(const char* t, uint32_t s = 0) : itItem(t, s) {}
    std::vector<std::pair<int, int>> keys;
    std::vector<int> mice;
    int on_key(int key, int isChar) override { keys.push_back({key, isChar}); return key; }
    int on_mouse(int message, int, int) override { mice.push_back(message); return message; }
};

// A menu of buttons 1..n laid out in a column, inside a 320 x 200 shell.
struct MenuTree {
    itShell shell{"", 0, test_font(), 4, itRect{0, 0, 320, 200}};
    itMenu* menu = new itMenu("MENU");
    std::vector<itButton*> buttons;

    explicit MenuTree(int n, uint32_t skipMask = 0)
    {
        // Added last first, so the list runs 1, 2, ... n from the head.
        for (int id = n; id >= 1; --id) {
            auto* b = new itButton("B", (skipMask >> id) & 1 ? uint32_t{kStyleNoNavigation} : 0u, id);
            b->layout();
            buttons.insert(buttons.begin(), b);
            menu->add(b);
        }
        menu->layout();
        shell.add(menu);
    }
    itItem* focus() const { return menu->focus; }
};

}  // namespace

using Toolkit = WidgetTest;

TEST_F(Toolkit, FocusRestsOnTheLastAddedFocusableChildAndStaticTextNeverTakesIt)
{
    itMenu menu("MENU");
    auto* button = new itButton("OK", 0, 1);
    auto* label = new itStText("message", 0, -1);
    menu.add(button);
    menu.add(label);
    menu.layout();
    EXPECT_EQ(menu.focus, button);
    EXPECT_EQ(button->state & kStateFocused, kStateFocused);
    EXPECT_EQ(menu.children, label);  // the list runs from the last added
    EXPECT_EQ(menu.child_at(label->x0 + 1, label->y0 + 1), nullptr);
}

TEST_F(Toolkit, ArrowKeysMoveTheFocusWithWrapAroundAndSkipMarkedItems)
{
    struct Case {
        uint32_t skip;  // bit n: button n skipped
        int start;      // 1-based button holding the focus
        int key;
        int expected;
    };
    const Case cases[] = {
        {0, 1, kKeyDown, 2},  {0, 3, kKeyDown, 1},  {0, 1, kKeyRight, 2}, {0, 1, kKeyUp, 3},
        {0, 2, kKeyLeft, 1},  {1 << 2, 1, kKeyDown, 3}, {1 << 3, 2, kKeyDown, 1},
        {1 << 1, 2, kKeyUp, 3},
    };
    for (const Case& c : cases) {
        MenuTree tree(3, c.skip);
        tree.menu->setFocus(tree.buttons[c.start - 1]);
        EXPECT_EQ(tree.shell.dispatch(key_down(c.key)), kEventHandled);
        EXPECT_EQ(tree.focus(), tree.buttons[c.expected - 1]) << "from " << c.start << " key " << c.key;
        EXPECT_EQ(tree.buttons[c.start - 1]->state & kStateFocused, c.start == c.expected ? 1u : 0u);
    }
}

TEST_F(Toolkit, NavigationOverOnlySkippedItemsKeepsTheFocusAndStillReportsHandled)
{
    MenuTree tree(3, (1 << 1) | (1 << 2) | (1 << 3));
    itItem* before = tree.focus();
    EXPECT_EQ(tree.shell.dispatch(key_down(kKeyDown)), kEventHandled);
    EXPECT_EQ(tree.focus(), before);
}

TEST_F(Toolkit, TabMovesBetweenGroupsButNotWithinOne)
{
    itShell shell("", 0, test_font(), 4, itRect{0, 0, 320, 200});
    auto* first = new itMenu("MENU");
    auto* second = new itMenu("MENU");
    first->add(new itButton("A", 0, 1));
    first->add(new itButton("B", 0, 2));
    second->add(new itButton("C", 0, 3));
    shell.add(second);
    shell.add(first);  // head of the list, holds the focus
    itItem* leaf = first->focus;

    EXPECT_EQ(shell.dispatch(key_down(kKeyTab)), kEventHandled);
    EXPECT_EQ(shell.focus, second);
    EXPECT_EQ(first->focus, leaf);  // the group under the old focus is left as it was

    // A menu of leaves alone does not take Tab.
    EXPECT_EQ(first->on_key(kKeyTab, 0), kKeyTab);
}

TEST_F(Toolkit, LeftButtonMovesTheFocusAndOnlyTheFocusedChildReceivesTheMouse)
{
    itShell shell("", 0, test_font(), 4, itRect{0, 0, 320, 200});
    auto* left = new Probe("L");
    auto* right = new Probe("R");
    right->moveBy(50, 0);
    shell.add(left);
    shell.add(right);
    ASSERT_EQ(shell.focus, right);

    // The right button neither moves the focus nor reaches an unfocused child.
    EXPECT_EQ(shell.dispatch(mouse(kMsgRButtonDown, 2, 2)), kMsgRButtonDown);
    EXPECT_EQ(shell.focus, right);
    EXPECT_TRUE(left->mice.empty());

    // It does reach the focused one.
    shell.dispatch(mouse(kMsgRButtonDown, 52, 2));
    EXPECT_EQ(right->mice, std::vector<int>{kMsgRButtonDown});

    shell.dispatch(mouse(kMsgLButtonDown, 2, 2));
    EXPECT_EQ(shell.focus, left);
    EXPECT_EQ(left->mice, std::vector<int>{kMsgLButtonDown});

    // Outside every child nothing is handled.
    EXPECT_EQ(shell.dispatch(mouse(kMsgLButtonDown, 200, 150)), kMsgLButtonDown);
}

TEST_F(Toolkit, AnExclusiveChildTakesAllMouseInputAndIsDrawnAlone)
{
    itShell shell("", kStyleFill, test_font(), 4, itRect{0, 0, 320, 200});
    auto* other = new Probe("O");
    auto* only = new Probe("X");
    only->moveBy(100, 100);
    shell.add(other);
    shell.add(only);
    only->exclusive = 1;
    shell.setFocus(other);

    EXPECT_EQ(shell.dispatch(mouse(kMsgLButtonDown, 2, 2)), kEventHandled);  // missed: swallowed
    EXPECT_TRUE(other->mice.empty());
    EXPECT_EQ(shell.dispatch(mouse(kMsgLButtonDown, 101, 101)), kMsgLButtonDown);
    EXPECT_EQ(only->mice, std::vector<int>{kMsgLButtonDown});

    paint.ops.clear();
    shell.redraw(nullptr);
    EXPECT_TRUE(paint.of("fill").empty());  // neither the shell's background nor the other child
}

TEST_F(Toolkit, EscapeNobodyTookBecomesTheEscapeEventWhileTheEscapeCharacterYieldsNothing)
{
    itShell shell("", 0, test_font(), 4, itRect{0, 0, 320, 200});
    auto* probe = new Probe("P");
    shell.add(probe);
    EXPECT_EQ(shell.dispatch(key_down(kKeyEscape)), kEventEscape);
    EXPECT_EQ(shell.dispatch(typed(kKeyEscape)), 0);
    EXPECT_EQ(shell.dispatch(typed(0x0D)), 0);
    EXPECT_EQ(shell.dispatch({0x101, 0, 0, 0x41}), 0);  // key up
    EXPECT_EQ(probe->keys, (std::vector<std::pair<int, int>>{{kKeyEscape, 0}}));
}

TEST_F(Toolkit, TypedCharactersArriveUpperCased)
{
    const std::pair<int, int> cases[] = {
        {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'5', '5'}, {0xE0, 0xC0}, {0xFF, 0xDF}, {0xBC, 0xAC}, {0xB8, 0xB8},
    };
    for (auto [in, out] : cases) {
        itShell shell("", 0, test_font(), 4, itRect{0, 0, 320, 200});
        auto* probe = new Probe("P");
        shell.add(probe);
        // The ring keeps the character in a signed word; high codes must survive that.
        shell.dispatch(typed(static_cast<int8_t>(in)));
        ASSERT_EQ(probe->keys.size(), 1u);
        EXPECT_EQ(probe->keys[0], std::make_pair(out, 1)) << in;
    }
}

TEST_F(Toolkit, FindByIdSearchesGroupsButNeverMatchesAGroupByItsOwnId)
{
    itShell shell("", 0, test_font(), 4);
    auto* group = new itMenu("MENU");
    group->id = 7;
    auto* inner = new itButton("A", 0, 9);
    group->add(inner);
    shell.add(group);
    EXPECT_EQ(shell.findById(9), inner);
    EXPECT_EQ(shell.findById(7), nullptr);
    auto* outer = new itButton("B", 0, 7);
    shell.add(outer);
    EXPECT_EQ(shell.findById(7), outer);
}

TEST_F(Toolkit, LayoutsPlaceChildrenAndSizeTheContainer)
{
    // Three items of 20 x 10, 30 x 14 and 10 x 6 in list order.
    auto build = [](itParent& p) {
        const int sizes[3][2] = {{10, 6}, {30, 14}, {20, 10}};
        for (auto& s : sizes) {
            auto* item = new itItem();
            item->x1 = s[0];
            item->y1 = s[1];
            p.add(item);
        }
    };
    std::vector<itRect> got;
    auto rects = [&](itParent& p) {
        got.clear();
        for (itItem* c = p.children; c; c = c->next())
            got.push_back(c->rect());
    };
    auto same = [](const itRect& a, const itRect& b) {
        return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
    };

    itParent row("", kStyleBevel);
    build(row);
    row.layoutRow(2);
    rects(row);
    EXPECT_TRUE(same(got[0], {1, 1, 21, 15}));
    EXPECT_TRUE(same(got[1], {23, 1, 53, 15}));
    EXPECT_TRUE(same(got[2], {55, 1, 65, 15}));
    EXPECT_TRUE(same(row.rect(), {0, 0, 66, 16}));

    itParent column("");
    build(column);
    column.layoutColumn(4);
    rects(column);
    EXPECT_TRUE(same(got[0], {0, 0, 30, 10}));
    EXPECT_TRUE(same(got[1], {0, 14, 30, 28}));
    EXPECT_TRUE(same(got[2], {0, 32, 30, 38}));
    EXPECT_TRUE(same(column.rect(), {0, 0, 30, 38}));

    // Two columns (two cells, then one), a gap of 5 across and a pitch of 20 down.
    itParent grid("");
    build(grid);
    grid.layoutGrid(2, 5, -20);
    rects(grid);
    EXPECT_TRUE(same(got[0], {0, 0, 30, 14}));
    EXPECT_TRUE(same(got[1], {0, 20, 30, 34}));
    EXPECT_TRUE(same(got[2], {35, 0, 65, 14}));
    EXPECT_TRUE(same(grid.rect(), {0, 0, 65, 40}));

    itParent bounding("");
    build(bounding);
    bounding.layout();
    EXPECT_TRUE(same(bounding.rect(), {0, 0, 30, 14}));
}

TEST_F(Toolkit, TheLookBoxDrawsTheFirstBackgroundKindAndTheBevel)
{
    itVisuals look;
    look.colour = 3;
    look.light = 4;
    look.dark = 9;
    draw_visual_box(nullptr, {10, 20, 30, 40}, kStyleFill | kStyleFillTranslucent | kStyleBevel, look);
    ASSERT_EQ(paint.of("fill").size(), 1u);
    EXPECT_EQ(paint.of("mode").size(), 0u);  // the solid fill won; nothing translucent
    const auto v = paint.of("vline"), h = paint.of("hline");
    ASSERT_EQ(v.size(), 2u);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(v[0].a, 10);
    EXPECT_EQ(v[0].colour, 4);  // left in the light colour
    EXPECT_EQ(h[1].a, 40);
    EXPECT_EQ(h[1].colour, 9);  // bottom in the dark colour

    paint.ops.clear();
    draw_visual_box(nullptr, {0, 0, 5, 5}, kStyleFillTranslucent | kStyleBevelTranslucent, look);
    // Translucent fill and translucent bevel, each restoring the previous draw mode.
    std::vector<int> modes;
    for (auto& op : paint.of("mode"))
        modes.push_back(op.a);
    EXPECT_EQ(modes, (std::vector<int>{2, 0, 2, 0}));
}

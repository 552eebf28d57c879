// Scroll bars bound to a value, and list boxes with selection, scrolling and row hits.
#include <string>

#include "engine/widgets/widget_list.h"
#include "engine/widgets/widget_scroll.h"
#include "widget_fixture.h"

using ScrollList = WidgetTest;

namespace {

// Shared by the tests in this file: each BarTree sets it back to zero, so a test that builds none
// would start from the previous test's count.
int changes = 0;
void count_change(void*) { ++changes; }

// A vertical bar 12 thick and 100 long bound to value: track 12 .. 78, thumb 10 square.
struct BarTree {
    int16_t value = 0;
    itShell shell{"", 0, test_font(), 4, itRect{0, 0, 320, 200}};
    itScrollBar* bar = new itScrollBar("", 0, 0);
    BarTree()
    {
        // The bar works on value through this pointer, so a BarTree has to stay at the address
        // where it was built.
        bar->setup(100, &value, count_change, nullptr, 100, 12, 0, 0);
        shell.add(bar);
        // Cleared after setup, so the tests count only calls that follow the construction.
        changes = 0;
    }
};

// A list box 100 high titled "PLAYERS LIST" (102 wide) with a 12 thick bar: 8 rows of 13.
struct ListTree {
    itShell shell{"", 0, test_font(), 4, itRect{0, 0, 320, 200}};
    itListBox* list = new itListBox("PLAYERS LIST", 0, 100);
    explicit ListTree(int entries)
    {
        list->id = 20;
        list->setScrollBar(12);
        // Each added entry becomes the selection, so a new tree starts with its last entry
        // selected and scrolled into view.
        for (int i = 0; i < entries; ++i)
            list->addItem(("ENTRY" + std::to_string(i)).c_str());
        shell.add(list);
    }
    int first() const { return list->index_of(list->firstVisible); }
};

}  // namespace

TEST_F(ScrollList, ScrollBarSetUpPlacesArrowsAndThumb)
{
    BarTree t;
    // The end of the track is the thumb's last starting position, not its last pixel: a 10 thick
    // thumb at 78 reaches 88, just short of the far arrow at 89.
    EXPECT_EQ(t.bar->trackStart, 12);
    EXPECT_EQ(t.bar->trackEnd, 78);
    itItem* near = t.bar->part(itScrollBar::kNearArrow);
    itItem* far = t.bar->part(itScrollBar::kFarArrow);
    itItem* thumb = t.bar->part(itScrollBar::kThumb);
    EXPECT_EQ(near->y0, 1);
    EXPECT_EQ(far->y0, 89);
    EXPECT_EQ(far->y1, 99);
    EXPECT_EQ(thumb->y0, 12);
    // Writing the bound value directly leaves the thumb to be placed by hand. The thumb has 78 -
    // 12 = 66 pixels of travel, so 50 of 100 puts it at 12 + 33 = 45.
    t.value = 50;
    t.bar->place_thumb();
    EXPECT_EQ(thumb->y0, 45);
    EXPECT_EQ(thumb->y1 - thumb->y0, 10);

    // A value beyond the maximum is written back into the caller's variable during setup, not
    // merely limited for display.
    int16_t big = 500;
    itScrollBar clamp("", 0, 0);
    clamp.setup(100, &big, nullptr, nullptr, 100, 12, 0, 0);
    EXPECT_EQ(big, 100);
}

TEST_F(ScrollList, DraggingTheThumbFollowsThePointerAndStopsAtBothEnds)
{
    // The thumb centres on the pointer, whatever point of it was pressed: the value is (y - 5 -
    // 12) * 100 / 66. So 17 gives 0, 50 gives 33 * 100 / 66 = 50 and 83 gives 100; positions
    // beyond these are clamped.
    const std::pair<int, int> cases[] = {{-50, 0}, {16, 0}, {17, 0}, {50, 50}, {83, 100}, {84, 100}, {500, 100}};
    for (auto [y, expected] : cases) {
        BarTree t;
        t.value = 0;
        ASSERT_EQ(t.shell.dispatch(mouse(kMsgLButtonDown, 5, 14)), kEventHandled);
        EXPECT_EQ(t.bar->pressedPart, itScrollBar::kThumb);
        t.shell.dispatch(mouse(kMsgMouseMove, 5, y));
        EXPECT_EQ(t.value, expected) << y;
        // The callback runs once for the drag even where the value stays at 0, unlike a held arrow
        // at its limit.
        EXPECT_EQ(changes, 1);
        // Released at x 300, far off the bar: the captured mouse still brings the message here,
        // and the release gives up both the pressed part and the capture.
        EXPECT_EQ(t.shell.dispatch(mouse(kMsgLButtonUp, 300, y)), kEventHandled);
        EXPECT_EQ(t.bar->pressedPart, -1);
        EXPECT_EQ(it_state().captureItem, nullptr);
    }
}

TEST_F(ScrollList, HeldArrowStepsOncePerFrameUntilThePointerLeavesIt)
{
    BarTree t;
    t.value = 98;
    t.shell.dispatch(mouse(kMsgLButtonDown, 5, 92));  // far arrow
    // Redrawing is what advances a held arrow, so the four frames offer four steps, of which only
    // 98 to 99 and 99 to 100 are possible.
    for (int frame = 0; frame < 4; ++frame)
        t.shell.redraw(nullptr);
    EXPECT_EQ(t.value, 100);
    EXPECT_EQ(changes, 2);  // no step past the maximum

    t.shell.dispatch(mouse(kMsgLButtonUp, 5, 92));
    t.shell.dispatch(mouse(kMsgLButtonDown, 5, 5));  // near arrow
    t.shell.redraw(nullptr);
    t.shell.dispatch(mouse(kMsgMouseMove, 5, 50));    // onto the track: the hold ends
    t.shell.redraw(nullptr);
    EXPECT_EQ(t.value, 99);
    // Leaving the arrow drops the pressed part before the button is released, so the second redraw
    // takes no step and the value stays at 99.
    EXPECT_EQ(t.bar->pressedPart, -1);
}

TEST_F(ScrollList, KeysMoveTheValueByTwoAlongTheBarOnly)
{
    BarTree t;
    t.value = 1;
    // A step of two from 1 would give -1; the value stops at 0 and the key still counts as
    // handled.
    EXPECT_EQ(t.shell.dispatch(key_down(kKeyUp)), kEventHandled);
    EXPECT_EQ(t.value, 0);
    t.shell.dispatch(key_down(kKeyDown));
    t.shell.dispatch(key_down(kKeyDown));
    EXPECT_EQ(t.value, 4);
    // Keys change the value without running the callback, unlike dragging and held arrows.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(t.bar->on_key(kKeyRight, 0), kKeyRight);  // across a vertical bar
    EXPECT_EQ(t.bar->on_key('2', 1), '2');

    int16_t level = 99;
    itScrollBar slider("VOLUME", 0, 1);
    slider.setup(100, &level, nullptr, nullptr, 120, 12, 0, 0);
    EXPECT_EQ(slider.on_key(kKeyRight, 0), kEventHandled);
    EXPECT_EQ(level, 100);
    EXPECT_EQ(slider.on_key(kKeyDown, 0), kKeyDown);
}

TEST_F(ScrollList, HorizontalBarLabelReservesLinesAboveTheParts)
{
    int16_t level = 0;
    itScrollBar slider("SOUND\nLEVEL", 0, 1);
    slider.setup(100, &level, nullptr, nullptr, 120, 12, 0, 0);
    EXPECT_EQ(slider.labelLines, 2);
    EXPECT_EQ(slider.extra, 8 + 1 + 8);
    EXPECT_EQ(slider.y1, 12 + 17);
    EXPECT_EQ(slider.part(itScrollBar::kNearArrow)->y0, 1 + 17);
    slider.setup(100, &level, nullptr, nullptr, 120, 12, 0, 0);  // again: nothing drifts
    EXPECT_EQ(slider.part(itScrollBar::kNearArrow)->y0, 1 + 17);

    slider.looks[0].textColour = 6;
    slider.draw(nullptr, 0, 0, 0);
    // Text operations with an empty string are left out, so that only the two label lines are
    // counted.
    std::vector<LogPaint::Op> text;
    for (auto& op : paint.of("text"))
        if (!op.text.empty())
            text.push_back(op);
    ASSERT_EQ(text.size(), 2u);
    EXPECT_EQ(text[0].text, "SOUND");
    EXPECT_EQ(text[1].b, text[0].b + 8);
    EXPECT_EQ(paint.of("hline").back().a, 1 + 2 * 8);  // the line under the label
}

TEST_F(ScrollList, SelectIgnoresIndexesOutOfRangeAndNoSelectionIsTheCount)
{
    ListTree t(3);
    EXPECT_EQ(t.list->selectedIndex(), 2);
    t.list->select(3);
    t.list->select(-1);
    EXPECT_EQ(t.list->selectedIndex(), 2);
    // With no selection the index equals the count, here 3, so callers must check it before using
    // it as an entry index.
    t.list->selected = nullptr;
    EXPECT_EQ(t.list->selectedIndex(), 3);
    EXPECT_EQ(t.list->scrollValue, 0);  // fewer entries than rows
}

TEST_F(ScrollList, SelectingScrollsTheSelectionIntoTheDrawnRows)
{
    ListTree t(20);
    EXPECT_EQ(t.list->visible_rows(), 8);
    EXPECT_EQ(t.first(), 12);  // the last added is selected and shown at the bottom
    // Scroll values are a percentage of the entries that can be scrolled past: 20 - 8 = 12, so
    // first entry 12 gives 100, and first entry 9 below gives 9 * 100 / 12 = 75.
    EXPECT_EQ(t.list->scrollValue, 100);

    // Up past the first shown entry scrolls up to show the selection first.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(t.shell.dispatch(key_down(kKeyUp)), kKeyUp | 0x8000);
    // The first seven presses move from 19 to 12 inside the shown rows; only the last three scroll
    // the list.
    EXPECT_EQ(t.list->selectedIndex(), 9);
    EXPECT_EQ(t.first(), 9);
    EXPECT_EQ(t.list->scrollValue, 75);

    // Every selection reached by the keyboard is among the rows drawn.
    for (int i = 0; i < 12; ++i) {
        t.shell.dispatch(key_down(kKeyDown));
        // Without this, text logged by an earlier frame could pass for a row drawn in this one.
        paint.ops.clear();
        t.shell.redraw(nullptr);
        bool shown = false;
        for (auto& op : paint.of("text"))
            shown |= op.text == t.list->selectedText();
        EXPECT_TRUE(shown) << t.list->selectedText();
    }
    // Enter reports the list's own id, 20, with the 0x8000 bit, rather than the key.
    EXPECT_EQ(t.shell.dispatch(key_down(kKeyEnter)), 20 | 0x8000);
}

TEST_F(ScrollList, ClickingARowSelectsItAndBelowTheLastEntryOnlyReports)
{
    ListTree t(3);
    // Rows start at y 10, below the title, so y 24 falls in row (24 - 10) / 13 = 1.
    EXPECT_EQ(t.shell.dispatch(mouse(kMsgLButtonDown, 20, 10 + 13 + 1)), 20 | 0x8000);
    EXPECT_EQ(t.list->selectedIndex(), 1);
    // Row 5 has no entry in a list of three; the id is still returned but the selection stays.
    EXPECT_EQ(t.shell.dispatch(mouse(kMsgLButtonUp, 20, 10 + 5 * 13 + 1)), 20 | 0x8000);
    EXPECT_EQ(t.list->selectedIndex(), 1);
    EXPECT_EQ(t.shell.dispatch(mouse(kMsgLButtonDown, 50, 5)), kMsgLButtonDown);  // the title line
}

TEST_F(ScrollList, HoldingTheListsArrowScrollsOneStepPerFrame)
{
    ListTree t(20);
    t.list->select(0);
    ASSERT_EQ(t.list->scrollValue, 0);
    // The bar begins below the title as well: its far arrow, at 89 within the bar, covers y 99 to
    // 109 here.
    EXPECT_EQ(t.shell.dispatch(mouse(kMsgLButtonDown, 95, 102)), kEventHandled);  // far arrow
    for (int frame = 0; frame < 25; ++frame)
        t.shell.redraw(nullptr);
    EXPECT_EQ(t.list->scrollValue, 25);
    // Integer division rounds down: 12 * 25 / 100 = 3 entries scrolled past.
    EXPECT_EQ(t.first(), 12 * 25 / 100);
    t.shell.dispatch(mouse(kMsgMouseMove, 60, 60));
    t.shell.redraw(nullptr);
    EXPECT_EQ(t.list->scrollValue, 25);
    t.shell.dispatch(mouse(kMsgLButtonUp, 60, 60));

    // Dragging the thumb to the far end shows the last rows.
    itItem* thumb = t.list->scrollBar->part(itScrollBar::kThumb);
    // The thumb's position is relative to the bar, hence the 10 for the title line. It is read
    // from the thumb because the scrolling above has moved it.
    t.shell.dispatch(mouse(kMsgLButtonDown, 95, 10 + thumb->y0 + 2));
    t.shell.dispatch(mouse(kMsgMouseMove, 95, 150));
    EXPECT_EQ(t.list->scrollValue, 100);
    EXPECT_EQ(t.first(), 12);
}

TEST_F(ScrollList, ClearEmptiesTheList)
{
    ListTree t(5);
    t.list->clear();
    EXPECT_EQ(t.list->count, 0);
    EXPECT_EQ(t.list->selectedText(), nullptr);
    // Down on an empty list is still taken, with nothing to select.
    EXPECT_EQ(t.shell.dispatch(key_down(kKeyDown)), kKeyDown | 0x8000);
    t.list->addItem("ONE");
    EXPECT_EQ(t.list->selectedIndex(), 0);
    EXPECT_EQ(t.first(), 0);
}

TEST_F(ScrollList, HorizontalBarRunsAlongXAndDragsByX)
{
    int16_t level = 0;
    itShell shell("", 0, test_font(), 4, itRect{0, 0, 320, 200});
    auto* slider = new itScrollBar("", 0, 1);
    slider->setup(100, &level, count_change, nullptr, 100, 12, 0, 3);
    shell.add(slider);
    itItem* near = slider->part(itScrollBar::kNearArrow);
    itItem* far = slider->part(itScrollBar::kFarArrow);
    EXPECT_EQ(near->x0, 1);
    EXPECT_EQ(near->y0, 1 + 3);  // moved across by 3
    EXPECT_EQ(far->x0, 89);
    EXPECT_EQ(far->y0, 4);
    itItem* thumb = slider->part(itScrollBar::kThumb);
    EXPECT_EQ(thumb->x0, 12);
    shell.dispatch(mouse(kMsgLButtonDown, 14, 6));
    shell.dispatch(mouse(kMsgMouseMove, 50, 150));  // far below the bar: only x counts
    EXPECT_EQ(level, 50);
    shell.dispatch(mouse(kMsgLButtonUp, 50, 150));
    // The thumb is checked after a redraw; value 50 puts it 33 pixels along its travel of 66.
    shell.redraw(nullptr);
    EXPECT_EQ(thumb->x0, 12 + 33);
}

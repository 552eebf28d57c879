// The edit field: typing into the caller's buffer, editing keys, the replace bit and the caret.
#include <cstring>
#include <string>

#include "engine/widgets/widget_edit.h"
#include "engine/widgets/widget_parent.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "widget_fixture.h"

namespace {

// A shell holding one edit field over a buffer of the given capacity.
struct EditBox {
    char buffer[32] = {};
    itShell shell{"", 0, test_font(), 4, itRect{0, 0, 320, 200}};
    itEdText* edit = nullptr;

    void make(int capacity, const char* start = "")
    {
        std::strcpy(buffer, start);
        edit = new itEdText("", 0);
        edit->buffer = buffer;
        edit->capacity = capacity;
        edit->cursor = static_cast<int>(std::strlen(start));
        edit->x1 = 100;
        edit->y1 = 14;
        shell.add(edit);
    }
    // Types text as the window delivers it: a key-down, then the character.
    void type(const std::string& text)
    {
        for (unsigned char c : text) {
            shell.dispatch(key_down(c >= 'a' && c <= 'z' ? c - 0x20 : 0x10));
            shell.dispatch(typed(c));
        }
    }
};

// The toolkit's state and measures for one test, with an edit box in it.
class EditTree : public WidgetTest, public EditBox {};

}  // namespace

TEST_F(EditTree, CapacityTenHoldsEightCharactersAndDropsTheNinth)
{
    make(10);
    type("abcdefgh");
    EXPECT_STREQ(buffer, "ABCDEFGH");
    EXPECT_EQ(shell.dispatch(typed('i')), 'I' | 0x8000);  // taken, dropped
    EXPECT_STREQ(buffer, "ABCDEFGH");
    EXPECT_EQ(edit->cursor, 8);
}

TEST_F(EditTree, EditingKeys)
{
    struct Case {
        const char* start;
        int cursor;
        int key;
        const char* text;
        int caret;
    };
    const Case cases[] = {
        {"ABC", 2, kKeyBack, "A C", 1},    // nothing removed: the character becomes a blank
        {"ABC", 0, kKeyBack, "ABC", 0},
        {"ABC", 1, kKeyDelete, "AC", 1},
        {"ABC", 3, kKeyDelete, "ABC", 3},
        {"ABC", 0, kKeyLeft, "ABC", 0},
        {"ABC", 2, kKeyLeft, "ABC", 1},
        {"ABC", 3, kKeyRight, "ABC", 3},
        {"ABC", 1, kKeyRight, "ABC", 2},
    };
    for (const Case& c : cases) {
        EditBox t;
        t.make(10, c.start);
        t.edit->cursor = c.cursor;
        EXPECT_EQ(t.shell.dispatch(key_down(c.key)), c.key | 0x8000);
        EXPECT_STREQ(t.buffer, c.text) << c.start << " key " << c.key;
        EXPECT_EQ(t.edit->cursor, c.caret);
    }
}

TEST_F(EditTree, TypingInTheMiddleOverwrites)
{
    make(10, "ABCD");
    edit->cursor = 1;
    type("x");
    EXPECT_STREQ(buffer, "AXCD");
    EXPECT_EQ(edit->cursor, 2);
}

TEST_F(EditTree, EnterReportsTheEnterEvent)
{
    make(10, "AB");
    EXPECT_EQ(shell.dispatch(key_down(kKeyEnter)), kEventEnter);
    EXPECT_STREQ(buffer, "AB");
}

// Percent sign, apostrophe and full stop share their codes with Left, Right and Delete: typed,
// they are taken and change nothing (neither the text nor the caret), and the letters around them
// still type.
TEST_F(EditTree, CharactersSharingCodesWithEditingKeysTypeNothing)
{
    make(20, "AB");
    shell.dispatch(key_down(0x10));  // shift
    EXPECT_EQ(shell.dispatch(typed('%')), '%' | 0x8000);
    shell.dispatch(key_down(0xDE));
    EXPECT_EQ(shell.dispatch(typed('\'')), '\'' | 0x8000);
    shell.dispatch(key_down(0xBE));
    EXPECT_EQ(shell.dispatch(typed('.')), '.' | 0x8000);
    EXPECT_STREQ(buffer, "AB");
    EXPECT_EQ(edit->cursor, 2);
    type("c.d");
    EXPECT_STREQ(buffer, "ABCD");
    // Nor do they move the caret in the middle of the text, as Left, Right or Delete would.
    edit->cursor = 1;
    shell.dispatch(typed('.'));
    shell.dispatch(typed('%'));
    EXPECT_STREQ(buffer, "ABCD");
    EXPECT_EQ(edit->cursor, 1);
}

TEST_F(EditTree, ReplaceBitClearsTheTextOnTheFirstKeyThenTheCharacterTypes)
{
    make(10, "OLD");
    edit->style |= kStyleReplaceText;
    EXPECT_EQ(shell.dispatch(key_down('N')), 'N');  // not handled, but the text is gone
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(edit->style & kStyleReplaceText, 0u);
    shell.dispatch(typed('n'));
    EXPECT_STREQ(buffer, "N");

    // An editing key only clears the bit.
    std::strcpy(buffer, "KEEP");
    edit->cursor = 4;
    edit->style |= kStyleReplaceText;
    shell.dispatch(key_down(kKeyLeft));
    EXPECT_STREQ(buffer, "KEEP");
    EXPECT_EQ(edit->style & kStyleReplaceText, 0u);
}

TEST_F(EditTree, ACaretPastTheTextIsBroughtBackBeforeEditing)
{
    make(10, "ABCDEF");
    std::strcpy(buffer, "AB");  // the builder shortened the text behind the field's back
    shell.dispatch(typed('c'));
    EXPECT_STREQ(buffer, "ABC");
}

TEST_F(EditTree, WithoutABufferNothingIsHandled)
{
    make(10);
    edit->buffer = nullptr;
    EXPECT_EQ(shell.dispatch(typed('a')), 'A');
    EXPECT_EQ(shell.dispatch(key_down(kKeyLeft)), kEventHandled);  // the shell navigates instead
}

TEST_F(EditTree, CaretBlinksUnderTheCharacterAtTheCaretOnlyWhenFocused)
{
    make(10, "AB");
    edit->cursor = 1;
    edit->looks[1].textColour = 12;
    edit->looks[0].textColour = 3;
    edit->state = kStateFocused;
    platform::set_backend(platform::Backend::headless);
    for (double t : {300.0, 600.0}) {
        platform::set_virtual_clock(t);
        paint.ops.clear();
        edit->draw(nullptr, 0, 0, 1);
        const auto lines = paint.of("hline");
        const bool odd = static_cast<long>(platform::clock_ms() / 300.0) & 1;
        ASSERT_EQ(lines.size(), odd ? 1u : 0u) << t;
        if (odd) {
            EXPECT_EQ(lines[0].b, 4 + 8);      // x + width of "A"
            EXPECT_EQ(lines[0].c, 4 + 8 + 8);  // under "B"
            EXPECT_EQ(lines[0].colour, 12);
        }
        paint.ops.clear();
        edit->draw(nullptr, 0, 0, 0);  // not drawn as focused: no caret
        EXPECT_TRUE(paint.of("hline").empty());
    }
}

// The in-scene menu over a scene window: opening, choosing RESTART or QUIT, Escape, the PAUSE box.
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "engine/application.h"
#include "engine/scene_menu.h"
#include "platform/process.h"

namespace {

std::vector<std::string> fontsAsked;
ibFont* menuFontToGive = nullptr;
ibFont* load_font(const char* name)
{
    fontsAsked.push_back(name);
    return std::string(name) == "menu.fon" ? menuFontToGive : nullptr;
}

// A scene window over the whole root: it opens its menu on Escape and counts its restarts the way
// the scene application's frame does (a request is carried out at the next frame).
class MenuScene : public vrApplication, public vrMenuOwner {
public:
    explicit MenuScene(vrWindow* root)
        : vrApplication(std::make_unique<ibWindowSurface>(*static_cast<ibWindowSurface*>(root->surface.get()),
                                                          ibRect{0, 0, 319, 199}, 0))
    {
    }
    int on_menu_command(int code) override
    {
        commands.push_back(code);
        return menu.on_menu_command(*this, code);
    }
    void on_message(KBMOQueueEntry& e) override
    {
        if (e.message == 0x100 && (e.key == 0x1B || e.key == 'G' || e.key == 0x67))
            menu.show_menu();
    }
    void draw() override
    {
        if (restartRequest) {
            ++restarts;
            restartRequest = 0;
        }
    }

    vrSceneMenu menu;
    std::vector<int> commands;
    int restarts = 0;
};

class SceneMenuTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        fontsAsked.clear();
        menuFontToGive = &font;
        set_menu_font_reader({load_font, nullptr});
        scene = new MenuScene(root);
        app->set_application(scene);
    }
    void TearDown() override
    {
        set_menu_font_reader({});
        DialogTest::TearDown();
    }
    MenuScene* scene = nullptr;
};

}  // namespace

TEST_F(SceneMenuTest, MenuIsBuiltHiddenWithItsFontLoadedOnce)
{
    scene->menu.open_menu(*scene, scene);
    EXPECT_EQ(fontsAsked, (std::vector<std::string>{"menu.sft", "menu.fon"}));
    ASSERT_NE(scene->menu.menuShell, nullptr);
    EXPECT_FALSE(scene->menu.menuShell->flags & (window_visible | window_drawn));
    EXPECT_EQ(shells(), 3);

    vrDialogBox* first = scene->menu.menuShell;
    scene->menu.open_menu(*scene, scene);
    EXPECT_EQ(fontsAsked.size(), 2u);
    EXPECT_NE(scene->menu.menuShell, first);  // a further box; the field keeps the last
    EXPECT_EQ(shells(), 4);

    // RESTART heads the menu and holds the focus; the menu is centred, a third of the way down.
    itParent* menu = static_cast<itParent*>(scene->menu.menuViewShell->children);
    EXPECT_EQ(menu->focus->id, menu_restart);
    EXPECT_EQ(menu->children->id, menu_restart);
    EXPECT_EQ(menu->x0, (320 - (menu->x1 - menu->x0)) / 2);
    EXPECT_EQ(menu->y0, (200 - (menu->y1 - menu->y0)) / 3);
}

TEST_F(SceneMenuTest, EscapeOpensTheMenuAndEnterRestartsTheScene)
{
    scene->menu.open_menu(*scene, scene);
    push(0x100, 0, 0, 0x1B);
    frame();
    vrDialogBox* box = scene->menu.menuShell;
    EXPECT_EQ(app->focusShell, box);
    EXPECT_TRUE(box->flags & window_visible);

    frame();
    // RESTART, focused, has its text in colour 5 in the menu's first row.
    itParent* menu = static_cast<itParent*>(scene->menu.menuViewShell->children);
    itItem* restart = menu->children;
    EXPECT_GT(count(5, menu->x0 + restart->x0, menu->y0 + restart->y0, menu->x0 + restart->x1,
                    menu->y0 + restart->y1),
              7 * 8 * 8 / 2);

    press_key(kKeyEnter);
    frame();
    EXPECT_EQ(scene->commands, std::vector<int>{menu_restart});
    EXPECT_EQ(scene->restartRequest, 1);
    EXPECT_FALSE(box->flags & window_visible);
    EXPECT_EQ(app->focusShell, scene);
    frame();
    EXPECT_EQ(scene->restarts, 1);
    EXPECT_EQ(scene->restartRequest, 0);
}

TEST_F(SceneMenuTest, ClickingQuitEndsTheProgramAfterTheFrame)
{
    scene->menu.open_menu(*scene, scene);
    push(0x100, 0, 0, 'G');
    app->step();
    itParent* menu = static_cast<itParent*>(scene->menu.menuViewShell->children);
    itItem* quit = menu->children->next();
    const int x = menu->x0 + quit->x0 + 2, y = menu->y0 + quit->y0 + 2;
    click(x, y);
    app->step();
    // The press reaches the handler too, which leaves it alone.
    EXPECT_EQ(scene->commands, (std::vector<int>{menu_quit | 0x4000, menu_quit}));
    EXPECT_EQ(scene->quitRequest, 0);  // taken over by the system application
    EXPECT_EQ(app->exitRequested, 1);
}

TEST_F(SceneMenuTest, CommandsOtherThanRestartAndQuit)
{
    scene->menu.open_menu(*scene, scene);
    scene->menu.show_menu();
    EXPECT_EQ(scene->menu.on_menu_command(*scene, menu_escape), 1);
    EXPECT_FALSE(scene->menu.menuShell->flags & window_visible);
    EXPECT_EQ(app->focusShell, scene);
    EXPECT_EQ(scene->restartRequest + scene->quitRequest, 0);

    scene->menu.show_menu();
    EXPECT_EQ(scene->menu.on_menu_command(*scene, 5), 0);
    EXPECT_TRUE(scene->menu.menuShell->flags & window_visible);
    EXPECT_EQ(app->focusShell, scene->menu.menuShell);

    // Escape typed into the open menu closes it through the same path.
    push(0x100, 0, 0, 0x1B);
    frame();
    EXPECT_EQ(scene->commands.back(), menu_escape);
    EXPECT_FALSE(scene->menu.menuShell->flags & window_visible);
}

TEST_F(SceneMenuTest, CommandsWithoutAMenuStillSetTheirRequests)
{
    EXPECT_EQ(scene->menu.on_menu_command(*scene, menu_quit), 1);
    EXPECT_EQ(scene->quitRequest, 1);
    EXPECT_EQ(scene->menu.on_menu_command(*scene, menu_restart), 1);
    EXPECT_EQ(scene->restartRequest, 1);
}

TEST_F(SceneMenuTest, MissingMenuFontEndsTheProgramWithItsMessage)
{
    menuFontToGive = nullptr;
    std::string shown;
    auto oldBox = platform::set_message_box_handler([&](const char*, const char* text) {
        shown = text;
        return 1;
    });
    auto oldExit = platform::set_exit_interceptor(platform::throw_process_exit);
    EXPECT_THROW(scene->menu.open_menu(*scene, scene), platform::ProcessExit);
    platform::set_exit_interceptor(oldExit);
    platform::set_message_box_handler(oldBox);
    EXPECT_EQ(shown, "menu.sft(fon) is absent.");
}

TEST_F(SceneMenuTest, PauseBoxShowsItsTextOnlyOnceTheFontIsLoaded)
{
    root_surface()->pages[0][0] = 0;
    scene->menu.show_pause(*scene);
    EXPECT_EQ(count(5, 130, 90, 200, 120), 0);
    scene->menu.open_menu(*scene, scene);
    scene->menu.show_pause(*scene);
    // "PAUSE" in solid 8 x 8 glyphs from x 135 with its bottom line at y 8 + 95.
    EXPECT_EQ(count(5, 135, 96, 174, 103), 5 * 8 * 8);
    EXPECT_EQ(count(5, 175, 96, 200, 103), 0);
}

TEST_F(SceneMenuTest, AGoneMenusFontIsNoLongerHandedToNewItems)
{
    // The toolkit gives every new item the last shell's font: once the menu that owns that font is
    // gone (its application closed), a later menu must not measure its first label with it.
    {
        vrSceneMenu menu;
        menu.open_menu(*scene, scene);
        EXPECT_EQ(it_state().font, &font);
    }
    EXPECT_EQ(it_state().font, nullptr);
}

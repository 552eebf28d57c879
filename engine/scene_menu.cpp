// The scene application's in-scene menu, its commands and the PAUSE box.
#include "engine/scene_menu.h"

#include "engine/application.h"
#include "engine/diagnostics.h"
#include "engine/sys_appl.h"
#include "engine/widgets/widget_controls.h"
#include "engine/widgets/widget_paint.h"

namespace {

// open_menu builds a hidden dialog box, show_menu reveals it and gives it the focus, and an event
// code travels from the shell's on_event to its owner, which can pass it to on_menu_command. There
// the code becomes a request flag on the application, and the menu is hidden again, not deleted.
// open_menu has to come first, as it creates the box and loads the font that show_pause also
// needs. It loads that font through this reader, which must be installed before then.
vrMenuFontReader fontReader;

const itVisuals look1{2, 0, 4, 0};
const itVisuals look2{2, 5, 4, 0};
const itVisuals look3{2, 0, 0, 4};
const itVisuals look4{2, 5, 0, 4};

itButton* menu_button(const char* text, int code)
{
    auto* button = new itButton(text, kStyleFillTranslucent, code);
    button->looks[0] = look1;
    button->looks[1] = look2;
    button->looks[2] = look3;
    button->looks[3] = look4;
    return button;
}

}  // namespace

void set_menu_font_reader(const vrMenuFontReader& reader)
{
    fontReader = reader;
}

viewShell::viewShell(const char* label, ibFont* shellFont, uint32_t kind, vrMenuOwner* menuOwner)
    : itShell(label, 0, shellFont, kind), owner(menuOwner)
{
}

void viewShell::on_event(int code)
{
    if (owner)
        owner->on_menu_command(code);
}

vrSceneMenu::~vrSceneMenu()
{
    // The toolkit hands the last shell's font to every item made after it: a later application's
    // menu must not measure its first label with this one once it is freed.
    if (menuFont && it_state().font == menuFont)
        it_state().font = nullptr;
    if (menuFont && fontReader.free)
        fontReader.free(menuFont);
}

void vrSceneMenu::open_menu(vrApplication& app, vrMenuOwner* owner)
{
    if (!menuFont) {
        if (fontReader.load) {
            menuFont = fontReader.load("menu.sft");
            if (!menuFont)
                menuFont = fontReader.load("menu.fon");
        }
        if (!menuFont)
            error_box("menu.sft(fon) is absent.");
    }

    auto* shell = new viewShell("", menuFont, 4, owner);
    auto* menu = new itMenu("MENU");
    menu->add(menu_button("QUIT", menu_quit));
    menu->add(menu_button("RESTART", menu_restart));  // at the head: first, and the focus
    menu->layout();
    const int w = menu->x1 - menu->x0, h = menu->y1 - menu->y0;
    // Centred across, with a third of the spare height above: in 640 x 480 a menu of 100 x 60
    // moves by 270 and 140. The size is read only after layout has run.
    menu->moveBy((app.width() - w) / 2, (app.height() - h) / 3);
    shell->add(menu);
    menuViewShell = shell;
    shell->x0 = shell->y0 = shell->x1 = shell->y1 = 0;

    menuShell = add_dialog_box(sys_appl(), shell);
    // This also keeps the pointer off the hidden menu, since window_at passes over windows without
    // window_drawn.
    if (menuShell)
        menuShell->flags &= ~(window_visible | window_drawn);
}

void vrSceneMenu::show_menu()
{
    if (!menuShell)
        return;
    if (vrSysAppl* app = sys_appl())
        app->set_focus(menuShell);
    menuShell->flags |= window_visible | window_drawn;
}

int vrSceneMenu::on_menu_command(vrApplication& app, int code)
{
    if (code == menu_restart)
        app.restartRequest = 1;
    else if (code == menu_quit)
        app.quitRequest = 1;
    // Any other code returns 0, which tells the caller that it is still unhandled.
    if (code != menu_restart && code != menu_quit && code != menu_escape)
        return 0;
    if (menuShell) {
        menuShell->flags &= ~(window_visible | window_drawn);
        if (vrSysAppl* system = sys_appl())
            system->set_focus(&app);
    }
    return 1;
}

void vrSceneMenu::show_pause(vrApplication& app)
{
    if (!menuFont || !app.surface)
        return;
    itPaint& paint = it_paint();
    ibSurface* surface = app.surface->surface();
    const int w = paint.text_width(menuFont, "PAUSE");
    const int h = paint.font_height(menuFont);
    itVisuals look;
    look.colour = 2;
    look.light = 4;
    // With a text of 60 x 16 the rectangle gets 130, 90, 200, 116 and the text is placed at 135,
    // 111, which leaves a margin of five pixels around it.
    draw_visual_box(surface, itRect{130, 90, w + 140, h + 100}, kStyleBevelTranslucent | kStyleFillTranslucent, look);
    paint.draw_text(surface, 135, h + 95, menuFont, "PAUSE", 5);
    app.surface->present();
}

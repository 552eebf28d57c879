// The scene application's in-scene menu (RESTART, QUIT), its menu commands and the PAUSE box.
#pragma once

#include <cstdint>

#include "engine/widgets/dialog.h"

class vrApplication;

// Menu command codes: the buttons' ids and the toolkit's Escape event.
enum : int {
    menu_restart = 3,
    menu_quit = 4,
    menu_escape = 27,
};

// The scene application as the menu's widget shell reports to it: its menu-command operation,
// which game scenes replace (calling the base for what they leave alone).
class vrMenuOwner {
public:
    virtual ~vrMenuOwner() = default;
    // 1 when the code was handled.
    virtual int on_menu_command(int code) = 0;
};

// The widget shell of a scene application's own menus: every event goes to its owner.
class viewShell : public itShell {
public:
    viewShell(const char* text, ibFont* font, uint32_t ownerKind, vrMenuOwner* menuOwner);
    void on_event(int code) override;

    vrMenuOwner* owner = nullptr;
};

// Reads a bitmap font file by name (null when absent) and frees one; the scene layer's font
// reader installs them.
struct vrMenuFontReader {
    ibFont* (*load)(const char* name) = nullptr;
    void (*free)(ibFont* font) = nullptr;
};
void set_menu_font_reader(const vrMenuFontReader& reader);

// The menu part of a scene application: its fields and the base operations on them.
class vrSceneMenu {
public:
    vrSceneMenu() = default;
    ~vrSceneMenu();
    vrSceneMenu(const vrSceneMenu&) = delete;
    vrSceneMenu& operator=(const vrSceneMenu&) = delete;

    // Builds the menu (loading the menu font once) as a hidden dialog box over the application.
    void open_menu(vrApplication& app, vrMenuOwner* owner);
    // Shows the menu with the focus (the keys Escape, G and numeric-pad 7).
    void show_menu();
    // The base command handling: RESTART and QUIT set their requests; they and Escape close the
    // menu and give the focus back to the application.
    int on_menu_command(vrApplication& app, int code);
    // Draws the PAUSE box onto the application's surface and presents it.
    void show_pause(vrApplication& app);

    ibFont* menuFont = nullptr;          // owned: "menu.sft", else "menu.fon"
    viewShell* menuViewShell = nullptr;  // owned by the menu shell
    vrDialogBox* menuShell = nullptr;    // in the shell list; null until the menu is built
};

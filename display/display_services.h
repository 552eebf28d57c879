// The display device as the system application's display services.
#pragma once

#include <memory>

#include "engine/sys_appl.h"

// Checks and opens the configured mode on the display device, makes the root
// surface (a memory frame, or the back buffer of the windowed and full-screen
// drivers) and follows later mode switches. Fonts stay with the layer that
// reads font files: a derived class supplies load_menu_font and free_font.
class DisplayDeviceServices : public vrDisplayServices {
public:
    bool check_mode(int xres, int yres, int cres, uint32_t flags) override;
    void set_display_params(int xres, int yres, int cres, int stereo, int xstretch, int ystretch) override;
    void open_display(uint32_t flags) override;
    void change_display_mode(int xres, int yres, int cres, uint32_t flags) override;
    std::unique_ptr<vrWindowSurface> create_root_surface(int width, int height, int cres, uint32_t flags) override;
    void draw_text(vrWindowSurface* surface, int x, int y, ibFont* font, const char* text, int colour) override;
    uint32_t render_options() override;
    void begin_scene() override;
    void end_scene() override;

private:
    bool started_ = false;
};

std::unique_ptr<vrDisplayServices> make_display_services();

// The OpenGL device on a real window: the game started on the SDL back-end under a virtual X
// display (Xvfb) draws the circuit through the window's own context and shows it in the window.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "circuit_shots.h"
#include "picture/tga_picture.h"
#include "platform/backend.h"
#include "platform/gl_context.h"
#include "platform/window.h"

#include <SDL.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// An X server of this process's own, writing its screen to a file.
class VirtualDisplay {
public:
    bool start()
    {
        dir_ = fs::temp_directory_path() / ("haulway_xvfb_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // The server picks a free display itself and writes its number to the pipe.
        int pipe[2];
        if (::pipe(pipe) != 0)
            return false;
        const std::string fb = dir_.string(), fd = std::to_string(pipe[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-fbdir", fb.c_str(),
                              "-nolisten", "tcp", nullptr};
        // Its output goes nowhere: a server left behind by a crashed test must not hold the test's
        // output open, or whoever reads it waits for ever.
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        const bool spawned = posix_spawnp(&pid_, "Xvfb", &quiet, nullptr, const_cast<char**>(argv), environ) == 0;
        posix_spawn_file_actions_destroy(&quiet);
        ::close(pipe[1]);
        std::string number;
        char c;
        while (spawned && ::read(pipe[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(pipe[0]);
        if (number.empty())
            return false;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }
    void stop()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = 0;
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // The screen as 0x00RRGGBB (the server's XWD dump), or empty.
    std::vector<uint32_t> screen(int& width, int& height) const
    {
        std::ifstream in(dir_ / "Xvfb_screen0", std::ios::binary);
        std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<uint32_t> out;
        if (b.size() < 100)
            return out;
        auto word = [&](size_t i) {
            return uint32_t(uint8_t(b[i])) << 24 | uint32_t(uint8_t(b[i + 1])) << 16 | uint32_t(uint8_t(b[i + 2])) << 8 |
                   uint8_t(b[i + 3]);
        };
        const uint32_t header = word(0), order = word(28), bytesPerLine = word(48), colours = word(76);
        width = int(word(16));
        height = int(word(20));
        const size_t at = header + size_t(colours) * 12;
        if (b.size() < at + size_t(bytesPerLine) * size_t(height))
            return out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const size_t i = at + size_t(y) * bytesPerLine + size_t(x) * 4;
                const uint32_t v = order == 0 ? (uint32_t(uint8_t(b[i])) | uint32_t(uint8_t(b[i + 1])) << 8 |
                                                 uint32_t(uint8_t(b[i + 2])) << 16)
                                              : word(i);
                out.push_back(v & 0xFFFFFF);
            }
        return out;
    }

private:
    pid_t pid_ = 0;
    fs::path dir_;
};

class GlWindow : public CircuitShots {
protected:
    static void SetUpTestSuite() { running = display.start(); }
    static void TearDownTestSuite() { display.stop(); }
    void TearDown() override
    {
        CircuitShots::TearDown();
        platform::set_backend(platform::Backend::headless);
    }
    static VirtualDisplay display;
    static bool running;
};

VirtualDisplay GlWindow::display;
bool GlWindow::running = false;

TEST_F(GlWindow, TheWindowShowsTheCircuitDrawnThroughItsOwnContext)
{
    ASSERT_TRUE(running) << "Xvfb is needed for the window test";
    platform::set_backend(platform::Backend::sdl);
    start(true);
    ASSERT_TRUE(display_device().hardwareOpen);
    const Shot frame = shoot(5);
    // The frame as the device drew it: road below, sky above.
    int road = 0, sky = 0, n = 0;
    for (int y = frame.height * 3 / 4; y < frame.height * 19 / 20; ++y)
        for (int x = frame.width * 7 / 20; x < frame.width * 13 / 20; ++x, ++n) {
            const uint32_t p = frame.at(x, y);
            road += road_coloured(int(p >> 16), int(p >> 8 & 0xFF), int(p & 0xFF));
        }
    EXPECT_GT(road, n * 8 / 10);
    n = 0;
    for (int y = 0; y < frame.height / 5; ++y)
        for (int x = 0; x < frame.width; ++x, ++n) {
            const uint32_t p = frame.at(x, y);
            sky += sky_coloured(int(p >> 16), int(p >> 8 & 0xFF), int(p & 0xFF));
        }
    EXPECT_GT(sky, n * 8 / 10);

    // The window, centred on the screen, shows the same picture.
    int width = 0, height = 0;
    const std::vector<uint32_t> screen = display.screen(width, height);
    ASSERT_EQ(width, 1024);
    const int left = (width - frame.width) / 2, top = (height - frame.height) / 2;
    int same = 0, all = 0;
    for (int y = 0; y < frame.height; y += 7)
        for (int x = 0; x < frame.width; x += 7, ++all) {
            const uint32_t a = frame.at(x, y), b = screen[size_t(top + y) * size_t(width) + size_t(left + x)];
            bool near = true;
            for (int k = 0; k < 3; ++k)
                near = near && std::abs(int(a >> (8 * k) & 0xFF) - int(b >> (8 * k) & 0xFF)) <= 8;
            same += near;
        }
    EXPECT_GT(same, all * 9 / 10);
}

SDL_Window* game_window();

// A window asked for larger than the screen (1600 x 1200 on the 1024 x 768 one) is given the
// largest size of its shape that the screen holds, placed on it, and shows the whole frame scaled;
// before, it was centred half off the screen. In software and through the device alike.
TEST_F(GlWindow, AWindowLargerThanTheScreenIsFittedToItWithItsShape)
{
    ASSERT_TRUE(running) << "Xvfb is needed for the window test";
    for (const bool device : {false, true}) {
        SCOPED_TRACE(device ? "device" : "software");
        platform::set_backend(platform::Backend::sdl);
        start(device, {"xres=1600", "yres=1200"});
        ASSERT_EQ(display_device().hardwareOpen, device);
        const Shot frame = shoot(5);
        ASSERT_EQ(frame.width, 1600);
        ASSERT_EQ(frame.height, 1200);
        SDL_Window* window = game_window();
        ASSERT_NE(window, nullptr);
        for (int i = 0; i < 10; ++i) {
            SDL_PumpEvents();
            SDL_Delay(20);
        }
        app->render_frame();
        int w = 0, h = 0, left = 0, top = 0;
        SDL_GetWindowSize(window, &w, &h);
        SDL_GetWindowPosition(window, &left, &top);
        int sw = 0, sh = 0;
        const std::vector<uint32_t> screen = display.screen(sw, sh);
        ASSERT_EQ(sw, 1024);
        ASSERT_TRUE(left >= 0 && top >= 0 && left + w <= sw && top + h <= sh)
            << w << "x" << h << " at " << left << "," << top;
        EXPECT_EQ(w, 1024);
        EXPECT_EQ(h, 768);
        // The screen shows the frame, scaled into the window.
        int same = 0, all = 0;
        for (int y = 8; y < h - 8; y += 11)
            for (int x = 8; x < w - 8; x += 11, ++all) {
                const uint32_t a = frame.at(x * frame.width / w, y * frame.height / h);
                const uint32_t b = screen[size_t(top + y) * size_t(sw) + size_t(left + x)];
                bool near = true;
                for (int k = 0; k < 3; ++k)
                    near = near && std::abs(int(a >> (8 * k) & 0xFF) - int(b >> (8 * k) & 0xFF)) <= 24;
                same += near;
            }
        EXPECT_GT(same, all * 8 / 10) << same << " of " << all;
        finish();
    }
}

}  // namespace

namespace {

// A frame of four coloured quarters, presented through the platform's window, read off the screen.
constexpr uint32_t quarter_colours[4] = {0xE01010, 0x10E010, 0x1010E0, 0xE0E010};

void draw_quarters(std::vector<uint8_t>& page, int w, int h)
{
    page.assign(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            page[size_t(y) * size_t(w) + size_t(x)] = uint8_t(1 + (x >= w / 2) + 2 * (y >= h / 2));
}

// A 640x480 window of the SDL back-end, shown, for the frames of four coloured quarters.
bool open_quarters_window()
{
    platform::set_backend(platform::Backend::sdl);
    platform::WindowConfig config;
    config.title = "Haulway";
    config.client_width = 640;
    config.client_height = 480;
    if (!platform::create_window(config))
        return false;
    platform::show_window();
    return true;
}

// Of the screen's pixels in the w x h area at (left, top), sampled every `step` from `margin` in
// and away from the centre lines, how many show another colour than their quarter of the frame,
// and how many were looked at.
std::pair<int, int> quarters_wrong(const std::vector<uint32_t>& screen, int sw, int left, int top, int w, int h,
                                   int margin, int step)
{
    int wrong = 0, all = 0;
    for (int y = margin; y < h - margin; y += step)
        for (int x = margin; x < w - margin; x += step, ++all) {
            if (std::abs(x - w / 2) < margin + 1 || std::abs(y - h / 2) < margin + 1)
                continue;
            const uint32_t want = quarter_colours[(x >= w / 2) + 2 * (y >= h / 2)];
            wrong += screen[size_t(top + y) * size_t(sw) + size_t(left + x)] != want;
        }
    return {wrong, all};
}

SDL_Window* game_window()
{
    for (Uint32 id = 1; id < 64; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id))
            return w;
    return nullptr;
}

TEST_F(GlWindow, AResizedWindowShowsTheWholeFrameScaledAndAnUnchangedFrameOnce)
{
    ASSERT_TRUE(running) << "Xvfb is needed for the window test";
    ASSERT_TRUE(open_quarters_window());
    std::vector<uint8_t> page;
    draw_quarters(page, 640, 480);
    uint32_t palette[256] = {};
    for (int i = 0; i < 4; ++i)
        palette[1 + i] = quarter_colours[i];

    // The same frame again and again is presented once; a changed one is presented.
    const long before = platform::window_frames_shown();
    for (int i = 0; i < 5; ++i)
        platform::present_frame(page.data(), 640, 480, 640, platform::frame_8bit, palette);
    EXPECT_EQ(platform::window_frames_shown(), before + 1);
    page[0] = 2;
    platform::present_frame(page.data(), 640, 480, 640, platform::frame_8bit, palette);
    EXPECT_EQ(platform::window_frames_shown(), before + 2);
    page[0] = 1;

    SDL_Window* window = game_window();
    ASSERT_NE(window, nullptr);
    for (const auto& [w, h] : {std::pair{1024, 768}, std::pair{480, 360}}) {
        SDL_SetWindowSize(window, w, h);
        SDL_SetWindowPosition(window, 0, 0);
        // The unchanged frame, as the idle menu presents it, while the window takes its size.
        for (int i = 0; i < 10; ++i) {
            SDL_PumpEvents();
            platform::present_frame(page.data(), 640, 480, 640, platform::frame_8bit, palette);
            SDL_Delay(20);
        }
        int sw = 0, sh = 0, left = 0, top = 0;
        SDL_GetWindowPosition(window, &left, &top);
        const std::vector<uint32_t> screen = display.screen(sw, sh);
        ASSERT_TRUE(left >= 0 && top >= 0 && left + w <= sw && top + h <= sh) << left << "," << top;
        ASSERT_EQ(sw, 1024);
        // Every quarter of the window shows its quarter of the frame, nearly to the edges.
        const auto [wrong, all] = quarters_wrong(screen, sw, left, top, w, h, 2, 5);
        EXPECT_LT(wrong, all / 100) << w << "x" << h;
    }
    platform::destroy_window();
}

// A full-frame mode takes the whole screen, the frame scaled to it, also where no window manager
// makes the window full-screen: the window then stayed at its size and place and showed a corner
// of the frame, enlarged (the race became a giant dashboard, its menu out of sight). Leaving it
// gives the window its size back.
TEST_F(GlWindow, AFullScreenModeShowsTheWholeFrameOnTheWholeScreen)
{
    ASSERT_TRUE(running) << "Xvfb is needed for the window test";
    ASSERT_TRUE(open_quarters_window());
    std::vector<uint8_t> page;
    draw_quarters(page, 640, 480);
    uint32_t palette[256] = {};
    for (int i = 0; i < 4; ++i)
        palette[1 + i] = quarter_colours[i];
    auto show = [&] {
        for (int i = 0; i < 10; ++i) {
            SDL_PumpEvents();
            page[0] = uint8_t(1 + (i & 1));  // a changed frame each time, so that each is shown
            platform::present_frame(page.data(), 640, 480, 640, platform::frame_8bit, palette);
            SDL_Delay(20);
        }
    };
    platform::set_window_mode(640, 480, true);
    show();
    int sw = 0, sh = 0;
    std::vector<uint32_t> screen = display.screen(sw, sh);
    ASSERT_EQ(sw, 1024);
    ASSERT_EQ(sh, 768);
    // The 4:3 screen is the frame's quarters, nearly to the edges.
    const auto [wrong, all] = quarters_wrong(screen, sw, 0, 0, sw, sh, 4, 7);
    EXPECT_LT(wrong, all / 100) << wrong << " of " << all;

    platform::set_window_mode(640, 480, false);
    show();
    int w = 0, h = 0;
    SDL_GetWindowSize(game_window(), &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    platform::destroy_window();
}

}  // namespace

namespace {

// The game's message loop run as a script (once per window: the loop is left for good): input
// goes to the game, which draws a frame each tick; every 8th tick the next action is taken, so
// that what it brought has come in by the next one, and the loop ends after the last.
void play(vrSysAppl& app, const std::function<void(const platform::Event&)>& seen,
          const std::vector<std::function<void()>>& actions)
{
    size_t next = 0;
    int ticks = 0;
    platform::run_message_loop([&](const platform::Event& e) {
        if (e.type != platform::EventType::timer) {
            seen(e);
            app.mainFrame->handle(e);
            return;
        }
        app.render_frame();
        if (++ticks % 8 != 0)
            return;
        if (next < actions.size())
            actions[next++]();
        else
            platform::post_quit(0);
    });
}

// Motions at these points of the window, as SDL sends them.
void push_motions(SDL_Window* window, const std::vector<std::pair<int, int>>& at)
{
    for (const auto& [x, y] : at) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(window);
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
    }
}

}  // namespace

// A race's mode change (640 x 360 from the front end's 640 x 480 in software; 800 x 600 through
// the device, which offers no 640 x 360 window) keeps a window the player dragged to another size
// and place, its frame shown scaled into it with bars, and the pointer lands in the frame where it
// is seen. A window left at the size it was given follows the mode.
// The frame moving under a pointer that stands still brings no motion: the player resizing the
// window, a mode change inside a window the player sized (the race's 640 x 360 frame between bars
// in a 640 x 480 window). The game's cross stayed where the pointer had been in the old frame, 60 px
// below it, while a click acted where the pointer is; it follows the pointer into the new frame.
TEST_F(GlWindow, AModeChangeKeepsAWindowThePlayerResizedAndThePointerOnItsFrame)
{
    ASSERT_TRUE(running) << "Xvfb is needed for the window test";
    struct Still {
        const char* what;
        int modeW, modeH;  // a mode change, or
        int sizeW, sizeH;  // the player resizing the window
        int crossX, crossY;
    };
    struct Case {
        bool device;
        int modeW, modeH, dragW, dragH;
        std::vector<std::pair<int, int>> at, want;  // window points and the frame points they are
        int pointerX, pointerY, crossX, crossY;      // the pointer put on the window, and the cross
        std::vector<Still> still;                    // then, the pointer standing still
    };
    const Case cases[] = {
        // The 800 x 450 frame area 75 rows down; the last point lies on the bar above it.
        {false, 640, 360, 800, 600, {{100, 175}, {400, 75}, {400, 40}}, {{80, 80}, {320, 0}, {320, -28}},
         100, 100, 80, 20,
         {{"the front end's mode in the kept window", 640, 480, 0, 0, 80, 80},
          {"the race's mode in the kept window", 640, 360, 0, 0, 80, 20},
          {"resized to 640x480, the frame 60 rows down", 0, 0, 640, 480, 100, 40}}},
        // The 800 x 600 frame area 100 columns in; the last point lies on the bar left of it.
        {true, 800, 600, 1000, 600, {{500, 300}, {100, 0}, {50, 300}}, {{400, 300}, {0, 0}, {-50, 300}},
         300, 200, 200, 200,
         {{"the front end's mode in the kept window", 640, 480, 0, 0, 160, 160},
          {"resized to 800x600", 0, 0, 800, 600, 240, 160}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device ? "device" : "software");
        platform::set_backend(platform::Backend::sdl);
        start(c.device);
        // The game keeps its mode when the window is resized, as the race does.
        app->options |= option_fixed_size;
        SDL_Window* window = game_window();
        ASSERT_NE(window, nullptr);
        auto settle = [&] {
            for (int i = 0; i < 10; ++i) {
                SDL_PumpEvents();
                app->render_frame();
                SDL_Delay(20);
            }
        };
        settle();
        // Untouched, the window takes the new mode's size.
        ASSERT_TRUE(app->set_screen_mode(c.modeW, c.modeH, -1, -1));
        settle();
        int w = 0, h = 0, left = 0, top = 0;
        SDL_GetWindowSize(window, &w, &h);
        EXPECT_EQ(w, c.modeW);
        EXPECT_EQ(h, c.modeH);

        app->set_screen_mode(640, 480, -1, -1);
        settle();
        // The player drags the window to another size and place.
        SDL_SetWindowSize(window, c.dragW, c.dragH);
        SDL_SetWindowPosition(window, 10, 20);
        settle();
        app->set_screen_mode(c.modeW, c.modeH, -1, -1);
        settle();
        SDL_GetWindowSize(window, &w, &h);
        SDL_GetWindowPosition(window, &left, &top);
        EXPECT_EQ(w, c.dragW);
        EXPECT_EQ(h, c.dragH);
        EXPECT_EQ(left, 10);
        EXPECT_EQ(top, 20);

        // The system's pointer off the window first, so that only the motions sent come.
        SDL_WarpMouseGlobal(1023, 767);
        settle();
        std::vector<std::pair<int, int>> moves, crosses;
        bool counting = false;
        std::vector<std::function<void()>> actions = {
            [&] {
                counting = true;
                push_motions(window, c.at);
            },
            [&] {
                counting = false;
                SDL_WarpMouseInWindow(window, c.pointerX, c.pointerY);
            },
        };
        for (const Still& s : c.still)
            actions.push_back([&] {
                crosses.emplace_back(app->cursorX, app->cursorY);
                if (s.modeW)
                    app->set_screen_mode(s.modeW, s.modeH, -1, -1);
                else
                    SDL_SetWindowSize(window, s.sizeW, s.sizeH);
            });
        actions.push_back([&] { crosses.emplace_back(app->cursorX, app->cursorY); });
        play(*app, [&](const platform::Event& e) {
            if (counting && e.type == platform::EventType::mouse_move)
                moves.emplace_back(e.x, e.y);
        }, actions);
        EXPECT_EQ(moves, c.want);
        ASSERT_EQ(crosses.size(), c.still.size() + 1);
        EXPECT_EQ(crosses[0], std::make_pair(c.crossX, c.crossY)) << "the pointer put on the window";
        for (size_t i = 0; i < c.still.size(); ++i)
            EXPECT_EQ(crosses[i + 1], std::make_pair(c.still[i].crossX, c.still[i].crossY)) << c.still[i].what;
        finish();
    }
}

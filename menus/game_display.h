// The two display modes of the game: the front end's 640x480 and the mode a race, a replay or the
// town runs in, chosen by the video setting; the half-second fade to black on the way out of a
// race; and the frozen last picture of a race behind the race-over and save screens.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct ibImage;

// The display mode of a video word's resolution code (bits 4-8): the wide pictures 0x010, 0x020,
// 0x030 and the full frames 0x110, 0x120, 0x130; any other code leaves the mode as it is (change
// false).
struct GameDisplayMode {
  bool change = false;
  int width = 0, height = 0;
  bool fullFrame = false;
};
GameDisplayMode game_display_mode(int32_t video);

// The display flags of the game's mode: the running flags with the z-buffer bit as asked, on the
// whole screen for a full frame and in a window for a wide picture. The drawing device stays as the
// program was started ([ENV] d3d); the 16-bit layout of the pictures stays through the switch.
uint32_t game_display_flags(uint32_t running, bool zbuffer, bool fullFrame);

// Whether a scene entered with a kind draws with a z-buffer: in software kind 1 (the town) never,
// kinds 2 and 3 (race, replay) on the trial route only, others as before. The device keeps what
// the program started with: with its depth test switched on it loses the routes' ground.
bool game_display_zbuffer(int kind, bool device, int32_t raceMode, bool before);

// Whether the program draws with the device: its mode is then switched before a scene loads (the
// switch makes the device's textures again), in software after, over the loading picture.
bool drawing_with_device();
// Switches to the race's display mode before a scene takes the screen (kind 1 town, 2 race,
// 3 replay), holding the pointer on the whole screen, with the race's own copy of the menu font;
// the front end's mode and font are kept for the way back.
void enter_game_display(int kind);
// The front end's display back after a race, a replay or the town: the last picture faded to
// black, the front end's mode, the mouse free, the game gone, the menus' palette and font back.
void leave_game_display();
// Switches to the front end's 640x480 display with the given flags, unless it is already shown.
void enter_menu_display(uint32_t flags);

// The video word and hardware switch a replay runs with: a recording driven with hardware
// ("lastra" on) replays in the 640x480 full frame with the hardware kind, one driven in software
// replays in the 640x360 picture without; otherwise they stay.
struct VideoSetting {
  int32_t video = 0;
  int32_t hardware = 0;
};
VideoSetting replay_video_setting(bool drivenWithHardware, VideoSetting now, int32_t hardwareKind);
// The setting kept while a replay runs, and put back when it ends.
void keep_video_setting();
void restore_video_setting();

// Scales 16-bit (565 or 555) or 32-bit pixels toward black: level 0 leaves them, 255 is black.
void fade_pixels(const uint8_t* from, uint8_t* to, int count, int bytesPerPixel, bool layout565, int level);
// Fades the window's picture to black over the seconds, blocking: at 8 bits through the palette
// the frame is shown with (which is then put back over a cleared page), at 16 and 32 bits on the
// pixels; with the drawing device on the frame read back once and drawn again faded at each step.
// No time (0) makes the picture black at once.
void fade_screen_to_black(double seconds);

// A copy of the window's last picture, drawn back over the whole window behind a screen's widgets.
// With the drawing device the picture is the frame read back, drawn as a picture of the device.
class FrozenPicture {
 public:
  FrozenPicture();
  ~FrozenPicture();
  FrozenPicture(const FrozenPicture&) = delete;
  FrozenPicture& operator=(const FrozenPicture&) = delete;
  // False when the window has no picture to copy.
  bool take();
  void draw() const;
  bool empty() const { return bytes.empty() && !picture; }
  void clear();

 private:
  std::vector<uint8_t> bytes;
  int width = 0, height = 0, bytesPerPixel = 0;
  std::unique_ptr<ibImage> picture;  // the device's frame
};

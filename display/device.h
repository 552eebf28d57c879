// The display device: the program-wide display state, video modes and frame presentation.
#pragma once

#include <cstdint>

class HardwareDevice;

// Image format codes shared by the screen, images and textures.
enum ImageFormat : int32_t {
    kFormatNone = 0,
    kFormat8 = 1,     // 8-bit palette indices
    kFormat565 = 2,
    kFormat555 = 3,
    kFormat4444 = 5,
    kFormat24 = 6,    // also the screen's code for 3- and 4-byte frames
    kFormat32 = 7,
};

// Display flags; the same bits serve as surface flags.
enum DisplayFlag : uint32_t {
    kDisplayUnsupported = 0x0100,
    kDisplayDirectDraw = 0x0200,   // windowed presentation of the back buffer
    kDisplayFullScreen = 0x0400,   // full-screen presentation with the mode set
    kDisplayBlits = 0x0800,
    kDisplayTextures = 0x1000,     // hardware drawing device
    kDisplayFlip = 0x2000,
    kDisplayDepth = 0x4000,
    kDisplayCreate = 0x8000,       // internal: really create while enumerating
};

// Driver kinds.
enum DriverKind : int32_t {
    kDriverSoftware = 0,   // memory frame shown in the window
    kDriverWindowed = 1,   // locked back buffer shown in the window
    kDriverFullScreen = 2, // locked back buffer shown full screen (or the hardware device)
};

struct DisplayDevice {
    int32_t driverKind = kDriverSoftware;
    int32_t screenBytesPerPixel = 0;
    int32_t textureBytesPerPixel = 0;
    uint32_t textureFormatMask = 0;
    int32_t xres = 0, yres = 0;
    int32_t xstretch = 1, ystretch = 1;
    int32_t screen565 = 0;
    int32_t texture565 = 0;
    int32_t current16Layout = 0;   // format code used by the pixel packing functions
    uint8_t* lockedPixels = nullptr;
    int32_t lockedPitch = 0;
    int32_t flipChain = 0;
    int32_t d3dTextures = 0;
    int32_t textureMemoryKind = 0;
    int32_t deviceSkip = 0;
    int32_t configuredDevice = 1;  // ENV numdev, counted from 1

    uint8_t palette[256][3] = {};  // the colours the screen shows now
    HardwareDevice* hardware = nullptr; // registered accelerated device, or null
    bool hardwareOpen = false;
    uint32_t hardwareFormats = 0;       // the texture layouts the open device takes
};

// The one display device of the program.
DisplayDevice& display_device();

// Registers (or with null removes) the hardware drawing device; not owned.
void set_hardware_device(HardwareDevice* device);

// Accessors.
int32_t display_xstretch();
int32_t display_ystretch();
int32_t texture_format();        // bytes per pixel asked for textures
uint32_t texture_format_mask();
int32_t display_driver_kind();
int32_t screen_bytes_per_pixel();
int32_t display_xres();
int32_t display_yres();
int32_t locked_pitch();

int32_t screen_image_format();
int set_display_params(int xres, int yres, int bytesPerPixel, int flag, int xstretch, int ystretch);
int enumerate_directdraw(int width, int height, int bytesPerPixel, uint32_t flags, int* reason);
int query_display_mode(int width, int height, int bytesPerPixel, uint32_t flags, int* format, int* reason);
void default_display_mode(int* width, int* height, int* bytesPerPixel, uint32_t* flags);
// keep16BitLayout: the 16-bit layout stays as it is instead of the one the driver opened would
// choose (a switch between software drivers, whose pictures are already packed in it).
int open_display(uint32_t flags, bool keep16BitLayout = false);
void close_display();
void display_shutdown();
void change_display_mode(int width, int height, int bytesPerPixel, int flags);
void select_texture_format(int bytesPerPixel, int prefer565);

// The start-up order of the application: check the configured mode, fall back
// to 640 x 480 8-bit software when it fails, pick texture formats, store the
// parameters and open the device. The mode and flags are updated in place.
void start_display(int* width, int* height, int* bytesPerPixel, uint32_t* flags, int xstretch, int ystretch);

// The locked back buffer of drivers 1 and 2 (null on the software driver).
uint8_t* acquire_back_buffer();
uint8_t* lock_back_surface(int* pitch);
void unlock_back_surface();
void fill_back_rect(int left, int top, int right, int bottom, uint32_t colour);
void flip_display();

// Palette of the screen; applies entries first .. first + count - 1 of a full
// table and shows the change at once.
void create_gdi_palette();
void set_palette_entries(const uint8_t (*rgb)[3], int first, int count);
void gdi_present_frame(const uint8_t* pixels);

// Presents a frame of width x height pixels (at most xres x yres are shown)
// with the given row pitch.
void present_frame_pixels(const uint8_t* pixels, int width, int height, int pitch);

// The text of a device result code after the prefix and a space (one static buffer, overwritten
// by every call): the driver's errors and the device's own in the game's words, else "(unknown)".
const char* d3d_error_name(uint32_t code, const char* prefix);

// The brackets of a window's drawing on a hardware device; a failure is a warning line naming
// the device's result ("begin scene", "end scene"). Nothing without a device.
void device_begin_scene();
void device_end_scene();

// Empty hooks that other parts call.
void palette_access_hook();
void polygon_output_hook();
void display_hook_on();
void display_hook_off();

// Where frames go. The default sends them to the platform layer; tests can
// catch them. The palette is the screen's 256 colours.
struct PresentedFrame {
    const uint8_t* pixels;
    int width, height, pitch, bytesPerPixel, format;
    int xstretch, ystretch;
    bool fullScreen;
    const uint8_t (*palette)[3];
};
using FramePresenter = void (*)(const PresentedFrame& frame, void* user);
void set_frame_presenter(FramePresenter presenter, void* user);
// Sends frames to the platform layer's window (the default once the display starts).
void use_platform_presenter();

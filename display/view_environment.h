// The view environment: fog, ambient light, near and far, detail, aspect and the background panorama.
#pragma once

#include <cstdint>

#include "engine/element.h"
#include "engine/math.h"

class vrRenderContext;
struct ibSurface;
struct ibImage;

// What the environment reads of a viewer: its camera's world matrix and the view's width and
// height at distance 1 (the scene graph's viewer supplies them).
struct ViewerView {
    T_Matrix cameraWorld;
    float viewWidth = 1.0f;
    float viewHeight = 1.0f;
};

class vrEnvironment : public Element {
public:
    vrEnvironment() = default;

    // Loads the environment into the context and sets the camera from the viewer: everything the
    // drawing of a view does before the scene object draws itself. Does nothing without a context.
    void apply(vrRenderContext* context, const ViewerView& viewer) const;
    // The camera of a viewer, with the second eye's shift and turn while stereo stages are on.
    static void setViewCamera(const ViewerView& viewer, vrRenderContext& context);
    // Draws the panorama picture entry `background` of the table over the whole target.
    void drawBackground(ibImage* const* pictures, int pictureCount, const ViewerView& viewer, float heading,
                        float pitch, float roll, vrRenderContext& context) const;

    double fogEnd = 900.0;
    double fogStart = 300.0;
    double farRange = 100000.0;  // the far distance times the near distance
    double nearDist = 1.0;
    double ambient = 0.3;        // set by whoever fills the environment
    int32_t fogColour = 8;
    int32_t background = 0;
    int32_t backgroundShift = 0;
    int32_t skyColour = -1;      // 0: the picture's top-left pixel; negative: no fill
    int32_t groundColour = -1;   // 0: the picture's bottom-left pixel; negative: no fill
    int32_t detail = 100;
    double aspect = 1.0;
    // Weather fog: the environment nodes of the rooms keep their fog colour and light, but their
    // fog reaches no farther than this environment's (rain closes in on every room alike).
    bool weatherFog = false;
};

// One vertical strip of the panorama: picture columns from sourceX (wrapping) drawn at x, the
// picture's bottom row just above baseY, with sky and ground fills above and below.
void draw_background_strip(ibSurface* surface, const ibImage* picture, int sourceX, int width, int x, int baseY,
                           int skyColour, int groundColour);

// The vertical and horizontal field angles of a view, in radians.
double viewAngle(const ViewerView& viewer);
double viewAngle2(const ViewerView& viewer);

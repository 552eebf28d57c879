// The view environment: loads fog, ambient, near, far and detail into a render context, sets the
// camera, and draws the background panorama that scrolls with the viewer's heading.
#include "display/view_environment.h"

#include <algorithm>
#include <cmath>

#include "display/draw2d.h"
#include "display/image.h"
#include "display/pixel_format.h"
#include "display/render_context.h"
#include "display/surface.h"

// Carries view settings into a render context and paints the panorama in strips. apply copies
// ranges, fog and light before setViewCamera builds the view and projection matrices.
// drawBackground turns heading into a picture column and pitch into a base row, then works
// outwards from the centre of the target, calling draw_background_strip with a base row that
// shifts from strip to strip when the view rolls. The field angles treat half the view's size at
// distance 1 as a tangent, so a height of 2 gives about 1.571 radians.
double viewAngle(const ViewerView& viewer) { return 2.0 * std::atan(0.5 * viewer.viewHeight); }
double viewAngle2(const ViewerView& viewer) { return 2.0 * std::atan(0.5 * viewer.viewWidth); }

void vrEnvironment::apply(vrRenderContext* context, const ViewerView& viewer) const
{
    if (!context)
        return;
    // Detail and threshold run opposite ways: detail 30 gives 70, and 100 or more gives 0.
    context->levelThreshold = std::clamp(100 - detail, 0, 100);
    context->aspect = aspect;
    // The context counts the far distance in near distances: 100000 with a near distance of 50
    // gives 2000. nearDist must not be zero.
    context->farDist = farRange / nearDist;
    context->nearDist = nearDist;
    context->setFog(fogStart, fogEnd, fogColour);
    context->setAmbient(ambient);
    context->weatherFog = weatherFog;
    context->weatherFogStart = fogStart;
    context->weatherFogEnd = fogEnd;
    setViewCamera(viewer, *context);
}

void vrEnvironment::setViewCamera(const ViewerView& viewer, vrRenderContext& context)
{
    T_Matrix m;
    T_Matrix::invert(m, viewer.cameraWorld);
    // Only the stereo stages shift and turn the camera per eye.
    if (renderOptions & kRenderStereo) {
        // Each eye takes half the shift but the whole turn, with opposite signs: a shift of 2
        // moves eye 0 by -1 and the other by +1.
        double s = context.viewShift * 0.5, t = context.viewTurn;
        if (context.eyeIndex == 0) {
            s = -s;
            t = -t;
        }
        T_Matrix shift, turn;
        T_Matrix::translation(shift, T_Vector(static_cast<float>(s), 0, 0));
        T_Matrix::rotation_z(turn, static_cast<float>(t));
        m = m * (shift * turn);
    }
    T_Matrix projection;
    T_Matrix::scaling(projection, T_Vector(2.0f / viewer.viewWidth, 1.0f, 2.0f / viewer.viewHeight));
    context.setCamera(m, projection);
}

void draw_background_strip(ibSurface* surface, const ibImage* picture, int sourceX, int width, int x, int baseY,
                           int sky, int ground)
{
    if (!surface || !picture || width <= 0 || picture->width <= 0 || picture->height <= 0)
        return;
    const int w = picture->width, h = picture->height;
    // The remainder keeps the sign of sourceX, so in a picture 640 wide column -10 has to be
    // brought back to 630.
    int u = sourceX % w;
    if (u < 0)
        u += w;
    const int first = std::min(width, w - u);
    draw_image_rect(surface, picture, ibRect{u, 0, u + first - 1, h - 1}, x, baseY - h);
    // The strip runs past the picture's right edge: it goes on from column 0, round and round.
    for (int done = first; done < width;) {
        const int part = std::min(width - done, w);
        draw_image_rect(surface, picture, ibRect{0, 0, part - 1, h - 1}, x + done, baseY - h);
        done += part;
    }
    if (sky >= 0 && baseY - h - 1 >= 0) {
        const bool pixel = sky == 0 && picture->pixels;
        const int colour = pixel ? static_cast<int>(pixel_in_current_layout(picture->pixel_at(0, 0), picture->format)) : sky;
        fill_rect(surface, ibRect{x, 0, x + width - 1, baseY - h - 1}, colour, pixel ? 1 : 0);
    }
    if (ground >= 0 && baseY >= 0 && baseY < surface->height) {
        const bool pixel = ground == 0 && picture->pixels;
        const int colour = pixel ? static_cast<int>(pixel_in_current_layout(picture->pixel_at(0, h - 1), picture->format)) : ground;
        fill_rect(surface, ibRect{x, baseY, x + width - 1, surface->height}, colour, pixel ? 1 : 0);
    }
}

void vrEnvironment::drawBackground(ibImage* const* pictures, int pictureCount, const ViewerView& viewer, float heading,
                                   float pitch, float roll, vrRenderContext& context) const
{
    ibSurface* surface = context.target;
    if (!surface || !pictures || background < 0 || background >= pictureCount || !pictures[background])
        return;
    const ibImage* picture = pictures[background];
    if (picture->width <= 0)
        return;
    const int W = surface->width, H = surface->height;
    int baseY = static_cast<int>(H * pitch / viewAngle(viewer)) + H / 2 + backgroundShift;
    double h = -heading;
    if (h < 0.0)
        h += 6.2831850;
    // The target's width spans one horizontal field angle: 640 columns, a heading of 0.5 and an
    // angle of 1 give column 320.
    int sourceX = static_cast<int>(static_cast<int64_t>(W * h / viewAngle2(viewer)) % picture->width);

    int s, step;
    if (std::fabs(roll) < 0.001f) {
        s = W / 2;
        step = 0;
    } else {
        const double raw = 3.0 * W / (4.0 * H * std::tan(roll));
        // A roll close to zero makes raw enormous, so it is limited before the conversion to int.
        // On a 640 by 480 target a roll of 0.1 gives strips 9 columns wide, each one row off its
        // neighbour.
        s = static_cast<int>(std::clamp(raw, -1e6, 1e6));
        if (s >= 0 && s < 4)
            s = 4;
        else if (s < 0 && s > -4)
            s = -4;
        s = std::clamp(s, -W / 2, W / 2);
        step = s > 0 ? 1 : -1;
        s = std::abs(s);
        // Strips of half the target or more leave no room for a slope, so the horizon is drawn
        // level.
        if (s >= W / 2)
            step = 0;
    }
    // A target narrower than two columns gives zero here, and the loops below would never advance.
    if (s <= 0)
        return;
    int x = W / 2, src = sourceX, y = baseY;
    while (x < W) {
        draw_background_strip(surface, picture, src, s, x, y, skyColour, groundColour);
        x += s;
        src += s;
        y += step;
    }
    // The left half starts one strip and one step back from the centre, which continues the right
    // half's slope. src may turn negative; the strip function wraps it.
    x = W / 2 - s;
    src = sourceX - s;
    y = baseY - step;
    while (x + s > 0) {
        draw_background_strip(surface, picture, src, s, x, y, skyColour, groundColour);
        x -= s;
        src -= s;
        y -= step;
    }
}

// Lamps push their light for their subtree or, when global, for the frame; environments set fog and ambient.
#include "scene/node_lamp.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/stream.h"
#include "scene/face_geometry.h"
#include "scene/formats/byte_reader.h"
#include "scene/node_group.h"

// Reads lamp and environment nodes, from a numeric record or from a text form picked by textForm,
// and applies them while the tree is walked. A local lamp is on the context's light stack while
// its own list is drawn; a global one is pushed by the gather pass and skipped by render. An
// environment changes fog and ambient light around the drawing of its list and then puts the
// former values back. Both keep their children in list 0, which placing and queries go through.
uint32_t lampKindOf(const char* word) {
    if (std::strcmp(word, "direction") == 0 || std::strcmp(word, "direct") == 0) return 1;
    if (std::strcmp(word, "position") == 0) return 2;
    if (std::strcmp(word, "spot") == 0) return 3;
    return 0;
}

namespace {

// The nine floats that follow position and direction in the light record.
float* lampFloat(vrLamp& l, int i) {
    // The order of these pointers is the order of the floats in the file; i runs from 0 to 8.
    float* fields[9] = {&l.attenuation0, &l.attenuation1, &l.attenuation2, &l.intensity, &l.cone,
                        &l.penumbra,     &l.red,          &l.green,        &l.blue};
    return fields[i];
}

}  // namespace

int vrNodeLamp::load(ByteReader& in) {
    if (textForm) return loadText(in);
    readSphere(sphere, in);
    enabled = in.i32();
    global = in.u32() ? 1 : 0;
    const uint32_t kind = in.u32();
    // A kind above 3 leaves the type as it was, and the rest of the record is still read so that
    // the children start at the right place.
    if (kind <= 3) light.type = kind;
    read_vector(in, light.position);
    loadedPosition = light.position;
    read_vector(in, light.direction);
    for (int i = 0; i < 9; ++i) *lampFloat(light, i) = read_number(in);
    if (in.failed()) return 0;
    return loadChildren(in, 1);
}

int vrNodeLamp::loadText(ByteReader& in) {
    readSphere(sphere, in);
    char text[32];
    in.name32(text);
    if (in.failed()) return 0;
    light.type = lampKindOf(text);
    light.position = loadedPosition = sphere.centre;
    light.direction = T_Vector(0, 0, -1);
    light.attenuation0 = 1.0f;
    light.attenuation1 = 0.0f;
    // The quadratic term is one over the radius squared: radius 10 gives 0.01. Kind 1 gets no
    // falloff, and the test for radius 0 avoids a division by zero.
    light.attenuation2 = light.type == 1 || sphere.radius == 0.0f ? 0.0f : 1.0f / (sphere.radius * sphere.radius);
    light.cone = 0.7853982f;
    return loadChildren(in, 1);
}

int vrNodeLamp::render(uint32_t flags_, vrRenderContext* context) {
    if (global) return 0;
    if (!vrNode::render(flags_, context) || !context) return 0;
    // Push and pop each test enabled, so it must not change while the list is drawn, or the light
    // stack would no longer balance.
    if (enabled) context->pushLight(light);
    renderList(0, flags_, context);
    if (enabled) context->popLight();
    return 1;
}

int vrNodeLamp::gatherPass(uint32_t flags_, const T_Matrix& placement, const T_Matrix& base,
                           vrRenderContext* context) {
    if (!vrNode::gatherPass(flags_, placement, base, context)) return 0;
    gatherList(0, flags_, placement, base, context);
    // Pushed after the lamp's own list is gathered and not popped here, so the light outlasts this
    // call.
    if (global && enabled && context) context->pushLight(light);
    return 1;
}

int vrNodeLamp::placeNode(vrNode* node) {
    // Render does not draw the list of a global lamp, so a node placed in it would not appear.
    if (global) return 0;
    return offerOrInsert(*this, 0, node);
}

uint32_t vrNodeLamp::query(uint32_t flags_, vrCollision& record) {
    if (hidden()) return 0;
    return queryList(0, flags_, record);
}

int vrNodeEnv::load(ByteReader& in) {
    if (textForm) return loadText(in);
    readSphere(sphere, in);
    ambient = read_number(in);
    // This word is read and dropped to keep the fields after it in step.
    in.u32();
    fogStart = read_number(in);
    fogEnd = read_number(in);
    fogColour = in.i32();
    if (in.failed()) return 0;
    return loadChildren(in, 1);
}

int vrNodeEnv::loadText(ByteReader& in) {
    readSphere(sphere, in);
    // One byte longer than the name and zeroed, so the text ends inside the array even if all 32
    // bytes are used.
    char text[33] = {};
    in.name32(text);
    if (in.failed()) return 0;
    char* cursor = text;
    const char* t = next_token(&cursor);
    // The tokens are fog start, fog end, colour and ambient, in that order; missing ones take
    // defaults. With just 50 and 400 given, the colour is 8 and the ambient 0.3.
    fogStart = t ? std::atof(t) : 300.0;
    t = cursor ? next_token(&cursor) : nullptr;
    fogEnd = t ? std::atof(t) : 3000.0;
    t = cursor ? next_token(&cursor) : nullptr;
    fogColour = t ? std::atoi(t) : 8;
    t = cursor ? next_token(&cursor) : nullptr;
    ambient = t ? std::atof(t) : 0.3;
    // Spelled out, a number can still be none ("nan", "inf"): checked as the stored ones are.
    for (double value : {fogStart, fogEnd, ambient}) check_number(in, value);
    return loadChildren(in, 1);
}

int vrNodeEnv::render(uint32_t flags_, vrRenderContext* context) {
    if (!context) return 0;
    // The context's fog distances are scaled back by nearDist to the units setFog takes, so that
    // the restoring call below can pass them unchanged.
    const double savedStart = double(context->fogStart) * context->nearDist;
    const double savedEnd = double(context->fogEnd) * context->nearDist;
    const int32_t savedColour = context->fogColour;
    const double savedAmbient = context->ambient;
    // The fog bit lives in renderOptions, outside the context, and has to be saved separately.
    const bool fogWasOn = (renderOptions & kRenderFog) != 0;

    if (fogColour >= 0) renderOptions |= kRenderFog;
    else renderOptions &= ~uint32_t(kRenderFog);
    double start = fogStart, end = fogEnd;
    // Weather can bring the fog nearer but not push it away: a node with 300 to 3000 under weather
    // of 100 to 5000 gets 100 to 3000.
    if (context->weatherFog) {
        start = std::min(start, context->weatherFogStart);
        end = std::min(end, context->weatherFogEnd);
    }
    context->setFog(start, end, fogColour);
    context->setAmbient(ambient);
    renderList(0, flags_, context);

    if (fogWasOn) renderOptions |= kRenderFog;
    else renderOptions &= ~uint32_t(kRenderFog);
    // A negative colour stands for no fog, so it is passed when fog was off before this node.
    context->setFog(savedStart, savedEnd, fogWasOn ? savedColour : -1);
    context->setAmbient(savedAmbient);
    return 1;
}

int vrNodeEnv::gatherPass(uint32_t flags_, const T_Matrix& placement, const T_Matrix& base,
                          vrRenderContext* context) {
    if (!vrNode::gatherPass(flags_, placement, base, context)) return 0;
    gatherList(0, flags_, placement, base, context);
    return 1;
}

int vrNodeEnv::placeNode(vrNode* node) { return offerOrInsert(*this, 0, node); }

uint32_t vrNodeEnv::query(uint32_t flags_, vrCollision& record) {
    if (hidden()) return 0;
    return queryList(0, flags_, record);
}

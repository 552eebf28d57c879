// The render context: state carried through one drawing of the scene graph onto one surface.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/face.h"
#include "display/material.h"
#include "display/raster_fill.h"
#include "engine/math.h"

struct ibSurface;
struct ibMaterial;
struct ibImage;
struct ibMask;
struct vrModule;
struct HardwareLight;

// View-volume plane flags.
enum ClipFlag : uint32_t {
    kClipNear = 0x01,
    kClipLeft = 0x02,
    kClipTop = 0x04,
    kClipBottom = 0x08,
    kClipRight = 0x10,
    kClipFar = 0x20,    // sphere test only
    kClipInside = 0x40, // result only: entirely inside
    kClipAll = 0x1F,
};

// The view-volume planes (kClipNear .. kClipRight) a camera-space point lies outside of.
inline uint32_t frustum_outcode(const T_Vector& p)
{
    uint32_t out = 0;
    if (std::bit_cast<int32_t>(p.y) < std::bit_cast<int32_t>(1.0f)) out |= 0x01;  // as a signed-integer compare
    if (!(p.x >= -p.y)) out |= 0x02;
    if (!(p.z <= p.y)) out |= 0x04;
    if (!(p.z >= -p.y)) out |= 0x08;
    if (!(p.x <= p.y)) out |= 0x10;
    return out;
}

// A point carried by a matrix (p R + t), inline for the per-vertex paths.
HAULWAY_ALWAYS_INLINE T_Vector transform_point(const T_Vector& p, const T_Matrix& m)
{
    return {p.x * m.row[0].x + p.y * m.row[1].x + p.z * m.row[2].x + m.row[3].x,
            p.x * m.row[0].y + p.y * m.row[1].y + p.z * m.row[2].y + m.row[3].y,
            p.x * m.row[0].z + p.y * m.row[1].z + p.z * m.row[2].z + m.row[3].z};
}

// Program-wide render options word (refreshed by the scene application each frame).
enum RenderOption : uint32_t {
    kRenderPlaneOnly = 0x2,
    kRenderFog = 0x4,
    kRender8Bit = 0x20,
    kRenderIntensity = 0x40,
    kRenderAntialias = 0x80,
    kRenderStereo = 0x100,
    kRenderDepth = 0x4000,
};
extern uint32_t renderOptions;

// Program-wide transform counter: every change of a context's camera stack takes a new value.
extern uint32_t transformCounter;

// Winding-reversal word toggled by the scene graph while a mirrored view is drawn: the rasterizer's
// edge-table selector, so that mirrored faces still fill.
inline int32_t& windingReversed = edgeSide;

// The five drawing counters read by the render statistics; cleared by beginFrame.
struct DrawCounters {
    uint32_t faces = 0, polygons = 0, sprites = 0, lines = 0, reserved = 0;
};
extern DrawCounters drawCounters;

// How often the rarer material and node paths have drawn, since the program began (never
// cleared by a frame): faces of reflecting, turning and layered materials, face coordinates
// animated in software, rotating outlines, and the device's batches. Tests read them to see a
// world's data reach each path.
struct PathCounters {
    uint64_t reflected = 0, rotated = 0, layered = 0, animatedFaces = 0, outlines = 0, batches = 0;
};
extern PathCounters pathCounters;

struct vrLamp {
    uint32_t type = 0;             // 0 none, 1 directional, 2 point, 3 spot
    T_Vector position;
    T_Vector direction{1, 0, 0};
    float attenuation0 = 1.0f;
    float attenuation1 = 0.0f;
    float attenuation2 = 0.0f;
    float intensity = 1.0f;
    float cone = 3.1415925f;       // spot inner angle
    float penumbra = 0.0f;         // spot outer angle minus inner angle
    float red = 1.0f, green = 1.0f, blue = 1.0f;
    HardwareLight* light = nullptr;  // a hardware device's light; null on the software path

    // Lighting class of a sphere in world coordinates: 0 no influence, 1 directional, 2 local.
    int influence(const T_Vector& centre, float radius) const;
    float levelAt(const T_Vector& point, const T_Vector& normal, double base) const;
    float directionalLevel(const T_Vector& normal, double base) const;
};

struct QuickCorners;  // the quick face paths' corners, in vector registers

class vrRenderContext;

// A segment's prepared batch as a device draws it (its draw kinds 1 to 9): its own vertices, or
// indices into the enclosing object's vertices, as a list, strip or fan.
struct DeviceBatch {
    enum Primitive { list = 4, strip = 5, fan = 6 };
    vrStridedVertices* vertices = nullptr;  // the batch's own, or the object's for indexed kinds
    const uint16_t* indices = nullptr;      // indexed kinds only
    int indexCount = 0;
    vrStridedVertices* indexOwner = nullptr;  // the record whose slot keeps the indices
    int primitive = fan;
    bool deviceLit = false;                 // vertices lit by the device (else pre-lit)
    bool strided = false;                   // kinds 1 to 3: one draw per texture pass
    const ibMaterial* material = nullptr;
    T_Vector normal;                        // face 0's plane normal (reflection mapping)
};

// What a hardware drawing device does in place of the software rasterizer: a context whose draw
// path is 1 hands it whole faces, outlines and batches, draw path 2 its clipped work polygons.
// Without one registered such contexts draw nothing. Lamps, fog, ambient light, transforms and
// the window are read from the context at draw time.
class HardwareRenderer {
public:
    virtual ~HardwareRenderer() = default;
    virtual void drawFace(vrRenderContext& context, vrFace& face, const ibMaterial& material) = 0;
    virtual void drawRSegment(vrRenderContext& context, const T_Vector& position, const vrRFace& outline,
                              const ibMaterial& material) = 0;
    // The work polygon of buffer `selector`, count vertices, already clipped (draw path 2).
    virtual void drawPolygon(vrRenderContext& context, uint32_t attributes, const ibMaterial& material, int count,
                             int selector) = 0;
    // 1 when the batch was drawn.
    virtual int drawBatch(vrRenderContext& /*context*/, const DeviceBatch& /*batch*/) { return 0; }
    // Pre-lit points in the current node's coordinates.
    virtual void drawPoints(vrRenderContext& /*context*/, const DeviceLVertex* /*vertices*/, int /*count*/) {}
};
void set_hardware_renderer(HardwareRenderer* renderer);
HardwareRenderer* hardware_renderer();

// The screen rectangle of a window level, all 12.20 fixed point.
struct ClipWindow {
    int32_t x, y, halfW, halfH;
};

class vrRenderContext {
public:
    static constexpr int kStackSize = 20;
    static constexpr int kMatrixLimit = 18;  // transform frames a traversal may nest
    // Work vertices of one polygon and the vertices its clipping makes; a polygon whose clipping
    // would need more is dropped.
    static constexpr int kWorkVertices = 64;

    explicit vrRenderContext(ibSurface* target);
    virtual ~vrRenderContext() = default;

    // Virtual operations a channel's context gives work to.
    virtual void postTestRecord(const void* record);
    virtual void useOverlay();
    virtual void useModule(vrModule* module);
    virtual int clipPolygonToPlanes(uint32_t attributes, int count, int& selector);
    virtual int hasClipPlanes() const;
    // Around blocking work while drawing (a room's overlays paged in): the scene application's
    // context stops its frame clock there, so the wait is not frame time. Nothing by default.
    virtual void pauseClock() {}
    virtual void resumeClock() {}

    // --- state, stacks and lights ---
    int windowWidth() const { return (winHalfW >> 19) + 1; }
    int windowHeight() const { return (winHalfH >> 19) + 1; }
    void setCamera(const T_Matrix& view, const T_Matrix& projection);
    void pushMatrix(const T_Matrix& m, int relative);
    void popMatrix();
    void pushClipPlane(const T_Plane& plane);
    void popClipPlane();
    void pushLight(const vrLamp& lamp);
    void popLight();
    void releaseLights();
    int lightingClass(const T_Vector& centre, float radius) const;
    double lightLevel(const T_Vector& point, const T_Vector& normal, double base) const;
    double directionalLightLevel(const T_Vector& normal, double base) const;
    void setFog(double start, double end, int colourIndex);
    void setAmbient(double level) { ambient = level; }
    void setEyeIndex(int eye) { eyeIndex = eye; }
    const T_Vector& eyePosition() const { return viewInverse.row[3]; }
    HAULWAY_ALWAYS_INLINE const T_Vector& topPosition() const { return cameraInvStack[cameraDepth - 1].row[3]; }
    // Makes a module's tables current (the module keeps them; counts bound every index). The masks
    // that sprites name by index come from a plain table (maskTable, maskTotal) ...
    void setModuleTables(ibMaterial* materialTable, int materialTotal, ibMask** maskTable, int maskTotal,
                         vrModule* owner);
    // ... or, with none, from a module's own table, read as it stands when a sprite is drawn: a
    // frame attaches modules at every door and call, and a table of a few thousand masks is
    // neither copied nor compared there.
    void setModuleMasks(const std::vector<std::unique_ptr<ibMask>>* table) { maskSource.module = table; }
    int maskTotal() const;
    ibMask* maskAt(int index) const;  // null outside the table
    vrRenderContext& beginFrame(int colour);
    // The segment being drawn: its vertex array (face indexes at or past count are not drawn) and
    // its shading selector (lightingClass of its sphere).
    void setVertexArray(vrVert* array, int count, int selector)
    {
        vertices = array;
        vertexTotal = array ? count : 0;
        shadingSelector = selector;
    }

    // --- culling and clipping ---
    uint32_t enterNode(const T_Vector& centre, float radius);
    // Whether enterNode would turn the sphere away, without entering it (the clip flags and the
    // node count stay as they are).
    bool outsideView(const T_Vector& centre, float radius);
    // Whether every point of the sphere (in the current node's coordinates) lies beyond the fog's
    // end, by a margin that rounding cannot cross: the software rasterizer draws no face there
    // (false under a device, without fog, or with clip planes, whose clipping sees every polygon).
    bool beyondFogEnd(const T_Vector& centre, float radius) const;
    int viewerInFront(const T_Plane& plane) const;
    int insideFrustumPlane(int vertex, uint32_t planeFlag) const;
    int clipPolygonToFrustumPlane(uint32_t attributes, int count, uint32_t* out, const uint32_t* in,
                                  uint32_t planeFlag);
    bool frustumPlaneIntersection(uint32_t attributes, uint32_t* out, int current, int previous,
                                  uint32_t planeFlag);
    int clipPolygonToPlane(uint32_t attributes, int count, int& selector, const T_Plane& plane);
    bool interpolateVertex(uint32_t attributes, uint32_t* out, int current, int previous, float t);
    int pushPortal(const T_Vector corners[4], int mirror);
    void popPortal();

    // --- polygon output ---
    void outputPolygon(uint32_t attributes, const ibMaterial* material, int flatLevel, float levelValue);
    void drawWireSegment(int count, const T_Vector* points);
    void drawWireLine(const T_Vector& from, const T_Vector& to);

    // --- meshes and materials ---
    void drawFace(vrFace& face);
    // A face drawFace found drawable in software, in its material m.
    void drawTexturedFace(vrFace& face, const ibMaterial& m);
    void drawPlainFace(vrFace& face, const ibMaterial& m);
    void scrollVertexUV(float& u, float& v, float scrollU, float scrollV) const;
    void rotateVertexUV(float& u, float& v, float speed, float centreU, float centreV) const;
    // Advances the texture coordinates of a face in a moving or rotating material.
    void animateFaceUV(vrFace& face, const ibMaterial& m);
    void drawRSegment(const T_Vector& position, const vrRFace& outline);

    // --- sprites ---
    void drawSprite(int mode, int anchor, const T_Vector& point, int materialIndex);
    void drawMaskSprite(int mode, int anchor, T_Vector point, int maskIndex);

    // --- fills handed over together ---
    // Between these the polygons output wait and go to the rasterizer together, in their order,
    // under one reading of the fill timer (a face loop: nothing else draws in between). Nested
    // batches hand over at the outermost end; a full queue hands over early.
    void beginFillBatch() { ++fillBatchDepth; }
    void endFillBatch()
    {
        if (fillBatchDepth > 0 && --fillBatchDepth == 0)
            flushFills();
    }
    void flushFills();

    // --- polygon work area ---
    RasterVertex out[kWorkVertices];
    T_Vector workPos[kWorkVertices];
    float workU[kWorkVertices];
    float workV[kWorkVertices];
    float workShade[kWorkVertices];
    uint32_t polygon[2][kWorkVertices];
    int vertexCount = 0;
    bool workOverflow = false;  // a clip step ran out of work vertices: the polygon is dropped
    uint32_t loadedOutcode = 0;  // view-volume planes some vertex of the loaded face lies outside of
    // The nearest and farthest depth and the smallest texture coordinates of some work vertices
    // (minU / minV only for a textured load); a depth never below minY's start marks none behind.
    struct WorkBounds {
        float minY = 100000.0f, maxY = 0.0f, minU = 10000.0f, minV = 10000.0f;
    };
    WorkBounds loadedBounds;  // of the loaded face's vertices

    float pixelScale = 0.0f;
    int32_t materialCount = 0;
    ibSurface* target = nullptr;
    int32_t winX = 0, winY = 0, winHalfW = 0, winHalfH = 0;
    ClipWindow savedWin[kStackSize];
    T_Matrix cameraStack[kStackSize];
    T_Matrix cameraInvStack[kStackSize];
    T_Matrix view;
    T_Matrix viewInverse;
    T_Matrix portalStack[kStackSize];
    T_Matrix worldStack[kStackSize];
    vrLamp lights[kStackSize];
    vrLamp lastLight;
    T_Plane clipPlanes[kStackSize];
    int32_t cameraDepth = 0, portalDepth = 0, winDepth = 0, worldDepth = 0;
    int32_t lightCount = 0, clipPlaneCount = 0;
    // Pushes refused by a full stack; the matching pops consume these first so that they never
    // remove an entry the refused push did not add.
    int32_t refusedMatrices = 0, refusedLights = 0, refusedClipPlanes = 0;
    int32_t coordinateSet = 0;
    vrVert* vertices = nullptr;      // the current segment's vertex array
    int32_t vertexTotal = 0;         // its length: face indexes beyond it are not drawn
    const ibMaterial* material = nullptr;
    ibMaterial* materials = nullptr;
    // Where sprites find their masks: a plain table (lent, or set with the materials) or, without
    // one, a module's own. A drawer that lends a table keeps the whole source and puts it back.
    struct MaskSource {
        ibMask** table = nullptr;
        int32_t count = 0;
        const std::vector<std::unique_ptr<ibMask>>* module = nullptr;
    };
    MaskSource maskSource;
    uint32_t clipFlags = 0;
    uint32_t frameWords[33] = {};
    uint8_t currentColour = 255;
    uint32_t transformStamp = 0;
    int32_t shadingSelector = 0;
    int32_t frameCounter = 0;
    int32_t levelThreshold = 0;
    int32_t eyeIndex = 0;
    double nearDist = 1.0;
    double farDist = 100000.0;
    double frameTime = 0.1;
    double animTime = 0.0;
    double viewShift = 0.0;
    double viewTurn = 0.0;
    double ambient = 0.3;
    double aspect = 1.0;
    double levelFraction = 0.0;
    float fogEnd = 1000.0f;
    float fogStart = 1000.0f;
    int32_t fogColour = -1;
    // The weather's fog range (distances), which the scene's environment nodes may not exceed.
    bool weatherFog = false;
    double weatherFogStart = 0.0;
    double weatherFogEnd = 0.0;
    int32_t deviceViewport[4] = {};
    int32_t drawPath = 0;  // 0 software rasterizer; 1, 2 a hardware device (not drawn by this class)
    vrModule* module = nullptr;

    // The device viewport of the current window (x, y, half width, half height in frame pixels),
    // recomputed whenever a door narrows or restores the window.
    void setDeviceViewport();

private:
    // The camera matrix the quick face path last used, each element in four lanes, with the
    // transform stamp and stack entry it was taken at.
    alignas(16) float quickCamera_[12][4] = {};
    uint32_t quickStamp_ = 0;
    int32_t quickDepth_ = -1;

    // The view volume's planes carried into each frame of the camera stack (enterNode), with the
    // transform stamp its matrix was placed under (frameStamps_): a frame keeps its planes while
    // deeper frames come and go (an object or a call among a room's chunks), instead of carrying
    // them over again at every node after each.
    struct VolumePlanes;
    // The current frame's planes, carried over when the frame or the view distances changed.
    const VolumePlanes& volumePlanes();
    // Whether some of the sphere lies inside every plane, with the planes it crosses.
    bool sphereInView(const T_Vector& centre, float radius, uint32_t& crossed);
    struct VolumePlanes {
        bool known = false;
        uint32_t stamp = 0;
        double nearD = 0.0, farD = 0.0;
        T_Vector normal[6];
        double offset[6] = {};
        uint32_t flag[6] = {};
    };
    VolumePlanes volumePlanes_[kStackSize];
    uint32_t frameStamps_[kStackSize] = {};

    // A polygon's fill waiting in the queue: which raster call, its arguments and its vertices'
    // place in fillVertices. A null material stands for a flat one of the given flags and colour.
    struct QueuedFill {
        uint32_t flags;
        const ibMaterial* material;
        uint32_t materialFlags;
        int32_t materialColour;
        int32_t light;
        int32_t param;  // fog level or texture level
        uint8_t kind;
        bool covers;  // the tests that drop polygons filling nothing were made before it was queued
        uint16_t count;
        uint16_t first;
        int32_t fogLevel() const;     // the fill's fog level, or the rasterizer's "keep the last"
        int32_t textureLevel() const;
    };
    enum : uint8_t { kFillPlain, kFillFog, kFillLevel };
    static constexpr int kFillBatch = 64;
    static constexpr int kFillVertices = 512;
    QueuedFill fillQueue[kFillBatch];
    RasterVertex fillVertices[kFillVertices];
    int fillCount = 0, fillVertexCount = 0, fillBatchDepth = 0;
    // Where the next polygon's screen vertices go: its slots in the fill queue inside a batch (a
    // full queue handed over first), else out. Nothing may be queued between this and fillPolygon.
    RasterVertex* fillSlots(int count);
    // Fills the count vertices placed at fillSlots now, or queues them inside a batch; a material
    // that does not last (a flat one made for the polygon) is queued by its flags and colour.
    // covers: the caller has already made the rasterizer's tests that drop polygons filling nothing.
    void fillPolygon(uint8_t kind, uint32_t flags, const ibMaterial* material, bool lasting, int light,
                     int32_t param, int count, bool covers = false);
    // Fills the count vertices at `out` now (outside a batch).
    void fillNow(uint8_t kind, uint32_t flags, const ibMaterial* material, int light, int32_t param, int count);
    void rasterize(const QueuedFill& fill, const RasterVertex* vertices, const ibMaterial* material);

    // A loaded face: without clipping when none is needed, else as outputPolygon.
    void outputFace(uint32_t attributes, const ibMaterial* material, int flatLevel);
    void outputTexturedPolygon(uint32_t attributes, const ibMaterial* material, int flatLevel, float levelValue);
    void outputPlainPolygon(uint32_t attributes, const ibMaterial* material, int flatLevel);
    // The work vertices idx[0 .. count), clipped or needing no clipping, to the rasterizer. `lasting`: the material
    // outlives a batch of queued fills (a module's table entry), so the queue may keep a pointer
    // to it; a material made for one polygon is queued by value.
    // `bounds` are those of the vertices given.
    void outputTexturedVertices(uint32_t attributes, const ibMaterial* material, int flatLevel, float levelValue,
                                int count, const uint32_t* idx, const WorkBounds& bounds);
    void outputPlainVertices(uint32_t attributes, const ibMaterial* material, int flatLevel, int count,
                             const uint32_t* idx, bool lasting, const WorkBounds& bounds);
    WorkBounds workBounds(int count, const uint32_t* idx, bool textured) const;
    int clipForOutput(uint32_t attributes, int& selector);
    // Projects a work vertex; returns its x / y.
    double projectVertex(int index, RasterVertex& r) const;
    // Projects the work vertices idx[0 .. count) to r[0 .. count); each(i, x / y) then completes
    // vertex i while its quotient is at hand.
    template <class Each>
    void projectVertices(const uint32_t* idx, int count, RasterVertex* r, Each each) const;
    void placeVertex(double px, double pz, double rq, RasterVertex& r) const;
    int flatShading(const vrFace& face, uint32_t& attributes) const;
    bool loadFace(const vrFace& face, uint32_t attributes, bool ownUV);
    // The quick paths' steps: the face drawn (or dropped), left to the general path, or left to
    // it to clip with its corners already loaded into the work area.
    enum { kQuickDraw, kQuickDrop, kQuickGeneral, kQuickClip };
    // Draws a face of three or four corners that needs no clipping and no per-vertex light (and,
    // textured, no flat level) in one pass, as the general path draws it (kQuickDrop, dropped or
    // drawn); kQuickGeneral, with nothing done, for any other, which the general path then draws;
    // kQuickClip for one that needs clipping, loaded as loadFace would load it.
    int drawQuickTexturedFace(const vrFace& face, const ibMaterial& m, uint32_t attributes, int flatLevel,
                              bool ownUV);
    int drawQuickPlainFace(const vrFace& face, const ibMaterial& m, uint32_t attributes, int flatLevel);
    // The quick paths' first step: the face's corners carried and tested against the view volume.
    // Also drops a face behind the eye or beyond the fog, and adds the fog attribute.
    int quickCorners(const vrFace& face, bool ownUV, bool textured, uint32_t& attributes, QuickCorners& corners);
    // A face's carried corners into the work area as loadFace would put them, with their outcodes
    // (quickCorners' packing); textured: with their texture coordinates.
    void loadQuickWork(const QuickCorners& corners, bool textured, uint32_t outside);
    // kRasterConstantDepth for a face whose plane is near enough upright on the screen.
    uint32_t constantDepthAttribute(const vrFace& face) const;
    const ibMaterial* faceMaterial(const vrFace& face) const;
    void wireOutput(int count, uint32_t colour, bool closed);
};

// A fill batch of a context for its own lifetime (around a face loop).
class vrFillBatch {
public:
    explicit vrFillBatch(vrRenderContext& context) : context_(context) { context_.beginFillBatch(); }
    ~vrFillBatch() { context_.endFillBatch(); }
    vrFillBatch(const vrFillBatch&) = delete;
    vrFillBatch& operator=(const vrFillBatch&) = delete;

private:
    vrRenderContext& context_;
};

// Transposed inverse of a camera matrix: the inverse's 3x3 part transposed, its translation kept.
T_Matrix transposed_inverse(const T_Matrix& m);

// Kept inline: the face paths queue a fill for most faces they are given.
HAULWAY_ALWAYS_INLINE void vrRenderContext::fillPolygon(uint8_t kind, uint32_t flags, const ibMaterial* material,
                                                       bool lasting, int light, int32_t param, int count, bool covers)
{
    if (fillBatchDepth == 0) {
        fillNow(kind, flags, material, light, param, count);
        return;
    }
    // The vertices are already in place (fillSlots), which handed over a full queue.
    // Written field by field in its place: a record built aside and copied in whole is read back
    // in wide loads from its narrow stores, which the processor cannot forward (a stall per polygon).
    QueuedFill& f = fillQueue[fillCount++];
    f.flags = flags;
    f.material = lasting ? material : nullptr;
    f.materialFlags = lasting ? 0 : material->flags;
    f.materialColour = lasting ? 0 : material->colour;
    f.light = light;
    f.param = param;
    f.kind = kind;
    f.covers = covers;
    f.count = static_cast<uint16_t>(count);
    f.first = static_cast<uint16_t>(fillVertexCount);
    fillVertexCount += count;
}

// The standard triangle scenes and the meshes, palette and textures they are drawn with: shared by
// the rasterizer's benchmark and its picture test, so that both draw exactly the same frames.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/image.h"
#include "display/material.h"
#include "display/palette.h"
#include "display/pixel_format.h"
#include "display/raster.h"
#include "display/render_context.h"
#include "display/surface.h"

namespace soup {

// A palette of a colour cube with greys, with intensity and fog tables in the page's form.
inline void make_palette(ibPalette& pal, int bytesPerPixel, uint8_t fogR = 150, uint8_t fogG = 180, uint8_t fogB = 230)
{
    int i = 0;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 7; ++g)
            for (int b = 0; b < 6; ++b, ++i) {
                pal.colours[i][0] = static_cast<uint8_t>(r * 51);
                pal.colours[i][1] = static_cast<uint8_t>(g * 42);
                pal.colours[i][2] = static_cast<uint8_t>(b * 51);
            }
    for (; i < 255; ++i)
        pal.colours[i][0] = pal.colours[i][1] = pal.colours[i][2] = static_cast<uint8_t>((i - 252) * 85);
    pal.colours[255][0] = fogR;
    pal.colours[255][1] = fogG;
    pal.colours[255][2] = fogB;
    display_device().current16Layout = kFormat565;
    set_raster_565(1);
    pal.tableFormat = bytesPerPixel;
    pal.build_intensity_tables(32);
    pal.build_fog_tables(32, 255);
    pal.build_opacity_tables(4, 8);
}

// A square texture of 2^shift texels: a brick-like pattern in palette colours or packed pixels.
inline std::unique_ptr<ibImage> make_texture(const ibPalette& pal, int bytesPerPixel, int shift)
{
    const int n = 1 << shift;
    auto img = std::make_unique<ibImage>(n, n, bytesPerPixel);
    img->flags |= kImageLoaded;
    img->maxLevel = shift;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const bool mortar = (y % 8) == 0 || ((x + ((y / 8) & 1) * 8) % 16) == 0;
            const int index = mortar ? 200 : 1 + ((x * 7 + y * 3) % 200);
            const uint32_t p = pal.pixel_value(index);
            std::memcpy(img->pixels + (static_cast<size_t>(y) * n + x) * bytesPerPixel, &p,
                        static_cast<size_t>(bytesPerPixel));
        }
    return img;
}

// One segment: a vertex array (16-bit face indexes) and its faces.
struct Segment {
    std::vector<vrVert> vertices;
    std::vector<vrFace> faces;

    void add_face(uint16_t a, uint16_t b, uint16_t c, int16_t material, float brightness)
    {
        vrFace f;
        f.vertexCount = 3;
        f.indices = {a, b, c};
        f.material = material;
        f.brightness = brightness;
        f.tag = 1;  // above the level threshold: textured at every distance
        triangle_normal(f.plane, vertices[a].position, vertices[b].position, vertices[c].position);
        faces.push_back(std::move(f));
    }
};

// A drawable mesh: segments, one material table and the textures the materials use.
struct Mesh {
    std::vector<Segment> segments;
    std::vector<std::unique_ptr<ibImage>> textures;
    std::unique_ptr<ibMaterial[]> materials;
    int materialCount = 0;

    size_t faceCount() const
    {
        size_t n = 0;
        for (const auto& s : segments)
            n += s.faces.size();
        return n;
    }
};

struct Frame {
    ibSurface surface;
    ibPalette pal;
    vrRenderContext ctx;
    Frame(int w, int h, int bpp) : surface(w, h, bpp, kSurfaceDepth), ctx(&surface)
    {
        make_palette(pal, bpp);
        surface.set_palette(&pal);
    }
    ~Frame() { surface.set_palette(nullptr); }
};

// A fingerprint of the frame's visible pixels (FNV-1a), shown beside the figures: a change meant
// to leave the pictures alone must leave it alone too.
inline std::string frame_fingerprint(const ibSurface& s)
{
    uint32_t h = 2166136261u;
    const size_t row = static_cast<size_t>(s.width) * static_cast<size_t>(s.bytesPerPixel);
    for (int y = 0; y < s.height; ++y) {
        const uint8_t* p = s.page() + static_cast<ptrdiff_t>(y) * s.pitch;
        for (size_t i = 0; i < row; ++i)
            h = (h ^ p[i]) * 16777619u;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%08x", h);
    return text;
}

struct Soup {
    uint32_t width = 0, height = 0;
    float fov = 60, nearDist = 1, farDist = 1000;
    float view[16] = {};
    float fogStart = 0, fogEnd = 0, fogRgb[3] = {};
    struct Texture {
        uint32_t w, h;
        std::vector<uint8_t> rgba;
    };
    std::vector<Texture> textures;
    struct Tri {
        int32_t tex;
        float rgb[3];
        float p[3][5];
    };
    std::vector<Tri> tris;
};

inline bool read_soup(const std::string& path, Soup& s)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    char magic[8];
    in.read(magic, 8);
    if (!in || std::memcmp(magic, "TSOUP1\0\0", 8) != 0)
        return false;
    auto u32 = [&] { uint32_t v = 0; in.read(reinterpret_cast<char*>(&v), 4); return v; };
    auto f32 = [&] { float v = 0; in.read(reinterpret_cast<char*>(&v), 4); return v; };
    s.width = u32();
    s.height = u32();
    const uint32_t ntex = u32(), ntri = u32();
    s.fov = f32();
    s.nearDist = f32();
    s.farDist = f32();
    for (float& v : s.view) v = f32();
    s.fogStart = f32();
    s.fogEnd = f32();
    for (float& v : s.fogRgb) v = f32();
    if (!in || ntex > 4096 || ntri > 10000000 || s.width == 0 || s.height == 0 || s.width > 4096 || s.height > 4096)
        return false;
    for (uint32_t i = 0; i < ntex; ++i) {
        Soup::Texture t;
        t.w = u32();
        t.h = u32();
        if (!in || t.w == 0 || t.h == 0 || t.w > 4096 || t.h > 4096)
            return false;
        t.rgba.resize(static_cast<size_t>(t.w) * t.h * 4);
        in.read(reinterpret_cast<char*>(t.rgba.data()), static_cast<std::streamsize>(t.rgba.size()));
        s.textures.push_back(std::move(t));
    }
    s.tris.resize(ntri);
    for (auto& t : s.tris) {
        t.tex = static_cast<int32_t>(u32());
        for (float& c : t.rgb) c = f32();
        for (auto& v : t.p)
            for (float& c : v) c = f32();
        if (t.tex >= static_cast<int32_t>(ntex))
            return false;
    }
    return static_cast<bool>(in);
}

struct SoupScene {
    Soup soup;
    Mesh mesh;
    T_Matrix view, projection;
    bool ok = false;
};

// Converts a scene for a page of the given pixel size: textures resampled to square powers of two
// and mapped to the palette or packed; triangles turned to face the eye; colours as face brightness.
inline void build_scene(SoupScene& sc, const ibPalette& pal, int bpp, int w, int h)
{
    const Soup& s = sc.soup;
    Mesh& m = sc.mesh;
    const int ntex = static_cast<int>(s.textures.size());
    for (const auto& t : s.textures) {
        int shift = 1;
        while ((1u << shift) < std::max(t.w, t.h) && shift < 8)
            ++shift;
        const int n = 1 << shift;
        auto img = std::make_unique<ibImage>(n, n, bpp);
        img->flags |= kImageLoaded;
        img->maxLevel = shift;
        std::map<uint32_t, uint8_t> nearest;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const uint8_t* c = &t.rgba[(static_cast<size_t>(y) * t.h / n * t.w + static_cast<size_t>(x) * t.w / n) * 4];
                uint32_t p;
                if (bpp == 1) {
                    const uint32_t key = c[0] << 16 | c[1] << 8 | c[2];
                    auto it = nearest.find(key);
                    if (it == nearest.end())
                        it = nearest.emplace(key, pal.nearest_colour(c[0], c[1], c[2])).first;
                    p = it->second;
                } else {
                    p = pack_rgb16(c[0], c[1], c[2]);
                }
                std::memcpy(img->pixels + (static_cast<size_t>(y) * n + x) * bpp, &p, static_cast<size_t>(bpp));
            }
        m.textures.push_back(std::move(img));
    }
    // Materials: one per texture, then one per distinct flat colour.
    std::map<int, int> flatMaterial;
    std::vector<int> flatColours;
    for (const auto& t : s.tris)
        if (t.tex < 0) {
            const int idx = pal.nearest_colour(static_cast<uint8_t>(t.rgb[0] * 255), static_cast<uint8_t>(t.rgb[1] * 255),
                                               static_cast<uint8_t>(t.rgb[2] * 255));
            if (flatMaterial.emplace(idx, ntex + static_cast<int>(flatColours.size())).second)
                flatColours.push_back(idx);
        }
    m.materialCount = ntex + static_cast<int>(flatColours.size());
    m.materials.reset(new ibMaterial[static_cast<size_t>(m.materialCount)]);
    for (int i = 0; i < ntex; ++i) {
        m.materials[i].flags = kMatTextured;
        m.materials[i].texture = m.textures[i].get();
    }
    for (size_t i = 0; i < flatColours.size(); ++i)
        m.materials[ntex + i].colour = flatColours[i];

    // Eye space (x right, y up, looking down -z) to camera space (x right, y ahead, z up).
    T_Matrix v({s.view[0], s.view[1], s.view[2]}, {s.view[4], s.view[5], s.view[6]}, {s.view[8], s.view[9], s.view[10]},
               {s.view[12], s.view[13], s.view[14]});
    const T_Matrix axes({1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0, 0});
    sc.view = v * axes;
    T_Matrix inv;
    inv.set_inverse(sc.view);
    const T_Vector eye = inv.row[3];
    const float t = std::tan(s.fov * 0.5f * 3.14159265f / 180.0f);
    T_Matrix::scaling(sc.projection, T_Vector(1.0f / (t * w / h), 1.0f, 1.0f / t));

    for (const auto& tri : s.tris) {
        // Face indexes are 16-bit: a new segment every 20000 triangles.
        if (m.segments.empty() || m.segments.back().vertices.size() + 3 > 60000)
            m.segments.emplace_back();
        Segment& seg = m.segments.back();
        const auto base = static_cast<uint16_t>(seg.vertices.size());
        for (const auto& p : tri.p) {
            vrVert vert;
            vert.position = {p[0], p[1], p[2]};
            vert.u = p[3];
            vert.v = p[4];
            seg.vertices.push_back(vert);
        }
        T_Plane plane;
        triangle_normal(plane, seg.vertices[base].position, seg.vertices[base + 1].position,
                        seg.vertices[base + 2].position);
        const bool facing = plane.distance(eye) >= 0.0;
        const int16_t mat = static_cast<int16_t>(tri.tex >= 0 ? tri.tex : flatMaterial[pal.nearest_colour(
                                                     static_cast<uint8_t>(tri.rgb[0] * 255),
                                                     static_cast<uint8_t>(tri.rgb[1] * 255),
                                                     static_cast<uint8_t>(tri.rgb[2] * 255))]);
        const float brightness = tri.tex >= 0 ? std::max({tri.rgb[0], tri.rgb[1], tri.rgb[2]}) : 1.0f;
        if (facing)
            seg.add_face(base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2), mat, brightness);
        else
            seg.add_face(base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 1), mat, brightness);
    }
    sc.ok = true;
}

// One frame of a mesh: cleared, fogged and drawn from the camera, every polygon clipped against
// the whole view volume.
inline void draw_mesh(Frame& f, Mesh& mesh, const T_Matrix& view, const T_Matrix& projection, double fogStart,
                      double fogEnd, int clearColour)
{
    vrRenderContext& ctx = f.ctx;
    ctx.beginFrame(clearColour);
    ctx.setFog(fogStart, fogEnd, 255);
    ctx.setCamera(view, projection);
    ctx.enterNode(T_Vector(0, 0, 0), 0.0f);
    for (Segment& seg : mesh.segments) {
        ctx.setVertexArray(seg.vertices.data(), static_cast<int>(seg.vertices.size()), 0);
        vrFillBatch fills(ctx);  // as a scene segment draws its faces
        for (auto it = seg.faces.rbegin(); it != seg.faces.rend(); ++it)
            ctx.drawFace(*it);
    }
}

// A standard scene made ready to draw onto a frame of its own (the file's size when w is 0).
struct SoupFrame {
    SoupScene scene;
    std::unique_ptr<Frame> frame;
    double fogStart = 1e9, fogEnd = 1e9;
    uint32_t options = 0;  // the render options it is drawn with

    bool load(const std::string& path, int w, int h, int bpp)
    {
        if (!read_soup(path, scene.soup))
            return false;
        if (w == 0) {
            w = static_cast<int>(scene.soup.width);
            h = static_cast<int>(scene.soup.height);
        }
        frame = std::make_unique<Frame>(w, h, bpp);
        ibPalette& pal = frame->pal;
        for (int k = 0; k < 3; ++k)
            pal.colours[255][k] = static_cast<uint8_t>(scene.soup.fogRgb[k] * 255);
        pal.build_fog_tables(32, 255);
        build_scene(scene, pal, bpp, w, h);
        const bool fog = scene.soup.fogEnd > scene.soup.fogStart;
        options = kRenderDepth | kRenderIntensity | (fog ? kRenderFog : 0u);
        if (fog) {
            fogStart = scene.soup.fogStart;
            fogEnd = scene.soup.fogEnd;
        }
        Mesh& m = scene.mesh;
        vrRenderContext& ctx = frame->ctx;
        ctx.setModuleTables(m.materials.get(), m.materialCount, nullptr, 0, nullptr);
        ctx.nearDist = scene.soup.nearDist;
        ctx.farDist = scene.soup.farDist;
        return true;
    }
    void draw()
    {
        renderOptions = options;
        draw_mesh(*frame, scene.mesh, scene.view, scene.projection, fogStart, fogEnd, 255);
    }
};

}  // namespace soup

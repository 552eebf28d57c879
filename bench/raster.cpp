// Software rasterizer speed: fills by mode and size, full frames of textured meshes, and the standard
// triangle scenes drawn through the render context.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "display/device.h"
#include "tests/display/raster_vertex.h"
#include "tests/display/soup_scene.h"

namespace {

using namespace soup;

// kTextured: no fog and no depth buffer, as the race draws its scene (sorted, far to near).
enum FillMode { kFlat, kShaded, kTexturedFogged, kTextured };

// One triangle of the given size drawn over and over at spread positions of a 640x480 page.
void BM_Fill(benchmark::State& state)
{
    const auto mode = static_cast<FillMode>(state.range(0));
    const int size = static_cast<int>(state.range(1));
    const int bpp = static_cast<int>(state.range(2));
    ibSurface surface(640, 480, bpp, kSurfaceDepth);
    ibPalette pal;
    make_palette(pal, bpp);
    surface.set_palette(&pal);
    auto tex = make_texture(pal, bpp, 6);
    ibMaterial mat;
    mat.colour = 100;
    mat.texture = tex.get();
    set_fog_range(2.0f, 40.0f, 255);
    // The depth test is left out for kTextured alone; the surface still has its depth buffer,
    // since one surface setup serves every mode.
    renderOptions = mode == kTextured ? kRenderFog : kRenderDepth | kRenderFog;
    // kFlat matches none of the cases below and draws with flags 0.
    uint32_t flags = 0;
    if (mode == kShaded)
        flags = kRasterShaded;
    if (mode == kTexturedFogged)
        flags = kRasterTextured | kRasterFog;
    if (mode == kTextured)
        flags = kRasterTextured;

    // Size 16 gives 37 columns and 27 rows, size 256 gives 2 and 1. The lower bound of 1 keeps the
    // remainders below from dividing by zero when a size exceeds 600 or 440.
    const int cols = std::max(1, 600 / size), rows = std::max(1, 440 / size);
    int64_t triangles = 0;
    // The pixel counter keeps running across benchmarks, so only the difference from this reading
    // belongs to this run.
    const uint64_t before = raster_stats().pixels;
    int k = 0;
    for (auto _ : state) {
        // Columns advance first, then rows, in steps of nine tenths of the size, so neighbouring
        // cells overlap. With size 16, k = 37 gives column 0, row 1: x = 10, y = 24.4. After 37 *
        // 27 = 999 triangles the positions repeat, and the loop clears nothing in between.
        const double x = 10 + (k % cols) * size * 0.9, y = 10 + ((k / cols) % rows) * size * 0.9;
        ++k;
        // Down the left edge, along the bottom, back up the long edge: the filling winding.
        RasterVertex tri[3] = {vtx(x, y, 3.0, 0, 0, 1.5), vtx(x, y + size, 6.0, 0, size / 4.0, 12.5),
                               vtx(x + size, y + size, 30.0, size / 4.0, size / 4.0, 25.5)};
        if (mode == kTexturedFogged)
            raster_polygon_fog(flags, &surface, 3, tri, &mat, 0, tri[0].q);
        else
            raster_polygon(flags, &surface, 3, tri, &mat, 0);
        ++triangles;
    }
    state.SetItemsProcessed(triangles);
    // kIsRate divides the count by the measured time, so px reads as pixels filled per second.
    state.counters["px"] = benchmark::Counter(static_cast<double>(raster_stats().pixels - before),
                                              benchmark::Counter::kIsRate);
    // Locals are destroyed in reverse order, pal before surface, so the palette is detached while
    // it still exists.
    surface.set_palette(nullptr);
}
BENCHMARK(BM_Fill)
    ->ArgNames({"mode", "size", "bpp"})
    ->ArgsProduct({{kFlat, kShaded, kTexturedFogged, kTextured}, {16, 256}, {1, 2}});

// Draws the mesh once per iteration.
void draw_frames(benchmark::State& state, Frame& f, Mesh& mesh, const T_Matrix& view, const T_Matrix& projection,
                 double nearDist, double farDist, double fogStart, double fogEnd, int clearColour)
{
    // The context gets a bare pointer to the mesh's materials, so the mesh must stay alive and
    // keep that table until the last draw.
    f.ctx.setModuleTables(mesh.materials.get(), mesh.materialCount, nullptr, 0, nullptr);
    f.ctx.nearDist = nearDist;
    f.ctx.farDist = farDist;
    for (auto _ : state)
        draw_mesh(f, mesh, view, projection, fogStart, fogEnd, clearColour);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * mesh.faceCount()));
}

// A textured ground grid with rows of boxes, a few thousand triangles, seen from a driver's height.
void BM_Frame(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int bpp = static_cast<int>(state.range(2));
    Frame f(w, h, bpp);
    Mesh mesh;
    mesh.textures.push_back(make_texture(f.pal, bpp, 6));
    mesh.materials.reset(new ibMaterial[1]);
    mesh.materialCount = 1;
    mesh.materials[0].flags = kMatTextured;
    // The material only points at the texture; mesh.textures owns it and must keep it for as long
    // as the material is drawn.
    mesh.materials[0].texture = mesh.textures[0].get();
    const int n = 40;  // 40 x 40 cells, 3200 triangles, 2 m each
    Segment& seg = mesh.segments.emplace_back();
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            vrVert v;
            // x runs from -40 to 40 and y from 0 to 80, all at height 0.
            v.position = {(i - n / 2) * 2.0f, j * 2.0f, 0.0f};
            v.u = i * 0.5f;
            v.v = j * 0.5f;
            seg.vertices.push_back(v);
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Vertices lie in rows of n + 1 = 41, so cell i = 0, j = 1 has a = 41, b = 42, c = 82,
            // d = 83, and its two triangles share the diagonal a-d. The 1681 vertices fit 16-bit
            // indices; an n above 255 would not.
            const auto a = static_cast<uint16_t>(j * (n + 1) + i);
            const auto b = static_cast<uint16_t>(a + 1), c = static_cast<uint16_t>(a + n + 1),
                       d = static_cast<uint16_t>(a + n + 2);
            seg.add_face(a, b, d, 0, 1.0f);
            seg.add_face(a, d, c, 0, 1.0f);
        }
    // The eye 1.5 above the ground at the grid's near edge, looking along +y.
    T_Matrix view;
    // The near edge lands 1.0 ahead of the eye, beyond the near distance of 0.5 passed below.
    T_Matrix::translation(view, T_Vector(0, 1.0f, -1.5f));
    T_Matrix projection;
    const float t = std::tan(30.0f * 3.14159265f / 180.0f);
    // t * w / h is evaluated from the left in floating point; with w / h taken first, integer
    // division would turn 640 / 480 into 1. At that size the scales are about 1.30 across and 1.73
    // up, and depth along y stays unscaled.
    T_Matrix::scaling(projection, T_Vector(1.0f / (t * w / h), 1.0f, 1.0f / t));
    renderOptions = kRenderDepth | kRenderFog | kRenderIntensity;
    draw_frames(state, f, mesh, view, projection, 0.5, 500.0, 40.0, 80.0, 255);
    state.counters["tris"] = static_cast<double>(mesh.faceCount());
    // Taken after the timed loop, from the last frame drawn. Each iteration draws with the same
    // inputs.
    state.SetLabel("frame " + frame_fingerprint(f.surface));
}
BENCHMARK(BM_Frame)->ArgNames({"w", "h", "bpp"})->Args({640, 480, 1})->Args({800, 600, 1})->Args({640, 480, 2})->Args({800, 600, 2})->Unit(benchmark::kMillisecond);

// --- the standard triangle scenes ---

void BM_Soup(benchmark::State& state, const char* name, int sizeMode, int bpp)
{
    const std::string path = std::string(HAULWAY_SHARED_DIR) + "/bench/" + name;
    SoupFrame sf;
    if (!sf.load(path, sizeMode == 0 ? 0 : 800, 600, bpp)) {
        state.SkipWithError((path + " not found or unreadable: scene skipped").c_str());
        // Once the run is skipped this loop makes no iterations, and a scene that fails to load
        // does not stop the other benchmarks.
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state)
        sf.draw();
    const Mesh& mesh = sf.scene.mesh;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * mesh.faceCount()));
    state.counters["tris"] = static_cast<double>(mesh.faceCount());
    const ibSurface& s = sf.frame->surface;
    // The size comes from the surface itself, because sizeMode 0 passes a width of 0 to load
    // instead of a real one.
    state.SetLabel(std::to_string(s.width) + "x" + std::to_string(s.height) + (bpp == 1 ? " 8-bit" : " 16-bit") +
                   ", frame " + frame_fingerprint(s));
}
// The last two arguments are sizeMode and bytes per pixel, so "0, 1" is the file variant in 8 bits
// and "1, 2" the 800-wide one in 16.
BENCHMARK_CAPTURE(BM_Soup, grid_file_8, "grid.soup", 0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Soup, grid_800_8, "grid.soup", 1, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Soup, grid_file_16, "grid.soup", 0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Soup, grid_800_16, "grid.soup", 1, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Soup, town_file_8, "town.soup", 0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Soup, town_800_8, "town.soup", 1, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Soup, town_file_16, "town.soup", 0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Soup, town_800_16, "town.soup", 1, 2)->Unit(benchmark::kMillisecond);

}  // namespace

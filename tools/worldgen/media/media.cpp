// The world's media: movies, the music disc and the FLIC animations, drawn and played by the
// generator itself.
#include "tools/worldgen/media/media.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tools/worldgen/media/disc_image.h"
#include "tools/worldgen/media/flic_file.h"
#include "tools/worldgen/formats/geometry.h"
#include "tools/worldgen/media/movie_file.h"
#include "tools/worldgen/formats/random.h"
#include "tools/worldgen/textures/texture_painters.h"
#include "tools/worldgen/textures/textures.h"

namespace worldgen {

namespace {

constexpr int kSceneWidth = 320, kSceneHeight = 200;

// A truck seen from the side, drawn straight in palette indices: an orange box, a blue cab,
// black wheels.
void draw_truck(FlicFrame& f, int width, int height, int x0, int y0) {
    // Ranges are half open and clipped to the picture, so the truck may lie partly or wholly
    // outside it. Later boxes paint over earlier ones, which puts the window on the cab and the
    // wheels over the lower edges.
    auto box = [&](int ax, int ay, int bx, int by, uint8_t colour) {
        for (int y = std::max(ay, 0); y < std::min(by, height); ++y)
            for (int x = std::max(ax, 0); x < std::min(bx, width); ++x) f[static_cast<size_t>(y) * width + x] = colour;
    };
    box(x0, y0, x0 + 56, y0 + 22, pal::kOrange);
    box(x0 + 58, y0 + 6, x0 + 76, y0 + 22, pal::kTruckBlue + 10);
    box(x0 + 64, y0 + 9, x0 + 74, y0 + 15, pal::kGlass);
    for (int wx : {x0 + 8, x0 + 40, x0 + 66}) box(wx, y0 + 20, wx + 9, y0 + 28, pal::kBlack);
}

FlicFrame scene_indices(uint64_t seed, int variant, const std::string& caption, const Palette& palette) {
    Picture p = paint_road_scene(seed, variant);
    if (!caption.empty()) painters::letters(p, caption, 3, 8, painters::rgb(250, 210, 60), true);
    return p.indices(palette);
}

// A movie: the road view letterboxed into 320 x 240, a truck driving across, an engine note
// that rises as it goes.
Movie movie(uint64_t seed, int variant, const std::string& caption, const Palette& palette) {
    Movie m;
    const FlicFrame scene = scene_indices(seed, variant, caption, palette);
    // With Movie's defaults the bars above and below are 20 rows each, and two seconds make 20
    // frames.
    const int top = (m.height - kSceneHeight) / 2, count = 2 * m.frames_per_second;
    for (int f = 0; f < count; ++f) {
        FlicFrame frame(static_cast<size_t>(m.width) * m.height, pal::kBlack);
        // One block copy is enough only because the scene is as wide as the movie; with different
        // widths the rows would shear.
        std::copy(scene.begin(), scene.end(), frame.begin() + static_cast<std::ptrdiff_t>(top) * m.width);
        // Multiplying before dividing keeps the steps even: x goes from -80, where the 76-pixel
        // truck is still out of view, to 300 in steps of 20.
        draw_truck(frame, m.width, m.height, -80 + f * (m.width + 80) / count, top + 150);
        m.frames.push_back(std::move(frame));
    }
    Random noise(seed ^ static_cast<uint64_t>(variant + 77));
    // Gives 44100 samples, the same as movie_file's 2205 per frame over 20 frames, so no sound is
    // cut off or filled up.
    const size_t samples = static_cast<size_t>(count / m.frames_per_second * m.sample_rate);
    double phase = 0;
    for (size_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(samples);
        // The phase is summed step by step because the pitch climbs from 45 to 95 Hz; each sample
        // continues from the last without a jump in the wave.
        phase += 2 * kPi * (45.0 + 50.0 * t) / m.sample_rate;
        const double v = 0.5 * std::sin(phase) + 0.25 * std::sin(2 * phase) + 0.12 * std::sin(3 * phase) +
                         0.05 * noise.range(-1, 1);
        // Fades over the first and last twentieth, a tenth of a second each, so the sound starts
        // and ends without a click.
        const double fade = std::min({1.0, t * 20, (1 - t) * 20});
        m.sound.push_back(static_cast<int16_t>(std::lround(v * fade * 12000)));
    }
    return m;
}

}  // namespace

std::vector<FlicFrame> animation_frames(uint64_t seed, const Palette& palette) {
    const FlicFrame scene = scene_indices(seed, 1, "", palette);
    std::vector<FlicFrame> frames;
    auto truck_at = [&](int x) {
        // Each frame starts from a fresh copy of the scene, so the truck leaves no trail.
        FlicFrame f = scene;
        draw_truck(f, kSceneWidth, kSceneHeight, x, 150);
        frames.push_back(std::move(f));
    };
    for (int x : {20, 50, 80}) truck_at(x);
    frames.push_back(frames.back());  // held: an empty frame
    frames.emplace_back(static_cast<size_t>(kSceneWidth) * kSceneHeight, pal::kBlack);
    for (int x : {110, 140, 170, 200}) truck_at(x);
    return frames;
}

std::vector<int16_t> music_track(uint64_t seed, int track) {
    // Four bars of a chord progression at 120 beats a minute, an arpeggio over a bass line, each
    // track in its own key and with its own pattern.
    Random r(seed + static_cast<uint64_t>(track) * 7919);
    const int root = 40 + r.between(0, 11);  // semitones above A 27.5 Hz
    // Semitones from the root: the chords on the tonic, the fourth, the fifth and the relative
    // minor. The first entry of a chord is also its bass note.
    static constexpr std::array<std::array<int, 4>, 4> kChords = {{{0, 4, 7, 12}, {5, 9, 12, 17}, {7, 11, 14, 19}, {-3, 0, 4, 9}}};
    // The progression starts on the tonic and ends its fourth bar on the fifth, which leads back
    // to the start.
    const int order[4] = {0, r.between(1, 3), r.between(1, 3), 2};
    const int pattern = r.between(0, 2);
    auto hz = [](double semitones) { return 27.5 * std::pow(2.0, semitones / 12.0); };
    const size_t frames = static_cast<size_t>(kMusicSeconds) * kDiscSampleRate;
    const size_t beat = kDiscSampleRate / 2, step = beat / 2;
    std::vector<int16_t> out;
    out.reserve(frames * 2);
    double lead = 0, bass = 0;
    for (size_t i = 0; i < frames; ++i) {
        // A bar lasts two seconds, so the ten seconds hold five bars and the last one wraps round
        // to the first chord. `note` counts eighth notes of 11025 sample frames.
        const size_t bar = (i / (4 * beat)) % 4, note = i / step;
        const auto& chord = kChords[static_cast<size_t>(order[bar])];
        // Pattern 0 climbs through the chord (0 1 2 3), pattern 1 descends (3 2 1 0) and pattern 2
        // goes 0 3 2 1.
        const size_t pick = pattern == 0 ? note % 4 : pattern == 1 ? 3 - note % 4 : (note * 3) % 4;
        // Summed phases let the pitch change between notes without a break in the wave. With root
        // 40 and chord note 0 the lead is at about 554 Hz and the bass two octaves below, at about
        // 139 Hz.
        lead += 2 * kPi * hz(root + 12 + chord[pick]) / kDiscSampleRate;
        bass += 2 * kPi * hz(root - 12 + chord[0]) / kDiscSampleRate;
        const double in_step = static_cast<double>(i % step) / static_cast<double>(step);
        const double lead_env = std::exp(-4.0 * in_step), bass_env = 0.6 + 0.4 * std::exp(-3.0 * static_cast<double>(i % beat) / beat);
        const double l = 0.35 * lead_env * (std::sin(lead) + 0.3 * std::sin(2 * lead));
        const double b = 0.35 * bass_env * std::sin(bass);
        const double fade = std::min({1.0, static_cast<double>(i) / 2000.0, static_cast<double>(frames - i) / 2000.0});
        // Left sample first: the bass is stronger on the left and the lead on the right. The
        // larger sum stays near 0.7, so the scaled value peaks around 18200 and fits 16 bits.
        out.push_back(static_cast<int16_t>(std::lround((0.7 * l + b) * fade * 26000)));
        out.push_back(static_cast<int16_t>(std::lround((l + 0.7 * b) * fade * 26000)));
    }
    return out;
}

void write_media(uint64_t seed, const Palette& palette,
                 const std::function<void(const std::string&, const std::vector<uint8_t>&)>& put) {
    static constexpr const char* kCaptions[] = {"HAULWAY", "CIRCUIT", "TRUCKS", "TRIAL"};
    // Captions and file names are matched by position. The variant alternates, so the first and
    // third movies share a scene and engine noise and differ in their caption.
    for (int i = 0; i < 4; ++i) put(files::kMovies[i], movie_file(movie(seed, i % 2, kCaptions[i], palette), palette));

    std::vector<std::vector<int16_t>> music;
    for (int t = 0; t < kMusicTracks; ++t) music.push_back(music_track(seed, t));
    const std::string label = "HAULWAY MUSIC\r\nTracks 2 to 7: the routes' music.\r\n";
    // The label text fills the data track, which makes the first piece of music track 2. The name
    // passed here must be the one the BIN is written under below.
    const DiscImage disc = disc_image(files::kMusicBin, std::vector<uint8_t>(label.begin(), label.end()), music);
    put(files::kMusicCue, std::vector<uint8_t>(disc.cue.begin(), disc.cue.end()));
    put(files::kMusicBin, disc.bin);

    const std::vector<FlicFrame> frames = animation_frames(seed, palette);
    // Both files come from the same frames and the same 100 ms; only the coding differs.
    put(files::kFli, flic_file(FlicKind::kFli, kSceneWidth, kSceneHeight, 100, palette, frames));
    put(files::kFlc, flic_file(FlicKind::kFlc, kSceneWidth, kSceneHeight, 100, palette, frames));
}

}  // namespace worldgen

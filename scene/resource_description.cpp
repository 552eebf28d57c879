// Reading a module's resource description: sections of resource files, sounds, effects and materials.
#include "scene/resource_description.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "display/device.h"
#include "engine/diagnostics.h"
#include "engine/stream.h"
#include "scene/formats/readers.h"
#include "scene/module.h"
#include "scene/names.h"

namespace {

constexpr size_t kLineSize = 120;

// Reads the lines of a description, text or packed, into one line buffer.
class LineSource {
public:
    LineSource(ByteReader& in, bool packed) : in_(in), packed_(packed) {}

    // Reads one line; `limit` is the text form's fgets size. Sets eof() when the end of the
    // file was met before the line's end.
    void read(size_t limit) {
        size_t n = 0;
        eof_ = false;
        if (packed_) {
            for (;;) {
                if (in_.at_end()) { eof_ = true; break; }
                const char c = char(in_.u8());
                if (c == 0) break;
                if (n < kLineSize - 1) line_[n++] = c;  // longer names are cut
            }
        } else {
            while (n + 1 < limit) {
                if (in_.at_end()) { eof_ = true; break; }
                const char c = char(in_.u8());
                line_[n++] = c;
                if (c == '\n') break;
            }
        }
        line_[n] = 0;
    }
    bool eof() const { return eof_; }
    char* line() { return line_; }
    bool at_end() const { return in_.at_end(); }

private:
    ByteReader& in_;
    bool packed_;
    bool eof_ = false;
    char line_[kLineSize] = {};
};

// The materials are drawn by a hardware device (as the scene's load options take it).
bool device_draws() {
    const DisplayDevice& d = display_device();
    return d.d3dTextures && d.hardwareOpen;
}

// A line-sized, always terminated copy: the line buffer is overwritten by the next line read.
void copy_text(char (&out)[kLineSize], const char* text) {
    std::strncpy(out, text ? text : "", kLineSize - 1);
    out[kLineSize - 1] = 0;
}

struct Item {
    char* name = nullptr;
    char* rest = nullptr;      // the line after the name token
    bool noload = false;       // the second token is "noload"
};

}  // namespace

std::string vrModule::loadResources(const char* directory, ByteReader& in, int form, const char* /*path*/) {
    set_data_prefix(std::strcmp(directory, ".\\") == 0 ? "" : directory);
    const bool packed = form >= 2;
    if (form == 3) flags |= MODULE_MAPPED;
    else flags &= ~MODULE_MAPPED;
    const uint8_t* mapped = (form == 3 && resources) ? resources->data() : nullptr;
    if (packed) set_current_data_file(resources.get());
    LineSource lines(in, packed);
    char problem[160] = {};

    // Reads the next item line with a token; false at the end of the file.
    auto next_item = [&](Item& item) {
        for (;;) {
            const bool ended = lines.at_end();
            lines.read(80);
            char* cursor = lines.line();
            if (char* token = next_token(&cursor)) {
                item.name = token;
                item.rest = cursor;
                // The rest stays whole for the sections that keep it; the second token is read from a copy.
                char copy[kLineSize];
                copy_text(copy, cursor);
                char* c2 = copy;
                const char* second = cursor ? next_token(&c2) : nullptr;
                item.noload = second && std::strcmp(second, "noload") == 0;
                return true;
            }
            if (ended || lines.eof()) return false;
        }
    };
    // Packed forms: the item's file data follow its line as a 32-bit length and the bytes. `data` ends
    // with them and stands at their start, so that positions stay those of the packed file; `in` moves
    // past them.
    auto file_data = [&](ByteReader& data, size_t& start, size_t& length) {
        const uint32_t l = in.u32();
        if (in.failed() || l > in.remaining()) return false;
        start = in.pos();
        length = l;
        data = ByteReader(in.data(), start + length);
        data.seek(start);
        in.seek(start + length);
        return true;
    };
    auto fail = [&](const char* text) {
        std::snprintf(problem, sizeof problem, "%s", text);
        return std::string(problem);
    };
    const char* const kTruncated = "unexpected end of file";

    for (;;) {
        lines.read(70);
        char* cursor = lines.line();
        char* keyword = next_token(&cursor);
        if (!keyword) {
            if (lines.eof() || lines.at_end()) break;
            continue;
        }
        if (lines.eof()) break;
        if (progressHook) progressHook();
        char* countText = next_token(&cursor);
        const long count = countText ? std::strtol(countText, nullptr, 10) : 0;
        // A count no file could hold is refused before any table is made for it.
        if (count < 0 || size_t(count) > in.size()) {
            std::snprintf(problem, sizeof problem, "illegal count %s", keyword);
            return problem;
        }
        const size_t n = size_t(count);
        char section[kLineSize];
        copy_text(section, keyword);

        if (n == 0 && (!std::strcmp(section, "COLORS") || !std::strcmp(section, "EFFECTS") ||
                       !std::strcmp(section, "SOUNDFILES") || !std::strcmp(section, "SOUNDS") ||
                       !std::strcmp(section, "MASKFILES") || !std::strcmp(section, "TEXTUREFILES") ||
                       !std::strcmp(section, "MATERIALS") || !std::strcmp(section, "PALETTEFILES") ||
                       !std::strcmp(section, "BACKFILES"))) {
            if (lines.at_end()) break;
            continue;
        }
        Item item;
        if (!std::strcmp(section, "COLORS")) {
            for (size_t i = 0; i < n; ++i) {
                if (!next_item(item)) return fail(kTruncated);
            }
        } else if (!std::strcmp(section, "EFFECTS")) {
            effectNames.assign(n, std::string());
            effectParameters.clear();
            effectParameters.resize(n);
            for (size_t i = 0; i < n; ++i) {
                if (!next_item(item)) return fail(kTruncated);
                effectNames[i] = item.name;
                if (item.rest) effectParameters[i] = std::make_unique<std::string>(item.rest);
            }
        } else if (!std::strcmp(section, "SOUNDFILES")) {
            samples.clear();
            samples.resize(n);
            for (size_t i = 0; i < n; ++i) {
                if (!next_item(item)) return fail(kTruncated);
                std::unique_ptr<SoundSample> sample;
                if (packed) {
                    ByteReader data;
                    size_t start, length;
                    if (!file_data(data, start, length)) return fail(item.name);
                    if (item.noload) {
                        sample = std::make_unique<SoundSample>();
                        wav_set_data_size(*sample, length);
                        sample->filePosition = int32_t(start);
                        sample->source = resources.get();
                    } else {
                        sample = wav_read(data, length);
                    }
                } else if (item.noload) {
                    sample = std::make_unique<SoundSample>();
                    if (!wav_load_size(*sample, item.name)) sample.reset();
                } else {
                    sample = wav_load(item.name);
                }
                if (sample) {
                    sample->name = item.name;
                    scene_register(item.name, sample.get());
                }
                // The module goes on without it, but a sound that is never heard should say why.
                if (!sample || sample->dataSize == 0) {
                    char text[kLineSize + 64];
                    std::snprintf(text, sizeof text, "The wave %s is missing or holds no sound; its sounds stay silent.",
                                  item.name);
                    warn_log_count(text, int64_t(i + 1));
                }
                samples[i] = std::move(sample);
            }
        } else if (!std::strcmp(section, "SOUNDS")) {
            sounds.clear();
            sounds.resize(n);
            for (size_t i = 0; i < n; ++i) {
                if (!next_item(item)) return fail(kTruncated);
                auto sound = std::make_unique<SoundVoice>();
                sound->name = item.name;
                char* c = item.rest;
                char* number = c ? next_token(&c) : nullptr;
                sound->number = sound->sample = (number ? std::atoi(number) : 0) - 1;
                scene_register(item.name, sound.get());
                sounds[i] = std::move(sound);
            }
        } else if (!std::strcmp(section, "MASKFILES")) {
            masks.clear();
            masks.resize(n);
            for (size_t i = 0; i < n; ++i) {
                if (!next_item(item)) return fail(kTruncated);
                std::unique_ptr<ibMask> mask;
                if (packed) {
                    ByteReader data;
                    size_t start, length;
                    if (!file_data(data, start, length)) return fail(item.name);
                    if (item.noload || form == 3) {
                        mask = std::make_unique<ibMask>(int32_t(start), resources.get(), int32_t(length));
                        if (!mask_read_header(*mask, data, length, form == 3 ? mapped : nullptr)) {
                            mask.reset();
                        } else if (form == 3 && !item.noload) {
                            // A mapped mask's rows are in place: one the description loads is
                            // present now, as a read one is, once they are found sound.
                            mask->load_deferred();
                        }
                    } else {
                        mask = mask_read(data, length);
                    }
                } else if (item.noload) {
                    mask = std::make_unique<ibMask>(item.name);
                    if (!mask_load_header(*mask, item.name)) mask.reset();
                } else {
                    mask = mask_load(item.name);
                }
                if (mask && item.noload) mask->flags |= kMaskNotOwned;  // paged in like a deferred picture
                if (mask) {
                    // A packed mask is found again by its position; a named one by its file.
                    mask->name = packed ? "" : item.name;
                    scene_register(item.name, mask.get());
                }
                masks[i] = std::move(mask);
            }
        } else if (!std::strcmp(section, "TEXTUREFILES") || !std::strcmp(section, "BACKFILES")) {
            const bool background = section[0] == 'B';
            auto& table = background ? backgrounds : textures;
            table.clear();
            table.resize(n);
            for (size_t i = 0; i < n; ++i) {
                if (!next_item(item)) return fail(kTruncated);
                std::unique_ptr<ibImage> image;
                if (packed) {
                    ByteReader data;
                    size_t start, length;
                    if (!file_data(data, start, length)) return fail(item.name);
                    const bool useMapped = !background && form == 3;
                    if (item.noload || useMapped) {
                        image = std::make_unique<ibImage>(item.name, resources.get(), int32_t(start));
                        if (!txr_read_header(*image, data, useMapped ? mapped : nullptr)) {
                            image.reset();
                        } else if (useMapped && !(image->flags & kImageMapped)) {
                            // Texels the screen cannot draw where they lie are read as the packed
                            // form reads them: now, or when a deferred one is paged in.
                            if (!item.noload) {
                                ByteReader again(data.data(), start + length);
                                again.seek(start);
                                image = txr_read(again, item.name, 0);
                            }
                        } else if (!background && !item.noload) {
                            // Pixels lying in the mapped file are there already.
                            image->flags |= kImageLoaded;
                        }
                    } else {
                        image = txr_read(data, background ? "" : item.name, 0);
                    }
                } else if (item.noload) {
                    image = std::make_unique<ibImage>(item.name);
                    if (!txr_load_header(*image, item.name)) image.reset();
                } else {
                    image = txr_load(item.name, 0);
                }
                if (!image) return fail(item.name);
                // A deferred picture is paged in by its cluster: without a mapped block to read
                // into (the hardware renderer has none) it reads into pixels of its own, and only
                // with this mark does paging in read it and make its texture at all.
                if (item.noload) image->flags |= kImageNotOwned;
                scene_register(item.name, image.get());
                table[i] = std::move(image);
            }
        } else if (!std::strcmp(section, "MATERIALS")) {
            if (long(materialCount) != count) return fail("num materials");
            for (size_t i = 0; i < n; ++i) {
                if (!next_item(item)) return fail(kTruncated);
                for (int32_t m = 0; m < materialCount; ++m) {
                    if (std::strcmp(materials[size_t(m)].name, item.name) != 0) continue;
                    char rest[kLineSize];
                    copy_text(rest, item.rest);
                    parse_material_line(rest, materials[size_t(m)], device_draws());
                    scene_register(item.name, &materials[size_t(m)]);
                }
            }
        } else if (!std::strcmp(section, "PALETTEFILES")) {
            palettes.clear();
            palettes.resize(n);
            for (size_t i = 0; i < n; ++i) {
                if (!next_item(item)) return fail(kTruncated);
                std::unique_ptr<ibPalette> palette;
                if (packed) {
                    ByteReader data;
                    size_t start, length;
                    if (!file_data(data, start, length)) return fail(item.name);
                    palette = palette_read(data);
                } else {
                    palette = palette_load(item.name);
                }
                if (!palette) return fail(item.name);
                scene_register(item.name, palette.get());
                palettes[i] = std::move(palette);
            }
        } else {
            std::snprintf(problem, sizeof problem, "illegal keyword %s", section);
            return problem;
        }
        if (in.at_end()) break;
    }

    // A sound plays a sample of this description (numbered from 1); any other number is a bad description.
    for (const auto& sound : sounds) {
        if (sound && (sound->number < 0 || size_t(sound->number) >= samples.size()))
            return fail(sound->name.c_str());
    }
    // Materials take their texture and mask from the tables; an index outside them is a bad description.
    for (int32_t m = 0; m < materialCount; ++m) {
        ibMaterial& material = materials[size_t(m)];
        if (material.flags & 0x1) {
            if (material.textureIndex < 0 || size_t(material.textureIndex) >= textures.size())
                return fail(material.name);
            material.texture = textures[size_t(material.textureIndex)].get();
        }
        if (material.flags & 0x10) {
            if (material.maskIndex < 0 || size_t(material.maskIndex) >= masks.size()) return fail(material.name);
            material.mask = masks[size_t(material.maskIndex)].get();
        }
        // An attached-layer chain must end: a layer outside the table or a loop is refused.
        int32_t at = m, steps = 0;
        while (at >= 0 && (materials[size_t(at)].flags & 0x400)) {
            at = materials[size_t(at)].att;
            if (at >= materialCount || ++steps > materialCount) return fail(material.name);
        }
    }
    return std::string();
}

int load_resource_description(vrModule& module, const char* directory, std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return 0;
    const std::string base = path.substr(0, dot + 1);
    struct Try { const char* ext; int form; };
    static const Try kTries[] = {{"rmp", 3}, {"res", 2}, {"PRO", 1}, {"pro", 1}};
    int form = 0;
    std::vector<uint8_t> text;
    for (const Try& t : kTries) {
        path = base + t.ext;
        if (!platform::file_exists(path.c_str())) continue;
        if (t.form >= 2) {
            auto file = std::make_unique<ResourceFile>();
            if (!file->load(path.c_str(), t.form == 3)) {
                if (t.form == 3) FatalErrorf("Cannot open *.rmp (%s)", printable_name(path.c_str()).c_str());
                continue;
            }
            module.resources = std::move(file);
        } else if (!read_data_file(path.c_str(), text, false)) {
            continue;
        }
        form = t.form;
        break;
    }
    // Named by its binary form, which the generated world writes: which of the world's files is gone.
    if (!form) FatalErrorf("*.pro/*.res file is absent (%s)", printable_name((base + "res").c_str()).c_str());
    ByteReader in = form >= 2 ? module.resources->reader() : ByteReader(text.data(), text.size());
    resourceError() = 0;
    const std::string problem = module.loadResources(directory, in, form, path.c_str());
    if (!problem.empty()) {
        // The item at fault, then the file that holds it: a world has a description for every part.
        char message[400];
        std::snprintf(message, sizeof message, "A problem was found in the resource file. (%s)(%s) %s",
                      problem.c_str(), resource_error_text(resourceError()), printable_name(path.c_str()).c_str());
        FatalError(message);
    }
    return form;
}

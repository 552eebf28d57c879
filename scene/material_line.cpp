// Material parameters of a resource description's MATERIALS line.
#include <cstdlib>
#include <cstring>

#include "engine/stream.h"
#include "scene/resource_description.h"

// Each keyword takes its own values from the shared cursor, so a value has to follow its keyword
// directly. Table numbers are one-based in the text and zero-based in the material. Only the
// flags, the texture pointer and the mask pointer are reset first; the other fields keep what they
// held when the line does not name them. Unknown words are passed over and the result is always 1.
int parse_material_line(char* text, ibMaterial& m, bool hardware) {
    m.flags = 0;
    m.texture = nullptr;
    m.mask = nullptr;
    char* cursor = text;
    // Bracketed values are taken only when a token follows on the line.
    auto optional = [&](char*& word) { return cursor && (word = next_token(&cursor)) != nullptr; };
    // A missing value counts as 0. "tex 5" stores index 4, while "tex" at the end of the line
    // stores -1.
    auto number = [&]() {
        char* w = next_token(&cursor);
        return w ? std::atoi(w) : 0;
    };
    auto real = [&]() {
        char* w = next_token(&cursor);
        return w ? float(std::atof(w)) : 0.0f;
    };
    while (char* w = next_token(&cursor)) {
        char* value = nullptr;
        if (!std::strcmp(w, "col")) {
            m.colour = number() - 1;
        } else if (!std::strcmp(w, "tex")) {
            m.textureIndex = number() - 1;
            m.flags |= 0x1;
        } else if (!std::strcmp(w, "ttx")) {
            // load_b3d later turns bit 0x2 into a flag on the texture itself, and does the same
            // with bit 0x40 from "itx".
            m.textureIndex = number() - 1;
            m.flags |= 0x1 | 0x2;
        } else if (!std::strcmp(w, "itx")) {
            m.textureIndex = number() - 1;
            m.flags |= 0x1 | 0x40;
        } else if (!std::strcmp(w, "msk")) {
            m.maskIndex = number() - 1;
            m.flags |= 0x10;
        } else if (!std::strcmp(w, "transp")) {
            m.flags |= 0x20;
            // Without hardware drawing, a transparent material also gets the two bits that "noz"
            // and "nof" set.
            if (!hardware) m.flags |= 0x80 | 0x100;
            m.transparency = real();
        } else if (!std::strcmp(w, "specular")) {
            if (optional(value)) m.specular = float(std::atof(value));
        } else if (!std::strcmp(w, "reflect")) {
            if (optional(value)) m.reflect = float(std::atof(value));
            m.flags |= 0x2000;
        } else if (!std::strcmp(w, "power")) {
            if (optional(value)) m.power = std::atoi(value);
        } else if (!std::strcmp(w, "usecol")) {
            m.flags |= 0x1000;
        } else if (!std::strcmp(w, "env")) {
            // The second value is looked for only after a first one; the flag is set even when
            // both are left out.
            if (optional(value)) {
                m.envU = float(std::atof(value));
                if (optional(value)) m.envV = float(std::atof(value));
            }
            m.flags |= 0x800;
        } else if (!std::strcmp(w, "coord")) {
            if (optional(value)) m.coord = std::atoi(value) - 1;
        } else if (!std::strcmp(w, "att")) {
            if (optional(value)) {
                // Here the flag depends on the value: "att" without a number changes nothing.
                m.att = std::atoi(value) - 1;
                m.flags |= 0x400;
            }
        } else if (!std::strcmp(w, "move")) {
            m.flags |= 0x4;
            m.moveU = real();
            m.moveV = real();
        } else if (!std::strcmp(w, "RotPoint")) {
            m.rotPointU = real();
            m.rotPointV = real();
        } else if (!std::strcmp(w, "rot")) {
            m.flags |= 0x8;
            // The line gives degrees and the material keeps radians, so 90 is stored as about
            // 1.5708.
            m.rotation = float(real() * 3.1415926 / 180.0);
        } else if (!std::strcmp(w, "noz")) {
            m.flags |= 0x80;
        } else if (!std::strcmp(w, "nof")) {
            m.flags |= 0x100;
        } else if (!std::strcmp(w, "notile")) {
            m.flags |= 0x200;
        }
    }
    return 1;
}

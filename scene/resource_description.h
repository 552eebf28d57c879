// The resource description (.rmp, .res, .pro): a module's resource files and material parameters.
#pragma once

#include <string>

#include "display/material.h"

struct vrModule;

// Finds the description beside `path` (its extension is replaced in place) and reads it into the
// module: 3 (.rmp), 2 (.res), 1 (.pro), 0 when the path has no extension.
int load_resource_description(vrModule& module, const char* directory, std::string& path);

// Applies the parameters of a MATERIALS line to a material; returns 1. Without a hardware device
// ("transp" drawn by the software rasterizer) a transparent material is drawn without depth
// writes and without fog; the device tests depth and fogs it like any other.
int parse_material_line(char* text, ibMaterial& material, bool hardware = false);

// Scene services of the application: typed node access, point walks over test nodes, paths,
// pose splitting and following, and the blocking palette fade.
#pragma once

#include <cstdint>
#include <string>

#include "engine/math.h"

class vrNode;
class vrApplication;
struct ibPalette;
struct vrEventRecord;

// Space nodes (type 6): nothing happens for a null node or another type.
void set_space_matrix(vrNode* node, const T_Matrix& m, int mode);
void get_space_world_matrix(vrNode* node, T_Matrix& out);
void get_space_matrix(vrNode* node, T_Matrix& out);
// Case nodes (type 18): the active child; out-of-range indexes change nothing.
void set_case_child(vrNode* node, int index);
int get_case_child(vrNode* node);  // -1 for a null node or another type
// The topmost ancestor; null when the node has no parent.
vrNode* get_root_node(vrNode* node);

// Calls back for the record of every test node of the subtree whose shape holds the point.
using vrTestCallback = void (*)(const vrEventRecord* record, void* user);
void visit_tests_at_point(vrNode* subtree, const T_Vector& point, vrTestCallback callback, void* user);

// The INSTALL base directory (nothing when it is ".\") followed by the file.
std::string base_path(const std::string& baseDirectory, const char* file);
// Base directory, then the subdirectory unless it is ".\", then the file.
std::string data_path(const std::string& baseDirectory, const char* subdirectory, const char* file);

// Brings the application's camera pose toward a matrix with a dead band of 0.001 radians.
void sync_pose(vrApplication& app, const T_Matrix& m);

// Fades entries first..last of a palette toward a colour over `duration` seconds, blocking.
void fade_palette(const ibPalette& palette, int first, int last, int red, int green, int blue, float duration,
                  int direction);
// How many palettes the fades have shown in this process.
long palette_fade_steps();

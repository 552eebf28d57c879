// What the world effects look up in the scene they live in: a material by name, a run of
// consecutive masks from a named first one, the room that takes an effect without a parent, and
// the refusal of construction values that would divide by zero.
#pragma once

#include <cstdint>

struct ibMaterial;
class vrNode;
class vrApplication;

// The first material of that name in the scene's modules, in module order: its index in that
// module's table, or -1 (material null) when no module holds it.
int effect_material(vrApplication* scene, const char* name, ibMaterial** material = nullptr);
// The index in the scene module's mask table of the named mask, when the table holds it and the
// `count` masks that follow it; otherwise -1 and a warning naming the mask.
int effect_mask_run(vrApplication* scene, const char* name, int count);
// The picture set's run ("msk\\", "m15\\" or "m16\\" + file, then `after` more masks) copied into
// `out`; false, with effect_mask_run's warning, when the table lacks it.
struct ibMask;
bool effect_picture_run(vrApplication* scene, const char* file, int after, ibMask** out);
// A picture or sound an effect needs, by name; a missing one is named in the warning log, and the
// effect goes on without it.
struct SoundVoice;
ibMask* effect_mask(const char* name);
SoundVoice* effect_sound(const char* name);
// The registry's scene node of that name (the whole registry, not one subtree), or null.
vrNode* effect_node(const char* name);
// Where an effect goes when it names no parent: the room the scene's viewer stands in.
vrNode* effect_room(vrApplication* scene);
// A period, life, count or size that the effect divides by must be positive: the internal error
// otherwise (a caller's mistake, never a file's).
void require_positive(double value, const char* what);
// The scene's last frame length in seconds (0 without a scene).
double effect_frame_length(const vrApplication* scene);
// Bytes per pixel of the scene's window surface (1 without one).
int effect_bytes_per_pixel(const vrApplication* scene);
// Whether the hardware device draws the scene's window surface (false without one).
bool effect_drawn_by_device(const vrApplication* scene);
// The camera's world matrix: the viewer's space when the scene has one, else its own pose.
struct T_Matrix;
void effect_camera(vrApplication* scene, T_Matrix& out);

// Checked scene-node access and guarded sound calls.
#include "scene/node_access.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/diagnostics.h"
#include "scene/node.h"
#include "scene/scene_services.h"

namespace {

// Empty until set_sound_play fills it; each wrapper below tests its own pointer here before
// calling.
vrSoundPlay sound_calls;

// The null test must come first: node_fatal does not return, so nodeType() is reached only with a
// node.
void require_type(const vrNode* node, int32_t type, const char* missing, const char* wrong) {
  if (!node) node_fatal(nullptr, missing);
  if (node->nodeType() != type) node_fatal(node, wrong);
}

}  // namespace

void node_fatal(const vrNode* node, const char* text) {
  // snprintf cuts a longer message to 255 characters and still terminates it.
  char message[256];
  if (!node)
    std::snprintf(message, sizeof message, "\n node==NULL/%s\n", text);
  else
    std::snprintf(message, sizeof message, "\n %s (type==%d) %s\n", node->name() ? node->name() : "(null)",
                  int(node->nodeType()), text);
  FatalError(message);
}

void SetCaseSwitch(vrNode* node, int index) {
  require_type(node, NT_CASE, "SetCaseSwitch", "SetCaseSwitch (n->getType()!=ntCase)");
  const int count = node->listCount();
  // With 3 children, indices 0 to 2 pass; 3 ends the program with "i==3.(i<0||i>=3)" in the
  // message.
  if (index < 0 || index >= count) {
    char text[96];
    std::snprintf(text, sizeof text, "SetCaseSwitch. i==%d.(i<0||i>=%d)", index, count);
    node_fatal(node, text);
  }
  set_case_child(node, index);
}

// Skips the null, type and range tests, so the caller must guarantee all three.
void SetCaseSwitchUnchecked(vrNode* node, int index) { set_case_child(node, index); }

int GetCaseSwitch(vrNode* node) {
  require_type(node, NT_CASE, "GetCaseSwitch", "GetCaseSwitch (n->getType()!=ntCase)");
  return get_case_child(node);
}

void ReplaceSpace(vrNode* node, const T_Matrix& m, int mode) {
  require_type(node, NT_SPACE, "ReplaceSpace", "ReplaceSpace(n->getType()!=ntSpace)");
  set_space_matrix(node, m, mode);
}

void GetAbsSpace(vrNode* node, T_Matrix& out) {
  require_type(node, NT_SPACE, "GetAbsSpace", "GetAbsSpace(n->getType()!=ntSpace)");
  get_space_world_matrix(node, out);
}

void GetRelSpace(vrNode* node, T_Matrix& out) {
  require_type(node, NT_SPACE, "GetRelSpace", "GetRelSpace(n->getType()!=ntSpace)");
  get_space_matrix(node, out);
}

// Works on a node of any type and changes only the NODE_HIDDEN bit.
void SetHideNode(vrNode* node, int hide) {
  if (!node) node_fatal(nullptr, "SetHideNode");
  if (hide)
    node->flags |= NODE_HIDDEN;
  else
    node->flags &= ~NODE_HIDDEN;
}

// Replaces all three calls at once; a member left null silences that operation.
void set_sound_play(const vrSoundPlay& calls) { sound_calls = calls; }

void PlaySoundSafe(SoundVoice* sound, float first, float second, int priority) {
  if (sound && sound_calls.play) sound_calls.play(sound, first, second, priority);
}

void PlaySoundOnceSafe(SoundVoice* sound, float first, float second) {
  if (sound && sound_calls.play_once) sound_calls.play_once(sound, first, second);
}

void SetSoundRateSafe(SoundVoice* sound, float factor) {
  if (sound && sound_calls.set_rate) sound_calls.set_rate(sound, factor);
}

// The angle is 0 along +y and negative towards +x; z plays no part. Directions behind are mirrored
// to the front, so (1,-1) gives the same levels as (1,1).
void directional_levels(float volume, const T_Vector& direction, float& first, float& second) {
  double a = -std::atan2(double(direction.x), double(direction.y));
  if (a > 1.570796326795)
    a = 3.14159265359 - a;
  else if (a < -1.570796326795)
    a = -3.14159265359 - a;
  // After the folding p lies between 0.25 and 0.75, with 0.5 straight ahead.
  const double p = (a / 3.1415926 + 1) * 0.5;
  // Both branches meet at 0.5, an even split. Direction (1,0) gives p 0.25 and q 0.125, so the
  // second level gets 0.875 of the volume.
  const double q = p <= 0.5 ? 2 * p * p : 0.5 + 0.5 * std::sqrt(2 * (p - 0.5));
  first = std::clamp(float(volume * q), 0.0f, 1.0f);
  second = std::clamp(float(volume * (1 - q)), 0.0f, 1.0f);
}

void PlayDirectionalSound(SoundVoice* sound, float volume, const T_Vector& direction, int mode) {
  if (!sound) return;
  float first, second;
  directional_levels(volume, direction, first, second);
  // Mode 0 already counts as a priority; only negative modes play once.
  if (mode < 0)
    PlaySoundOnceSafe(sound, first, second);
  else
    PlaySoundSafe(sound, first, second, mode);
}

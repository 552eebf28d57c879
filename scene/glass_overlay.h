// What a scene's windscreen effects draw with: the glass overlay holds the pictures, and the world
// layer installs the makers that the scene's "drops" and "lightonglass" effect lines start. A scene
// without an overlay starts neither.
#pragma once

#include <string>

struct ibMask;
class Task;
class vrNode;
class vrSceneAppl;

struct GlassOverlay {
  ibMask* drops[2] = {};   // a splash, then the running drop after it in the mask table
  ibMask* glare = nullptr;  // the light's picture on the glass
  ibMask* rain = nullptr;  // the falling rain's streaks
};

struct GlassEffectMakers {
  // A rain-drops task: `rate` drops a second, the two scene objects the line names (null when
  // the scene has none of that name).
  Task* (*drops)(vrSceneAppl& scene, double rate, vrNode* first, vrNode* second) = nullptr;
  // A glare task on the glass.
  Task* (*light)(vrSceneAppl& scene) = nullptr;
};
GlassEffectMakers& glass_effect_makers();

// One effect line as the scene reads it: the first word a number, the next two names (the rest of
// the line, at most 70 characters, is left).
struct DropsLine {
  double rate = 0.0;
  std::string first, second;
};
DropsLine read_drops_line(const std::string* parameters);

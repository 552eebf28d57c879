// The two other scene applications: the replay scene and the town between races, whose constructor
// builds the shop catalogue.
#pragma once

#include <memory>

#include "race/catalogue.h"
#include "race/replay_scene.h"

class MenuAppl : public CarAppl {
 public:
  MenuAppl();
  ~MenuAppl() override;
  std::unique_ptr<Catalogue> catalogue;
};

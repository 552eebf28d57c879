// The two other scene applications, as the start-up makes them before their own parts exist:
// the replay scene and the town between races, whose constructor builds the shop catalogue.
#pragma once

#include <memory>

#include "race/catalogue.h"
#include "race/net_bases.h"

// The common base of the scenes other than the race.
class CarAppl : public MPAppl {
 public:
  CarAppl() : MPAppl(ibRect{0, 0, 0, 0}) {}
};

class ReplayAppl : public CarAppl {
 public:
  const char* recording = "tr.tr";
};

class MenuAppl : public CarAppl {
 public:
  MenuAppl();
  ~MenuAppl() override;
  std::unique_ptr<Catalogue> catalogue;
};

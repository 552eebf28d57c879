// The town scene's catalogue.
#include "race/scene_apps.h"

// Lends the scene's own catalogue to the shop, withdrawing it unless already replaced.
MenuAppl::MenuAppl() : catalogue(build_catalogue()) { set_shop_catalogue(catalogue.get()); }

MenuAppl::~MenuAppl() {
  if (shop_catalogue() == catalogue.get()) set_shop_catalogue(nullptr);
}

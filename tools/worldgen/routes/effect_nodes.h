// Nodes of every route that the world effects look up: the space the trucks' flat shadows hang
// under ("ShadowSpace") and trees that the tree generator grows where they stand (function nodes
// calling "$$TreeGenerator", drawn by the hardware path).
#pragma once

namespace worldgen {

class RouteSite;

void build_effect_nodes(RouteSite& site);

}  // namespace worldgen

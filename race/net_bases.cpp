// The network bases without a transport.
#include "race/net_bases.h"

void NetAppl::start_tasks() { vrSceneAppl::start_tasks(); }

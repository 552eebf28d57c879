// route_drive <world> [--seconds N] [--hifi 2|3]: drives the generator's truck round the circuit headless.
#include "tools/route_drive/route_drive.h"

int main(int argc, char** argv) { return route_drive::main(argc, argv); }

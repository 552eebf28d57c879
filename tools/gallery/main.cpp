// gallery <world> <dir>: headless pictures of every place of a generated world.
#include "tools/gallery/gallery.h"

int main(int argc, char** argv) { return gallery::main(argc, argv); }

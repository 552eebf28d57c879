// The program: the system application with its window and frame loop, reading truck.ini.
#include "engine/sys_appl.h"

int main(int argc, char** argv) {
  static vrSysAppl application("truck.ini");
  if (!application.InitInstance(argc, argv)) return 1;
  return application.Run();
}

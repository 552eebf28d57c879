// The program: the system application with its window and frame loop, reading truck.ini.
#include "display/display_services.h"
#include "engine/sys_appl.h"

int main(int argc, char** argv) {
  static vrSysAppl application("truck.ini");
  application.set_display_services(make_display_services());
  if (!application.InitInstance(argc, argv)) return 1;
  return application.Run();
}

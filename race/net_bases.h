// The network bases of the game's application and scenes, here without a transport: the system
// application knows its stations (one), the scenes' network tables are empty and their remote
// object factories make nothing until the network layer fills them in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/sys_appl.h"
#include "race/announcement.h"
#include "scene/scene_appl.h"

class Task;
class vrNode;

// The system application with networking: the stations of the game and this one's index.
class vrNetSysAppl : public vrSysAppl {
 public:
  explicit vrNetSysAppl(const char* iniName) : vrSysAppl(iniName) {}
  int32_t stationCount = 1;
  int32_t stationIndex = 0;
};

// A scene application with network tables (none yet) and a network tick.
class NetAppl : public vrSceneAppl {
 public:
  explicit NetAppl(const ibRect& rect) : vrSceneAppl(rect) {}
  // Clears the network tables, then starts the engine's tasks.
  void start_tasks() override;
  // Receives and applies what the stations sent (nothing without a transport).
  virtual void net_tick() {}
  // A received record: 1 when handled.
  virtual int receive_message(int /*id*/, const uint8_t* /*data*/, size_t /*length*/) { return 0; }
  // Sends a packet to the other stations (nothing without a transport).
  virtual void send(const uint8_t* /*data*/, size_t /*length*/) {}
};

// A scene with remotely announced objects: the factories of announcements 900 (trucks, the light)
// and 903 (trash boxes). The defaults make nothing.
class MPAppl : public NetAppl {
 public:
  explicit MPAppl(const ibRect& rect) : NetAppl(rect) {}
  virtual Task* make_remote_object(const Announcement&) { return nullptr; }
  virtual Task* make_remote_trash(const Announcement&) { return nullptr; }
};

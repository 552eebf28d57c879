// The program's one operating-system window: input to the ring, the 20 ms frame burst, shut-down.
#pragma once

#include "platform/window.h"

class vrSysAppl;

// Timings of the last frame read by the statistics dump (ms).
extern float frame_clear_time;
extern float frame_swap_time;

class CVrWindow {
 public:
  explicit CVrWindow(vrSysAppl& app);
  ~CVrWindow();

  // Creates the platform window (shown at once in full screen, else hidden) and starts the
  // timer; the back-end's failure is fatal.
  void create();
  // Hands one platform event to its handler.
  void handle(const platform::Event& event);

  void OnMovieMessage();
  void OnActivateApp(bool active);
  void OnSize(int type, int client_width, int client_height);
  void OnKeyDown(int key);
  void OnKeyUp(int key);
  void OnSysKeyDown(int key);
  void OnChar(int code);
  void OnMouse(int message, int x, int y);
  void OnTimer();
  void OnClose();
  void OnDestroy();
  // Destroys the window (its destroy handler runs).
  void DestroyWindow();

  int timerId = 0;
  bool destroyed = false;

 private:
  vrSysAppl& app_;
};

// The input file of a headless game run (HAULWAY_INPUT), written frame by frame: keys, typed
// characters and mouse buttons. `Self` is the script type the calls return, so a program's own
// script adds its steps and still chains with these.
#pragma once

#include <string>

template <class Self>
struct InputScript {
  std::string text;
  int frame;

  explicit InputScript(int first) : frame(first) {}

  Self& wait(int frames) {
    frame += frames;
    return self();
  }
  // A typed character ends the intro.
  Self& skip_intro() {
    text += std::to_string(frame) + " char  \n";
    frame += 2;
    return self();
  }
  Self& key(const char* name, int times = 1) {
    for (int i = 0; i < times; ++i) {
      text += std::to_string(frame) + " key " + name + " down\n" + std::to_string(frame) + " key " + name + " up\n";
      frame += 2;
    }
    return self();
  }
  Self& type(const std::string& word) {
    for (char c : word) text += std::to_string(frame++) + " char " + c + "\n";
    return self();
  }
  // The left button pressed and let go at a point.
  Self& click(int x, int y) {
    const std::string at = " mouse " + std::to_string(x) + " " + std::to_string(y);
    text += std::to_string(frame) + at + " 0\n" + std::to_string(frame + 1) + at + " 1\n" +
            std::to_string(frame + 2) + at + " 0\n";
    frame += 4;
    return self();
  }
  // The middle button: in a scene it does what Escape does.
  Self& middle(int x, int y) {
    const std::string at = " mouse " + std::to_string(x) + " " + std::to_string(y);
    text += std::to_string(frame) + at + " 4\n" + std::to_string(frame + 1) + at + " 0\n";
    frame += 3;
    return self();
  }

 private:
  Self& self() { return static_cast<Self&>(*this); }
};

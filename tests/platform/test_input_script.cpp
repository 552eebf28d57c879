// Input scripts: the line format, malformed lines, and delivery by frame under headless.
#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/input_script.h"
#include "platform/keys.h"
#include "platform/window.h"

using platform::ScriptEvent;

TEST(InputScript, ParsesEveryKindOfLine) {
  std::vector<ScriptEvent> ev;
  std::string text =
      "# a comment line\n"
      "\n"
      "3 key F7 down\n"
      "3 key 65 up   # trailing comment\n"
      "1 key return DOWN\n"
      "4 char x\n"
      "4 char #\n"
      "4 char  \n"
      "5 char \xd0\x96\n"  // Cyrillic Zhe in UTF-8
      "6 mouse 10 -2 3\r\n"
      "7 QUIT\n"
      "8 joy 65535 0 32767 9\n";
  ASSERT_EQ(platform::parse_input_script(text, "in.txt", ev), "");
  ASSERT_EQ(ev.size(), 10u);
  // Sorted by frame, file order within a frame.
  EXPECT_EQ(ev[0].frame, 1);
  EXPECT_EQ(ev[0].code, platform::vk::return_);
  EXPECT_TRUE(ev[0].down);
  EXPECT_EQ(ev[1].code, 0x76);
  EXPECT_EQ(ev[2].code, 65);
  EXPECT_FALSE(ev[2].down);
  EXPECT_EQ(ev[3].kind, ScriptEvent::character);
  EXPECT_EQ(ev[3].code, 'x');
  EXPECT_EQ(ev[4].code, '#');
  EXPECT_EQ(ev[5].code, ' ');
  EXPECT_EQ(ev[6].code, 0xC6);
  EXPECT_EQ(ev[7].kind, ScriptEvent::mouse);
  EXPECT_EQ(ev[7].x, 10);
  EXPECT_EQ(ev[7].y, -2);
  EXPECT_EQ(ev[7].buttons, 3);
  EXPECT_EQ(ev[8].kind, ScriptEvent::quit);
  EXPECT_EQ(ev[9].kind, ScriptEvent::joystick);
  EXPECT_EQ(ev[9].x, 65535);
  EXPECT_EQ(ev[9].y, 0);
  EXPECT_EQ(ev[9].z, 32767);
  EXPECT_EQ(ev[9].buttons, 9);
}

TEST(InputScript, NamesTheFileAndLineOfAMalformedLine) {
  const char* bad[] = {
      "key F7 down",         // no frame
      "-1 key F7 down",      // negative frame
      "x1 quit",             // not a number
      "2 key F7",            // no state
      "2 key F7 pressed",    // unknown state
      "2 key NOSUCH down",   // unknown name
      "2 key 256 down",      // code out of range
      "2 key F7 down extra", // trailing words
      "2 char",              // no character
      "2 char ab",           // two characters
      "2 char \xe2\x82\xac\xe2\x82\xac",  // two characters outside ASCII
      "2 char \xe4\xb8\xad", // a character code page 1251 has not
      "2 mouse 1 2",         // missing buttons
      "2 mouse 1 2 8",       // unknown button bits
      "2 mouse 1 y 0",
      "2 quit now",
      "2 joy 1 2 3",         // missing buttons
      "2 joy 65536 0 0 0",   // an axis past its range
      "2 joy 0 0 0 16",      // a fifth button
      "2 jump",
  };
  for (const char* line : bad) {
    std::vector<ScriptEvent> ev;
    std::string error = platform::parse_input_script(std::string("0 quit\n# ok\n") + line + "\n",
                                                     "keys.txt", ev);
    EXPECT_NE(error.find("keys.txt"), std::string::npos) << line;
    EXPECT_NE(error.find("line 3"), std::string::npos) << line << " -> " << error;
    EXPECT_TRUE(ev.empty());
  }
}

TEST(KeyNames, CoverLettersDigitsFunctionKeysAndNamedKeys) {
  struct Case {
    const char* name;
    int code;
  } cases[] = {{"A", 'A'}, {"z", 'Z'}, {"0", '0'}, {"F1", 0x70}, {"f12", 0x7B}, {"F24", 0x87},
               {"UP", 0x26}, {"Pause", 0x13}, {"RETURN", 0x0D}, {"ESCAPE", 0x1B},
               {"NUMPAD7", 0x67}, {"ALT", 0x12}, {"F25", -1}, {"F0", -1}, {"NUMPAD10", -1},
               {"", -1}, {"AB", -1}};
  for (const Case& c : cases) EXPECT_EQ(platform::virtual_key_from_name(c.name), c.code) << c.name;
}

TEST(CodePage1251, ConvertsCyrillicAndDropsWhatItLacks) {
  EXPECT_EQ(platform::unicode_to_cp1251('A'), 'A');
  EXPECT_EQ(platform::unicode_to_cp1251(0x0410), 0xC0);  // А
  EXPECT_EQ(platform::unicode_to_cp1251(0x044F), 0xFF);  // я
  EXPECT_EQ(platform::unicode_to_cp1251(0x0401), 0xA8);  // Ё
  EXPECT_EQ(platform::unicode_to_cp1251(0x0451), 0xB8);  // ё
  EXPECT_EQ(platform::unicode_to_cp1251(0x2116), 0xB9);  // №
  EXPECT_EQ(platform::unicode_to_cp1251(0x4E2D), -1);
  EXPECT_EQ(platform::utf8_to_cp1251("d\xd0\xb0\xe4\xb8\xad!"), std::string("d\xe0!"));
  EXPECT_EQ(platform::utf8_to_cp1251("\xff"), "");  // a broken sequence is dropped
}

// The headless loop hands scripted events to the window at the frame they name.
TEST(HeadlessLoop, DeliversScriptedEventsByFrameAndAltKeysAsSystemKeys) {
  platform::set_backend(platform::Backend::headless);
  platform::WindowConfig config;
  ASSERT_TRUE(platform::create_window(config));
  std::vector<ScriptEvent> ev;
  ASSERT_EQ(platform::parse_input_script("0 key A down\n"
                                         "2 key ALT down\n2 key F4 down\n2 key ALT up\n"
                                         "2 mouse 5 6 1\n3 mouse 7 8 0\n3 key F10 down\n4 quit\n",
                                         "s", ev),
            "");
  platform::queue_script_events(ev);
  long base = platform::frames_finished();
  ASSERT_EQ(base, 0) << "scripted frames count from the start of the run";
  std::vector<std::pair<long, platform::Event>> seen;
  double t0 = platform::clock_ms();
  int timers = 0;
  platform::run_message_loop([&](const platform::Event& e) {
    if (e.type == platform::EventType::timer) {
      ++timers;
      platform::frame_finished();  // one frame per tick
      return;
    }
    seen.push_back({platform::frames_finished(), e});
    if (e.type == platform::EventType::close) platform::post_quit(0);
  });
  platform::destroy_window();
  using T = platform::EventType;
  std::vector<std::pair<long, T>> got;
  for (auto& s : seen) got.push_back({s.first, s.second.type});
  std::vector<std::pair<long, T>> want = {
      {0, T::key_down},     {2, T::sys_key_down}, {2, T::sys_key_down}, {2, T::sys_key_up},
      {2, T::mouse_move},   {2, T::lbutton_down}, {3, T::mouse_move},   {3, T::lbutton_up},
      {3, T::sys_key_down}, {4, T::close}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(seen[2].second.key, platform::vk::f4);
  // Every tick and every frame took 20 ms of virtual time.
  EXPECT_EQ(platform::clock_ms() - t0, timers * 40.0);
}

// Files by the game's names: any letter case, `\` separators, search and mapping.
#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "child_answer.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/file_replace.h"

namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

class GameFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("haulway_files_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Circuit" / "Textures");
    write(root / "Circuit" / "Circ.B3D", "scene");
    write(root / "Circuit" / "Textures" / "road.TXR", "tex");
    write(root / "Circuit" / "empty.dat", "");
    write(root / "one.pl", "1");
    write(root / "Two.PL", "2");
    write(root / "three.txt", "3");
  }
  void TearDown() override { fs::remove_all(root); }
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
  std::string name(const std::string& rest) const { return root.string() + rest; }

  fs::path root;
};

TEST_F(GameFiles, OpensByAnyCaseAndBackslashes) {
  for (const char* rest : {"/Circuit/Circ.B3D", "\\circuit\\circ.b3d", "/CIRCUIT\\CIRC.b3d"}) {
    FILE* f = platform::open_file(name(rest).c_str(), "rb");
    ASSERT_NE(f, nullptr) << rest;
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, 5, f), 5u);
    EXPECT_STREQ(text, "scene");
    std::fclose(f);
  }
  EXPECT_EQ(platform::resolve_path(name("\\CIRCUIT\\textures\\ROAD.txr").c_str()),
            (root / "Circuit" / "Textures" / "road.TXR").string());
  EXPECT_EQ(platform::open_file(name("/circuit/missing.b3d").c_str(), "rb"), nullptr);
  EXPECT_EQ(platform::resolve_path(name("/nofolder/circ.b3d").c_str()), "");
}

TEST_F(GameFiles, RefusesNamesThatAreNotOrdinaryFiles) {
  // Opening a pipe for reading would block until a writer came; a folder has no bytes.
  ASSERT_EQ(::mkfifo((root / "Pipe.dat").c_str(), 0600), 0);
  for (const char* mode : {"rb", "ab"}) {
    EXPECT_EQ(platform::open_file(name("\\pipe.dat").c_str(), mode), nullptr) << mode;
    EXPECT_EQ(platform::open_file(name("\\circuit").c_str(), mode), nullptr) << mode;
  }
  // A world file mapped: the pipe is refused without waiting (in a child, which an alarm would end).
  const std::string pipe = name("\\pipe.dat");
  EXPECT_EQ(answer_in_child([&] { return platform::MappedFile().open(pipe.c_str()); }), 0);
}

// What the game writes (a picture, a record, a log) is never written through a link standing at its
// name, in any letter case: the open is refused and says so, the linked file keeps its bytes. Data
// read through a link is still read.
TEST_F(GameFiles, AWriteIsNotTakenThroughALink) {
  fs::create_symlink(root / "one.pl", root / "Photo.tga");
  for (const char* mode : {"wb", "w", "ab", "a", "wt"}) {
    errno = 0;
    EXPECT_EQ(platform::open_file(name("\\PHOTO.TGA").c_str(), mode), nullptr) << mode;
    EXPECT_EQ(platform::write_refusal(errno), "a link stands at its name and is not written through") << mode;
  }
  errno = 0;
  EXPECT_EQ(platform::open_log_for_append((root / "Photo.tga").c_str()), nullptr);
  EXPECT_EQ(platform::write_refusal(errno), "a link stands at its name and is not written through");
  EXPECT_EQ(contents(root / "one.pl"), "1");
  FILE* f = platform::open_file(name("\\photo.tga").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

TEST_F(GameFiles, WritingFindsTheFolderAndKeepsExistingFiles) {
  // A new file lands in the existing folder whatever the case of the folder's name.
  FILE* f = platform::open_file(name("\\CIRCUIT\\new.ini").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(fs::exists(root / "Circuit" / "new.ini"));
  // Rewriting an existing file under another case replaces it instead of adding a second one.
  f = platform::open_file(name("/circuit/CIRC.b3d").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(fs::file_size(root / "Circuit" / "Circ.B3D"), 0u);
  EXPECT_FALSE(fs::exists(root / "Circuit" / "CIRC.b3d"));
  // No folder of that name in any case: nothing is created.
  EXPECT_EQ(platform::open_file(name("/nofolder/x.ini").c_str(), "w"), nullptr);
}

TEST_F(GameFiles, FindsFilesByPatternInAnyCase) {
  using V = std::vector<std::string>;
  EXPECT_EQ(platform::find_files(name("\\*.pl").c_str()), (V{"Two.PL", "one.pl"}));
  EXPECT_EQ(platform::find_files(name("/CIRCUIT/*.b3d").c_str()), (V{"Circ.B3D"}));
  EXPECT_EQ(platform::find_files(name("/circuit/t*").c_str()), (V{"Textures"}));
  EXPECT_EQ(platform::find_files(name("/???.pl").c_str()), (V{"Two.PL", "one.pl"}));
  EXPECT_TRUE(platform::find_files(name("/nofolder/*").c_str()).empty());
}

TEST_F(GameFiles, MapsWholeFilesReadOnly) {
  platform::MappedFile scene(name("\\circuit\\circ.b3d").c_str());
  ASSERT_TRUE(scene.is_open());
  ASSERT_EQ(scene.size(), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(scene.data()), scene.size()), "scene");

  platform::MappedFile moved = std::move(scene);
  EXPECT_FALSE(scene.is_open());
  EXPECT_EQ(moved.size(), 5u);

  platform::MappedFile empty(name("/circuit/EMPTY.dat").c_str());
  EXPECT_TRUE(empty.is_open());
  EXPECT_EQ(empty.size(), 0u);

  platform::MappedFile missing;
  EXPECT_FALSE(missing.open(name("/circuit/none.dat").c_str()));
  EXPECT_FALSE(missing.open(name("/circuit").c_str()));  // a folder is not a file
}

// The game's names are code page 1251 text; on disk they are UTF-8. Files an older version named in
// the raw bytes are still found, and file searches hand names back in the game's code page.
TEST_F(GameFiles, NamesFilesInUtf8AndFindsOlderCodePageNames) {
  const std::string driver = "\xC2\xEE\xE4\xE8\xF2\xE5\xEB\xFC";  // "Водитель" in code page 1251
  const std::string utf8 = "\xD0\x92\xD0\xBE\xD0\xB4\xD0\xB8\xD1\x82\xD0\xB5\xD0\xBB\xD1\x8C";
  FILE* f = platform::open_file(name("\\" + driver + ".pl").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(fs::exists(root / (utf8 + ".pl")));
  EXPECT_FALSE(fs::exists(root / (driver + ".pl")));
  EXPECT_TRUE(platform::file_exists(name("/" + driver + ".PL").c_str()));

  // An older profile under its raw bytes: read, found by search, its name given back unchanged.
  const std::string older = "\xCF\xE5\xF2\xF0";  // "Петр"
  write(root / (older + ".pl"), "old");
  FILE* g = platform::open_file(name("/" + older + ".pl").c_str(), "rb");
  ASSERT_NE(g, nullptr);
  std::fclose(g);
  using V = std::vector<std::string>;
  EXPECT_EQ(platform::find_files(name("\\*.pl").c_str()), (V{"Two.PL", "one.pl", driver + ".pl", older + ".pl"}));
  // Rewritten, it keeps its one file rather than gaining a second.
  std::string error;
  EXPECT_TRUE(platform::replace_file(name("/" + older + ".pl"), reinterpret_cast<const uint8_t*>("new"), 3, error))
      << error;
  EXPECT_EQ(fs::file_size(root / (older + ".pl")), 3u);
  EXPECT_FALSE(fs::exists(root / (platform::cp1251_to_utf8(older) + ".pl")));
  // A new file through the whole-file writer is named in UTF-8 too.
  EXPECT_TRUE(platform::create_file(name("/" + older + "2.pl"), reinterpret_cast<const uint8_t*>("x"), 1, error))
      << error;
  EXPECT_TRUE(fs::exists(root / (platform::cp1251_to_utf8(older) + "2.pl")));
}

// The temporary copy of a whole-file write is made new whatever stands at its name ("<name>.tmp"):
// a pipe is not opened (that open would wait for a reader for good), and a link, to another
// driver's profile or to a file outside the folder that is not there yet, is not written through.
// The file itself is written all the same.
TEST_F(GameFiles, AWholeFileWriteMakesItsCopyNewWhateverStandsAtTheCopysName) {
  enum class Planted { pipe, link_to_profile, link_outside };
  const struct {
    const char* what;
    Planted planted;
  } cases[] = {{"a pipe", Planted::pipe},
               {"a link to another driver's profile", Planted::link_to_profile},
               {"a link to a new file outside the folder", Planted::link_outside}};
  using Write = bool (*)(const std::string&, const uint8_t*, size_t, std::string&);
  const struct {
    const char* what;
    Write write;
    const char* file;
  } writers[] = {{"replace_file", platform::replace_file, "one.pl"}, {"create_file", platform::create_file, "new.pl"}};
  const fs::path other = root / "Two.PL", outside = root / "outside" / "made.txt";
  fs::create_directory(root / "outside");
  for (const auto& w : writers) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(w.what) + " over " + c.what);
      const fs::path file = root / w.file, temp = root / (std::string(w.file) + ".tmp");
      for (const fs::path& p : {file, other, outside, temp}) fs::remove(p);
      if (std::string(w.file) == "one.pl") write(file, "1");
      write(other, "2");
      switch (c.planted) {
        case Planted::pipe: ASSERT_EQ(::mkfifo(temp.c_str(), 0644), 0); break;
        case Planted::link_to_profile: fs::create_symlink(other, temp); break;
        case Planted::link_outside: fs::create_symlink(outside, temp); break;
      }
      const std::string path = name("/") + w.file;
      EXPECT_EQ(answer_in_child([&] {
                  std::string error;
                  return w.write(path, reinterpret_cast<const uint8_t*>("new"), 3, error);
                }),
                1);
      EXPECT_EQ(fs::symlink_status(file).type(), fs::file_type::regular);
      EXPECT_EQ(contents(file), "new");
      EXPECT_EQ(contents(other), "2");
      EXPECT_FALSE(fs::exists(outside));
      EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
    }
  }
}

// A file written while held (a recording's scratch copy) is only ever a regular file: a pipe of its
// name is refused without waiting for a reader, and a link is not followed, the file it names left
// whole. A regular file, left by a game that crashed, is taken over and emptied.
TEST_F(GameFiles, AHeldWriteTakesOnlyARegularFile) {
  const fs::path part = root / "demo.tr.part", other = root / "one.pl";
  const std::string path = part.string();
  const auto refused = [&] { return platform::open_exclusive(path) == nullptr; };
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  EXPECT_EQ(answer_in_child(refused), 1) << "a pipe";
  fs::remove(part);
  fs::create_symlink(other, part);
  EXPECT_EQ(answer_in_child(refused), 1) << "a link";
  EXPECT_EQ(contents(other), "1");
  fs::remove(part);
  write(part, "left by a crashed game");
  FILE* f = platform::open_exclusive(path);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(fs::file_size(part), 0u);
}

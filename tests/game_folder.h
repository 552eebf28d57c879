// A copy of the default world in a folder of its own, in which a test runs the game program
// headless: settings changed, a key script written, files read back, the folder gone afterwards.
// A folder for runs that write none of the world's files may link them instead of copying them;
// the files a test writes there are always its own.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "generated_world.h"

namespace test_world {

class GameFolder {
public:
    enum class Files { copied, linked };
    // Where the game starts: the race (no front end), or the front end as a player meets it.
    enum class Start { race, front_end };

    // The process id keeps runs of the same test from other build folders apart.
    explicit GameFolder(const std::string& tag, Files files = Files::copied)
        : dir_(std::filesystem::temp_directory_path() / ("haulway_" + tag + "_" + std::to_string(::getpid()))),
          files_(files)
    {
        reset();
    }
    ~GameFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    const std::filesystem::path& path() const { return dir_; }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

    // A fresh copy of the world, whatever the test did to the last one.
    void reset() const
    {
        namespace fs = std::filesystem;
        fs::remove_all(dir_);
        if (files_ == Files::linked) {
            std::error_code linked;
            fs::copy(default_world_folder(), dir_, fs::copy_options::recursive | fs::copy_options::create_hard_links,
                     linked);
            if (!linked) return;
            fs::remove_all(dir_);  // another file system: a copy then
        }
        copy_default_world(dir_);
    }
    // The world's own copy of a file, back in place.
    void restore(const std::string& name) const
    {
        std::filesystem::remove(dir_ / name);  // a link: the world's file stays as it is
        std::filesystem::copy_file(default_world_folder() / name, dir_ / name);
    }

    // Runs the game program here under the headless back-end with the environment settings
    // ("NAME=value ...", env's own options first); what it prints goes to out.txt. The exit status,
    // -1 when it did not exit.
    int run(const std::string& environment) const
    {
        const std::string cmd = "cd '" + dir_.string() + "' && env " + environment + " HAULWAY_PLATFORM=headless '" +
                                HAULWAY_BINARY_DIR + "/haulway' >out.txt 2>&1";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Runs the game for `frames` frames from where it starts, with a key script (HAULWAY_INPUT) when
    // one is named, and further environment settings.
    int run(int frames, Start start, const std::string& keys = "", const std::string& environment = "") const
    {
        return run(std::string(start == Start::race ? "HAULWAY_START=race" : "-u HAULWAY_START") +
                   (keys.empty() ? "" : " HAULWAY_INPUT=" + keys) + " HAULWAY_FRAMES=" + std::to_string(frames) +
                   " " + environment);
    }

    std::string read(const std::string& name) const
    {
        std::ifstream f(dir_ / name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    void write(const std::string& name, const std::string& text) const
    {
        std::filesystem::remove(dir_ / name);  // a link: the world's file stays as it is
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    // How often the text occurs in a file.
    int count(const std::string& name, const std::string& text) const
    {
        const std::string body = read(name);
        int n = 0;
        for (size_t at = body.find(text); at != std::string::npos; at = body.find(text, at + 1)) ++n;
        return n;
    }

    // Gives keys of truck.ini new values ("key=value" lines); a key the file lacks is left out.
    void set_ini_keys(const std::vector<std::string>& lines) const
    {
        write("truck.ini", with_ini_keys(read("truck.ini"), lines));
    }

private:
    std::filesystem::path dir_;
    Files files_;
};

}  // namespace test_world

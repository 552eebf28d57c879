// Test fixture for the core services: a scratch working folder, fatal exits turned into exceptions, boxes captured.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"

// Relative names such as warn.log resolve inside the scratch folder, so tests do not see each
// other's files. A derived fixture that overrides SetUp or TearDown must call the version here as
// well.
class CoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        home_ = std::filesystem::current_path();
        char pattern[] = "/tmp/haulway-core-XXXXXX";
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array and not a pointer to a literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::filesystem::current_path(dir_);
        // Both setters hand back the previous handler, which TearDown reinstalls. The box handler
        // captures this, so it must not outlive the fixture.
        old_exit_ = platform::set_exit_interceptor(platform::throw_process_exit);
        old_box_ = platform::set_message_box_handler([this](const char* caption, const char* text) {
            boxes.push_back(std::string(caption) + "|" + text);
            return 1;
        });
    }

    void TearDown() override
    {
        platform::set_exit_interceptor(old_exit_);
        platform::set_message_box_handler(old_box_);
        // Leaves the scratch folder before deleting it, so the process is not left in a directory
        // that no longer exists.
        std::filesystem::current_path(home_);
        std::filesystem::remove_all(dir_);
    }

    static std::string read_file(const std::string& name)
    {
        // A file that cannot be opened reads as an empty string.
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static void write_file(const std::string& name, const std::string& text)
    {
        // Replaces the old content. The temporary stream is closed at the end of the statement, so
        // the text can be read back at once.
        std::ofstream(name, std::ios::binary) << text;
    }

    std::vector<std::string> boxes;

private:
    std::filesystem::path home_, dir_;
    platform::ExitInterceptor old_exit_;
    platform::MessageBoxHandler old_box_;
};

// Runs a statement that must end the process and returns the exit code it asked for (-1 if it returned).
#define EXIT_CODE_OF(statement)                          \
    [&]() -> int {                                       \
        try {                                            \
            statement;                                   \
        } catch (const platform::ProcessExit& e) {       \
            return e.code;                               \
        }                                                \
        return -1;                                       \
    }()

// Shared test support for the scene tests: a temporary working folder and fatal errors turned into exceptions.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/diagnostics.h"
#include "platform/process.h"
#include "scene/formats/byte_reader.h"
#include "tests/scene/file_builder.h"

// A fatal error or internal error ends in this exception, carrying the message shown.
struct Fatal {
    std::string message;
};

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        dir_ = std::filesystem::temp_directory_path() /
               ("haulway_scene_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
        set_warn_log_name("");
        platform::set_message_box_handler([this](const char*, const char* text) {
            shown_ = text ? text : "";
            return 0;
        });
        platform::set_exit_interceptor([this](int) { throw Fatal{shown_}; });
    }
    void TearDown() override {
        platform::set_exit_interceptor(nullptr);
        platform::set_message_box_handler(nullptr);
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    void write(const std::string& name, const fixture::Bytes& bytes) {
        FILE* f = std::fopen(name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data.data(), 1, bytes.data.size(), f);
        std::fclose(f);
    }
    void write(const std::string& name, const std::string& text) {
        FILE* f = std::fopen(name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // Runs f and returns the fatal message it ended with ("" when it returned).
    template <typename F>
    std::string fatal_of(F&& f) {
        try {
            f();
        } catch (const Fatal& e) {
            return e.message.empty() ? "(fatal)" : e.message;
        }
        return "";
    }

    std::filesystem::path dir_, old_;
    std::string shown_;
    static inline int counter_ = 0;
};

inline ByteReader reader_of(const fixture::Bytes& b) { return ByteReader(b.data.data(), b.data.size()); }

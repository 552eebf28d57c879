// Test environment of the physics tests: a scratch working directory with the technical data, fatal
// errors caught as exceptions with their text, fixed 20 ms stepping and the flat-ground stand-in.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "flat_ground.h"
#include "physics/car_v.h"
#include "physics/sim_time.h"
#include "physics/tech_data.h"
#include "platform/process.h"
#include "truck_fixture.h"

// The text of the last fatal message.
inline std::string& last_fatal_text() {
    static std::string text;
    return text;
}

class PhysicsEnv : public ::testing::Test {
protected:
    void SetUp() override {
        old_cwd_ = std::filesystem::current_path();
        char pattern[] = "/tmp/haulway_physics_XXXXXX";
        dir_ = mkdtemp(pattern);
        std::filesystem::current_path(dir_);
        platform::set_exit_interceptor(platform::throw_process_exit);
        platform::set_message_box_handler([](const char*, const char* text) {
            last_fatal_text() = text;
            return 1;
        });
        last_fatal_text().clear();
        ResetTechTables();
        ini = truck_fixture::truck_ini();
        tch = truck_fixture::tech_file();
        sim_time::set_fixed_step(20);
        sim_time::reset_clock(100.0);
        previous_world_ = set_car_world(&ground);
    }
    void TearDown() override {
        set_car_world(previous_world_);
        sim_time::set_fixed_step(0);
        platform::set_exit_interceptor(nullptr);
        platform::set_message_box_handler(nullptr);
        std::filesystem::current_path(old_cwd_);
        std::filesystem::remove_all(dir_);
    }

    void write_files() {
        ini.write("truck.ini");
        tch.write("trucks.tch");
    }
    // Writes the files and reads them as the game's start-up does.
    void load() {
        write_files();
        LoadGameConfig();
        LoadTechGeometry("TECH%d");
    }
    // Reads the two files' text as the start-up would read the files, without any file.
    void load_text() {
        const platform::ProfileData tch_text(tch.text());
        LoadGameConfig(platform::ProfileData(ini.text()), tch_text);
        LoadTechGeometry("TECH%d", IniSource(tch_text, car_settings.tch_path));
    }
    // Runs a load that must stop, and answers its fatal message.
    template <typename Action>
    std::string fatal_of(Action action) {
        try {
            action();
        } catch (const platform::ProcessExit&) {
            return last_fatal_text();
        }
        ADD_FAILURE() << "no fatal error";
        return {};
    }

    truck_fixture::IniDoc ini;
    truck_fixture::IniDoc tch;
    FlatGround ground;

private:
    std::filesystem::path old_cwd_;
    std::string dir_;
    CarWorld* previous_world_ = nullptr;
};

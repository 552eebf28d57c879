// The default world that the test runner generated once for every test program, if it did:
// test.sh writes it with the generator program and names its folder in HAULWAY_TEST_WORLD.
// Generating the world is the slow part of the tests that play on it, most of all under the
// sanitizers, and every program would write the same bytes.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace test_world {

inline std::optional<std::filesystem::path> shared_default_world()
{
    const char* folder = ::getenv("HAULWAY_TEST_WORLD");
    if (!folder || !*folder) return std::nullopt;
    // A folder without the world's settings is a runner fault: say so rather than test on nothing.
    if (!std::filesystem::is_regular_file(std::filesystem::path(folder) / "truck.ini"))
        throw std::runtime_error(std::string("HAULWAY_TEST_WORLD names no generated world: ") + folder);
    return std::filesystem::path(folder);
}

// Copies the runner's world into `to`; false when there is none (the caller generates its own).
inline bool copy_shared_default_world(const std::filesystem::path& to)
{
    const auto shared = shared_default_world();
    if (!shared) return false;
    std::filesystem::copy(*shared, to,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    return true;
}

}  // namespace test_world

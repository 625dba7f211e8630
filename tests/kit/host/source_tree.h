// A copy of the project's source tree as a clean clone holds it (no build trees, no git),
// for tests of the build itself: its rules, its install, the README's commands.
#pragma once

#include <filesystem>
#include <string>

namespace testkit {

inline void CopySourceTree(const std::filesystem::path& from, const std::filesystem::path& to)
{
    namespace fs = std::filesystem;
    fs::create_directories(to);
    for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("build") || name.starts_with(".git") || name == "test-pictures")
            continue;
        fs::copy(entry.path(), to / name, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
}

}  // namespace testkit

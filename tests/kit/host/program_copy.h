// The real program and the shipped city copied into a directory of a test's own, so that
// what the program writes (config.dat, zz.bmp) stays there. A record or a snapshot that an
// earlier run of the build's own program left in its city is not copied.
#pragma once

#include <filesystem>

inline void CopyProgramAndCity(const std::filesystem::path& dir)
{
    namespace fs = std::filesystem;
    const fs::path built(KESTRANE_BINARY_DIR);
    fs::copy_file(built / "kestrane", dir / "kestrane");
    fs::create_directory(dir / "3d-city");
    for (const fs::directory_entry& entry : fs::directory_iterator(built / "3d-city"))
        if (entry.path().filename() != "config.dat" && entry.path().filename() != "zz.bmp")
            fs::copy_file(entry.path(), dir / "3d-city" / entry.path().filename());
}

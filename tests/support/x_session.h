// Small helpers of the tests that drive real programs under X: run a shell command and
// take its output, and read back a BMP snapshot that a program wrote.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Output of a shell command, without the trailing newline.
inline std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

struct Bmp {
    std::int32_t width = 0, height = 0;
    std::uint16_t bitsPerPixel = 0;
    std::vector<std::uint8_t> pixels;
};

// The header fields and the pixel bytes of a BMP file; false when it is not one.
inline bool ReadBmp(const std::filesystem::path& path, Bmp& bmp)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    std::uint32_t offset;
    std::memcpy(&offset, &bytes[10], 4);
    std::memcpy(&bmp.width, &bytes[18], 4);
    std::memcpy(&bmp.height, &bytes[22], 4);
    std::memcpy(&bmp.bitsPerPixel, &bytes[28], 2);
    if (offset > bytes.size())
        return false;
    bmp.pixels.assign(bytes.begin() + offset, bytes.end());
    return true;
}

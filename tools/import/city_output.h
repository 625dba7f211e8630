// A 3d-city/ written whole or not at all: its files go into a new directory beside the
// target, which then takes the place of an old 3d-city/ (whose config.dat and zz.bmp, the
// files a ride writes there, move into it). Anything that fails leaves the old one as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cityimport {

class CityOutput {
public:
    CityOutput() = default;
    CityOutput(const CityOutput&) = delete;
    CityOutput& operator=(const CityOutput&) = delete;
    ~CityOutput();  // an output not committed is removed

    bool Begin(const std::filesystem::path& directory, std::string& error);
    bool Write(const std::string& name, const void* bytes, std::size_t size, std::string& error);
    bool Write(const std::string& name, const std::vector<std::uint8_t>& bytes, std::string& error)
    {
        return Write(name, bytes.data(), bytes.size(), error);
    }
    bool Write(const std::string& name, const std::string& text, std::string& error)
    {
        return Write(name, text.data(), text.size(), error);
    }
    bool Commit(std::string& error);

    std::filesystem::path Target() const { return m_directory / "3d-city"; }

    // After the process `writer` died while writing into `directory`: its staging
    // directory removed, and an old 3d-city/ it had moved aside put back if the new one
    // had not taken its place (else removed).
    static void Recover(const std::filesystem::path& directory, int writer);

private:
    std::filesystem::path m_directory;
    std::filesystem::path m_staging;  // empty once committed
};

}  // namespace cityimport

// The 46-byte settings record: the screen mode, anti-aliasing, filtering, shadow mode,
// the rider's speed and the view mode that survive from one ride to the next. The same
// bytes are the file config.dat (or the shipped default.dat) and the in-memory record.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "settings/file_places.h"

// Packed to the file's layout: a field may lie at any address, so it is read by value (a
// reference bound to one may be misaligned).
#pragma pack(push, 1)
struct SettingsRecord {
    std::int32_t ScreenWidth = 0;
    std::int32_t ScreenHeight = 0;
    std::int32_t ScreenFormat = 0;    // D3DFORMAT code: 22 X8R8G8B8, 23 R5G6B5
    std::int32_t AntiAliasLevel = 0;  // multisample count, 0 = none
    std::int16_t Anisotropic = 0;     // non-zero: anisotropic filtering for the ride
    std::uint8_t Padding[2] = {};     // kept as read
    std::int32_t ShadowMode = 0;      // 2: frames are cleared for blended shadows
    float Speed = 0.0f;               // metres per second
    std::int32_t ViewMode = 0;        // camera placement 0..7
    std::uint8_t Reserved[14] = {};   // kept as read
};
#pragma pack(pop)

static_assert(sizeof(SettingsRecord) == 46);
static_assert(offsetof(SettingsRecord, ScreenWidth) == 0);
static_assert(offsetof(SettingsRecord, ScreenHeight) == 4);
static_assert(offsetof(SettingsRecord, ScreenFormat) == 8);
static_assert(offsetof(SettingsRecord, AntiAliasLevel) == 12);
static_assert(offsetof(SettingsRecord, Anisotropic) == 16);
static_assert(offsetof(SettingsRecord, Padding) == 18);
static_assert(offsetof(SettingsRecord, ShadowMode) == 20);
static_assert(offsetof(SettingsRecord, Speed) == 24);
static_assert(offsetof(SettingsRecord, ViewMode) == 28);
static_assert(offsetof(SettingsRecord, Reserved) == 32);
// The file is little-endian; the record is copied to and from it as raw bytes.
static_assert(std::endian::native == std::endian::little);

inline constexpr const char* kConfigFileName = "config.dat";
inline constexpr const char* kDefaultFileName = "default.dat";

enum class SettingsLoad {
    FromConfig,   // config.dat was read
    FromDefault,  // there was no config.dat; default.dat was read
    NoFile,       // neither file exists
    ReadFailed,   // the file exists but could not be read; the record is unchanged
};

// Copies the first 46 bytes of config.dat over `record`: the one in the record's place
// when it is kept apart from the data, else the data directory's; of default.dat in the
// data directory when there is no config.dat. A shorter file leaves the rest zero. The
// file found goes to `source` when given.
SettingsLoad LoadSettingsRecord(const FilePlaces& places, SettingsRecord& record,
                                std::filesystem::path* source = nullptr);

// Writes the 46 bytes to the start of config.dat in the record's place (never default.dat),
// keeping any bytes the file has after them: to a temporary file renamed over it where the
// directory allows, else in place where config.dat exists and may be written. The user's
// directory is made first when the record is kept there. False when the file could not be
// written; after a failed rename the old file is whole.
bool SaveSettingsRecord(const FilePlaces& places, const SettingsRecord& record);

// Removes the temporary files that saves killed before their rename left beside
// config.dat and stations.conf, in the data directory and in the record's place.
void RemoveStaleSaves(const FilePlaces& places);

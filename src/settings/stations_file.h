// stations.conf: the set-up dialog's network settings that stay from one start to the next
// (this station's letter, network rendering, the four stations' addresses), as a small
// text file of "key = value" lines kept beside config.dat.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/file_places.h"

inline constexpr const char* kStationsFileName = "stations.conf";
// What is read of the file at most; a longer one is cut there and never rewritten.
inline constexpr std::size_t kStationsFileMaxBytes = 65536;
// A longer line is told and ignored.
inline constexpr std::size_t kStationsLineMaxBytes = 1024;
// Problems told per file; one line more says how many were left out.
inline constexpr std::size_t kStationsProblemsTold = 20;

// North, South, East, West: the order of the addresses everywhere.
inline constexpr int kStationCount = 4;
inline constexpr std::array<char, kStationCount> kStationLetters = {'N', 'S', 'E', 'W'};
inline constexpr std::array<const char*, kStationCount> kStationNames = {"North", "South", "East", "West"};
// What the dialog's address boxes hold before anything is typed.
inline constexpr std::array<const char*, kStationCount> kDefaultStationAddresses = {"192.168.0.1", "192.168.0.2",
                                                                                    "192.168.0.3", "192.168.0.4"};

// What a file or the command line says; a field not said stays empty.
struct StationSettings {
    std::optional<char> station;  // 'N', 'S', 'E' or 'W'
    std::optional<bool> network;  // network rendering
    std::array<std::optional<std::string>, kStationCount> addresses;
};

// `over`'s fields where it has them, `base`'s elsewhere.
StationSettings Overlay(const StationSettings& base, const StationSettings& over);

// The station of a letter (either case), 0 to 3 for N, S, E, W; none for anything else.
std::optional<int> StationIndex(std::string_view letter);
// Whether the text is an address the station socket binds and sends to: dotted IPv4, each
// of the four numbers 0 to 255 without leading zeros, nothing around it.
bool IsStationAddress(std::string_view text);
// The text as it may be quoted in a message: at most 40 bytes, anything but printable
// ASCII written as \xNN.
std::string QuotedForMessage(std::string_view text);

// What the file named `name` says in `content`, with one "kestrane: NAME:LINE: ..." line
// per problem (no newline), the dialog's default named for what could not be read. A file
// holding a NUL byte is no text at all: one problem, nothing read.
StationSettings ParseStationsFile(std::string_view content, const std::string& name,
                                  std::vector<std::string>& problems);

// `content` with the keys of `settings` updated where they stand and the missing ones
// appended; every other line (comments, unknown keys, damaged lines) kept as it was. An
// empty `content` gets a comment saying what the keys are.
std::string RewriteStationsFile(std::string_view content, const StationSettings& settings);

struct StationsFileLoad {
    StationSettings settings;
    std::filesystem::path path;  // the file read; empty when there is none
    std::vector<std::string> problems;
};

// The stations.conf of the places, looked for as config.dat is: in the record's place first
// when it is kept apart from the data, then in the data directory. No file is no problem.
StationsFileLoad LoadStationsFile(const FilePlaces& places);

// Writes the settings into the stations.conf of the record's place, the file read by
// LoadStationsFile as its base, through a temporary file renamed over it. Fields that are
// empty keep their lines. False, with a line in `problems`, when it could not be written.
bool SaveStationsFile(const FilePlaces& places, const StationSettings& settings, std::vector<std::string>& problems);

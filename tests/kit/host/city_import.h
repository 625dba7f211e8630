// The import tool and the sample models, run as a user runs them: the sample script with
// python3, kestrane-import with its output and errors kept for the test to read.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kit/host/child_process.h"

namespace cityimport_test {

using Run = testkit::Outcome;
using testkit::RunCapturing;

// The sample city (or, with args such as {"--dense", "300"}, another model) in `dir`.
inline Run WriteSample(const std::filesystem::path& dir, std::vector<std::string> args,
                       const std::filesystem::path& scratch)
{
    std::vector<std::string> argv = {"python3", KESTRANE_SAMPLE_SCRIPT, dir.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCapturing(argv, scratch);
}

inline Run Import(std::vector<std::string> args, const std::filesystem::path& scratch)
{
    args.insert(args.begin(), KESTRANE_IMPORT_TOOL);
    return RunCapturing(args, scratch);
}

}  // namespace cityimport_test

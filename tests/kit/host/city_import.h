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
#include "kit/host/files.h"

namespace cityimport_test {

struct Run {
    int status = -1;
    std::string out, err;
};

// `argv` with its standard output and error written to files in `scratch`.
inline Run RunCapturing(const std::vector<std::string>& argv, const std::filesystem::path& scratch)
{
    const std::filesystem::path out = scratch / "run.out", err = scratch / "run.err";
    std::vector<std::string> shell = {
        "/bin/sh", "-c", "out=$1; err=$2; shift 2; exec \"$@\" >\"$out\" 2>\"$err\"", "sh", out.string(), err.string()};
    shell.insert(shell.end(), argv.begin(), argv.end());
    Child child(shell, {});
    Run run;
    run.status = child.WaitForExit(std::chrono::seconds(120));
    run.out = testkit::ReadText(out);
    run.err = testkit::ReadText(err);
    return run;
}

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

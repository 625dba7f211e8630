// The two commands a new user runs first, on a copy of the tree: `make build` (what
// `make run` builds before it starts the program) and then `make install PREFIX=…`, which
// must find everything it installs; then the README's import example, as written but for
// its scratch directory, with what that build made.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kit/host/child_process.h"
#include "kit/host/files.h"
#include "kit/host/source_tree.h"
#include "kit/host/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The README's shell lines from the one that writes the sample city to the one that rides
// it, with /tmp/ read as `scratch`.
std::vector<std::string> ReadmeImportExample(const fs::path& readme, const fs::path& scratch)
{
    std::istringstream text(testkit::ReadText(readme));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        if (lines.empty() && line.find("make_city.py /tmp/") == std::string::npos)
            continue;
        const std::size_t code = line.find_first_not_of(' ');
        if (code == std::string::npos || code < 4)
            break;  // the end of the indented block
        line = line.substr(code);
        line = line.substr(0, line.find("  #"));  // the README's comments
        const std::string into = scratch.string() + "/";
        for (std::size_t at = line.find("/tmp/"); at != std::string::npos; at = line.find("/tmp/", at + into.size()))
            line.replace(at, 5, into);
        lines.push_back(line);
    }
    return lines;
}

TEST(MakeInstall, AfterTheBuildOfMakeRunInstallsEverythingAndTheReadmesImportExampleRuns)
{
    TempDir scratch;
    const fs::path tree = scratch / "tree";
    const fs::path prefix = scratch / "prefix";
    testkit::CopySourceTree(KESTRANE_SOURCE_DIR, tree);
    const auto make = [&](const std::string& target, const std::vector<std::string>& variables) {
        // The default build tree, tree/build/, which the README's commands name.
        std::vector<std::string> argv = {"make", "-C", tree.string(), target, "JOBS=6"};
        argv.insert(argv.end(), variables.begin(), variables.end());
        return testkit::RunCapturing(argv, scratch.Path(), std::chrono::seconds(900));
    };

    const testkit::Outcome built = make("build", {});
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    const testkit::Outcome installed = make("install", {"PREFIX=" + prefix.string()});
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    for (const char* file : {"bin/kestrane", "bin/kestrane-import", "share/kestrane/3d-city/_ROCK_H.x",
                             "share/kestrane/3d-city/default.dat", "share/applications/kestrane.desktop",
                             "share/icons/hicolor/256x256/apps/kestrane.png"}) {
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    }

    const std::vector<std::string> example = ReadmeImportExample(tree / "README.md", scratch.Path());
    ASSERT_EQ(example.size(), 3u) << "the README's three lines from make_city.py to the ride";
    for (std::size_t i = 0; i < example.size(); ++i) {
        // The last line starts the ride, which needs a display and a person: the program is
        // asked only for its version there.
        const std::string line = i + 1 < example.size() ? example[i] : example[i] + " --version";
        SCOPED_TRACE(line);
        const testkit::Outcome run =
            testkit::RunCapturing({"/bin/sh", "-c", "cd \"$0\" && " + line, tree.string()}, scratch.Path());
        EXPECT_EQ(run.status, 0) << run.out << run.err;
    }
    EXPECT_TRUE(fs::is_regular_file(scratch / "sample-ride/3d-city/_ROCK_H.x"));
}

}  // namespace

// The kiosk station's examples as `cmake --install` lays them out, under a prefix with a
// space and a percent sign in it: a systemd user unit and an XDG autostart entry in
// share/kestrane/examples/, each running the installed program with --no-dialog --station S
// --network once its command line is read as systemd and a desktop read it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kit/host/child_process.h"
#include "kit/host/files.h"
#include "kit/host/temp_dir.h"
#include "kit/x/x_session.h"

namespace {

namespace fs = std::filesystem;

std::string Quoted(const fs::path& path)
{
    std::string quoted = "'";
    for (char c : path.string())
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The value of the first line "KEY=..." of the file.
std::optional<std::string> Value(const std::string& text, const std::string& key)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return std::nullopt;
}

// Words split at spaces; inside double quotes a backslash takes the next character as it
// is when it is one of `escaped`. Then each %% is one %.
std::vector<std::string> Words(const std::string& line, const std::string& escaped)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '\\' && i + 1 < line.size() && escaped.find(line[i + 1]) != std::string::npos) {
            word += line[++i];
        } else if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (c == ' ' && !quoted) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    for (std::string& w : words)
        for (std::size_t at = 0; (at = w.find("%%", at)) != std::string::npos; ++at)
            w.erase(at, 1);
    return words;
}

// A desktop entry's value first loses its own escapes (\\ is \), then is split as above.
std::string WithoutEntryEscapes(const std::string& value)
{
    std::string plain;
    for (std::size_t i = 0; i < value.size(); ++i)
        plain += value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\\' ? value[++i] : value[i];
    return plain;
}

struct Finished {
    int status = -1;
    std::string out, err;
};

Finished RunToEnd(const std::vector<std::string>& argv, const fs::path& scratch)
{
    std::vector<std::string> shell = {"sh",
                                      "-c",
                                      "out=$1; err=$2; shift 2; exec \"$@\" >\"$out\" 2>\"$err\"",
                                      "sh",
                                      (scratch / "out").string(),
                                      (scratch / "err").string()};
    shell.insert(shell.end(), argv.begin(), argv.end());
    Child child(shell, {});
    Finished run;
    run.status = child.WaitForExit(std::chrono::seconds(30));
    run.out = testkit::ReadText(scratch / "out");
    run.err = testkit::ReadText(scratch / "err");
    return run;
}

}  // namespace

TEST(KioskExamples, TheUnitAndTheAutostartEntryRunTheInstalledProgramAsASouthStation)
{
    TempDir scratch;
    const fs::path prefix = scratch / "kiosk 100%";
    ASSERT_EQ(Shell("cmake --install " + Quoted(KESTRANE_BINARY_DIR) + " --prefix " + Quoted(prefix) +
                    " >/dev/null 2>&1 && echo installed"),
              "installed");
    const fs::path examples = prefix / "share/kestrane/examples";
    const std::vector<std::string> expected = {(prefix / "bin/kestrane").string(), "--no-dialog", "--station", "S",
                                               "--network"};
    struct Example {
        const char* file;
        const char* key;
        std::vector<std::string> argv;
    };
    const std::string unit = testkit::ReadText(examples / "kestrane-station.service");
    const std::string entry = testkit::ReadText(examples / "kestrane-station.desktop");
    const std::optional<std::string> execStart = Value(unit, "ExecStart");
    const std::optional<std::string> exec = Value(entry, "Exec");
    ASSERT_TRUE(execStart) << unit;
    ASSERT_TRUE(exec) << entry;
    const Example read[] = {
        {"kestrane-station.service", "ExecStart", Words(*execStart, "\\\"")},
        {"kestrane-station.desktop", "Exec", Words(WithoutEntryEscapes(*exec), "\\\"`$")},
    };
    for (const Example& example : read) {
        SCOPED_TRACE(example.file);
        EXPECT_EQ(example.argv, expected);
        // The options are ones the program takes: with --version after them it says its version.
        std::vector<std::string> argv = example.argv;
        argv.push_back("--version");
        const Finished run = RunToEnd(argv, scratch.Path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, std::string("Kestrane ") + KESTRANE_VERSION + "\n");
    }
    // Each comment tells where the file goes and how to make another station.
    for (const std::string* text : {&unit, &entry}) {
        EXPECT_NE(text->find((prefix / "share/kestrane/examples").string()), std::string::npos) << *text;
        EXPECT_NE(text->find("--station N|S|E|W"), std::string::npos) << *text;
    }

    ASSERT_FALSE(Shell("command -v desktop-file-validate").empty()) << "scripts/setup installs desktop-file-utils";
    EXPECT_EQ(Shell("desktop-file-validate " + Quoted(examples / "kestrane-station.desktop") + " 2>&1 && echo valid"),
              "valid");
    // systemd reads the unit as it would load it, the program's path included, where it is there.
    if (!Shell("command -v systemd-analyze").empty()) {
        EXPECT_EQ(
            Shell("systemd-analyze verify " + Quoted(examples / "kestrane-station.service") + " 2>&1 && echo valid"),
            "valid");
    }
}

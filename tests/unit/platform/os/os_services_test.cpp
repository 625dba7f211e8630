/*
 * Checks the platform services against the real file system, clock and environment of the machine
 * it runs on. File tests build their input in a temporary directory, make one call and then look
 * at what is left on disk. Tests with many inputs keep them in a table of cases, walked in a loop
 * that names the failing case. Some checks depend on state around the call, such as a file's age,
 * a lock held during the call or an environment variable set beforehand, so the order of set-up,
 * call and check matters.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kit/host/temp_dir.h"
#include "platform/os/app_directory.h"
#include "platform/os/data_files.h"
#include "platform/os/memory_status.h"
#include "platform/os/random.h"
#include "platform/os/raw_file.h"
#include "platform/os/time_of_day.h"

TEST(DataFileResolver, MatchesNamesWithoutRegardToCase)
{
    TempDir dir;
    dir.Write("plum0.bmp", {1});
    dir.Write("Road.BMP", {2});
    std::filesystem::create_directory(dir / "Sub");
    dir.Write("Sub/Inner.x", {3});

    struct Case {
        const char* wanted;
        const char* found;  // nullptr: no match
    };
    // A name must match over its full length, so "plum0.bm" does not find "plum0.bmp". Each
    // directory part is matched without regard to case too, and a backslash separates parts as a
    // slash does. An empty name or a missing directory gives no match.
    const Case cases[] = {
        {"plum0.bmp", "plum0.bmp"},
        {"PLUM0.BMP", "plum0.bmp"},
        {"road.bmp", "Road.BMP"},
        {"sub/INNER.X", "Sub/Inner.x"},
        {"SUB\\inner.x", "Sub/Inner.x"},
        {"plum0.bm", nullptr},
        {"", nullptr},
        {"missing/inner.x", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        std::optional<std::filesystem::path> found = os::ResolveDataFile(dir.Path(), c.wanted);
        if (!c.found) {
            EXPECT_FALSE(found.has_value());
            continue;
        }
        // ASSERT leaves the whole test here, since the next line would dereference an empty
        // optional.
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, dir / c.found);
    }
}

TEST(DataFileResolver, ExactMatchWinsThenTheSmallestName)
{
    // The three names differ only in case, so this needs a file system that keeps them as separate
    // files.
    TempDir dir;
    dir.Write("sky.bmp", {1});
    dir.Write("SKY.bmp", {2});
    dir.Write("Sky.bmp", {3});
    EXPECT_EQ(os::ResolveDataFile(dir.Path(), "Sky.bmp"), dir / "Sky.bmp");
    // No file is spelled "sKY.BMP", so byte order decides among the three. Capitals sort before
    // small letters: "SKY.bmp" comes before "Sky.bmp", as 'K' is 0x4B and 'k' is 0x6B, and
    // "sky.bmp" comes last.
    EXPECT_EQ(os::ResolveDataFile(dir.Path(), "sKY.BMP"), dir / "SKY.bmp") << "byte-wise smallest";
}

TEST(DataFileResolver, NameWithNulByteMatchesNothing)
{
    TempDir dir;
    dir.Write("a.bmp", {1});
    // The explicit length 7 counts five letters, the NUL and the 'x'. Without it the view would
    // end at the NUL and name the existing "a.bmp".
    EXPECT_FALSE(os::ResolveDataFile(dir.Path(), std::string_view("a.bmp\0x", 7)).has_value());
}

TEST(RawFile, ReadGivesFirstBytesAndZeroPadding)
{
    TempDir dir;
    dir.Write("f", {1, 2, 3});
    // An optional compared with a vector is equal only if it holds a value, so a failed read fails
    // here as well.
    EXPECT_EQ(os::ReadRawBytes(dir / "f", 5), (std::vector<std::uint8_t> {1, 2, 3, 0, 0}));
    EXPECT_EQ(os::ReadRawBytes(dir / "f", 2), (std::vector<std::uint8_t> {1, 2}));
    EXPECT_FALSE(os::ReadRawBytes(dir / "missing", 2).has_value());
}

TEST(RawFile, WriteKeepsTheTailAndCreatesMissingFiles)
{
    TempDir dir;
    dir.Write("f", {1, 2, 3, 4, 5});
    const std::uint8_t head[] = {9, 9};
    ASSERT_TRUE(os::WriteRawBytes(dir / "f", head));
    EXPECT_EQ(dir.Read("f"), (std::vector<std::uint8_t> {9, 9, 3, 4, 5}));

    ASSERT_TRUE(os::WriteRawBytes(dir / "new", head));
    EXPECT_EQ(dir.Read("new"), (std::vector<std::uint8_t> {9, 9}));
    // The empty braces make the end iterator, so this counts directory entries: "f" and "new". A
    // leftover replacement would make it 3.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2) << "no temporary left";
}

// In place: the same file (its inode) keeps its tail; a shorter one grows to the bytes.
TEST(RawFile, WriteInPlaceOverwritesTheStartOfTheSameFile)
{
    TempDir dir;
    dir.Write("long", {9, 9, 9, 9, 9});
    dir.Write("short", {9});
    struct stat before { };
    ASSERT_EQ(::stat((dir / "long").c_str(), &before), 0);
    const std::vector<std::uint8_t> head {1, 2, 3};
    ASSERT_TRUE(os::WriteRawBytesInPlace(dir / "long", head));
    ASSERT_TRUE(os::WriteRawBytesInPlace(dir / "short", head));
    struct stat after { };
    ASSERT_EQ(::stat((dir / "long").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "written in place, not replaced";
    EXPECT_EQ(dir.Read("long"), (std::vector<std::uint8_t> {1, 2, 3, 9, 9}));
    EXPECT_EQ(dir.Read("short"), head);
    EXPECT_FALSE(os::WriteRawBytesInPlace(dir / "missing", head)) << "never creates a file";
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

namespace {

// Sets the modification time one hour back. Call it after the last write to the file, as writing
// makes it young again.
void MakeOld(const std::filesystem::path& path)
{
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
}

}  // namespace

// Only what a killed write of config.dat leaves: ".config.dat." and six letters or digits,
// a regular file of this user, old, and not locked by a write under way.
TEST(RawFile, StaleReplacementsAndNothingElseAreRemoved)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        bool old;
        bool removed;
    };
    const Case cases[] = {
        // what a killed save leaves
        {".config.dat.Ab12Cd", true, true},
        {".config.dat.ZZZZZZ", true, true},
        // a save of another instance may be under way: young files stay
        {".config.dat.Yo12ng", false, false},
        // other names stay
        {".config.dat.Ab12C", true, false},
        {".config.dat.Ab12Cde", true, false},
        {".config.dat.Ab-2Cd", true, false},
        {"config.dat.Ab12Cd", true, false},
        {".default.dat.Ab12Cd", true, false},
        {".config.dat", true, false},
        {"config.dat", true, false},
    };
    TempDir dir;
    // All files exist before the single clean-up call, so it has to tell them apart within one
    // directory.
    for (const Case& c : cases) {
        dir.Write(c.name, {1});
        if (c.old)
            MakeOld(dir / c.name);
    }
    // The argument is the file being replaced, not a leftover. Its name decides which leftovers
    // count, which is why ".default.dat.Ab12Cd" stays.
    os::RemoveStaleReplacements(dir / "config.dat");
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
}

TEST(RawFile, StaleReplacementLockedByAWriteUnderWayStays)
{
    TempDir dir;
    // Both files are old and well named, so the lock is the only difference between them.
    dir.Write(".config.dat.Lock01", {1});
    dir.Write(".config.dat.Free01", {1});
    MakeOld(dir / ".config.dat.Lock01");
    MakeOld(dir / ".config.dat.Free01");
    // Another open file description: as another process holds it.
    const int held = ::open((dir / ".config.dat.Lock01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // flock locks belong to the open file description, so this one conflicts with a lock attempt
    // through another open, even in the same process. It must last until the clean-up has
    // returned; closing the descriptor releases it.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    os::RemoveStaleReplacements(dir / "config.dat");
    ::close(held);
    EXPECT_TRUE(std::filesystem::exists(dir / ".config.dat.Lock01"));
    // The unlocked twin shows that the clean-up did run and did not simply leave everything.
    EXPECT_FALSE(std::filesystem::exists(dir / ".config.dat.Free01"));
}

TEST(RawFile, StaleReplacementNamesThatAreNoFilesOfOursStay)
{
    namespace fs = std::filesystem;
    TempDir dir;
    dir.Write("target", {7});
    fs::create_directory(dir / ".config.dat.Dir001");
    fs::create_symlink(dir / "target", dir / ".config.dat.Link01");
    dir.Write(".config.dat.Other1", {1});
    for (const char* name : {".config.dat.Dir001", ".config.dat.Other1"})
        MakeOld(dir / name);
    // Giving a file away needs root, and the && skips the chown for other users. The file then
    // still belongs to this user, so its survival is checked only if the owner really changed.
    const bool otherOwner = ::geteuid() == 0 && ::chown((dir / ".config.dat.Other1").c_str(), 65534, 65534) == 0;
    os::RemoveStaleReplacements(dir / "config.dat");
    EXPECT_TRUE(fs::is_directory(dir / ".config.dat.Dir001"));
    EXPECT_TRUE(fs::is_symlink(dir / ".config.dat.Link01"));
    EXPECT_EQ(dir.Read("target"), (std::vector<std::uint8_t> {7}));
    if (otherOwner) {
        EXPECT_TRUE(fs::exists(dir / ".config.dat.Other1")) << "another user's file";
    }
}

TEST(MemoryStatus, ReportsAPlausibleAmount)
{
    std::optional<std::int64_t> bytes = os::AvailablePhysicalMemory();
    ASSERT_TRUE(bytes.has_value());
    // 1 << 20 is 1048576 bytes, a low bound that only rules out zero, negative or absurdly small
    // answers.
    EXPECT_GT(*bytes, 1 << 20);
}

TEST(TimeOfDay, LiesWithinOneDay)
{
    double seconds = os::SecondsSinceMidnight();
    EXPECT_GE(seconds, 0.0);
    // 24 * 60 * 60 = 86400, which is excluded because midnight starts again at 0.
    EXPECT_LT(seconds, 86400.0);
}

TEST(UniformRandom, SameSeedSameSequenceAndValuesInRange)
{
    os::UniformRandom a(1234.5f), b(1234.5f), c(1234.75f);
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        float x = a.Next();
        EXPECT_EQ(x, b.Next());
        // The |= operator does not short-circuit, so c advances on every round and stays in step
        // with a and b. One differing value in 1000 is enough.
        differs |= x != c.Next();
        EXPECT_GE(x, 0.0f);
        EXPECT_LT(x, 1.0f);
    }
    EXPECT_TRUE(differs);
}

TEST(ApplicationDirectory, IsTheDirectoryOfThisExecutable)
{
    std::filesystem::path dir = os::ApplicationDirectory();
    // The name must match the test executable as built; renaming the target breaks this check.
    EXPECT_TRUE(std::filesystem::exists(dir / "kestrane_unit_platform_os_tests"));
}

// The data directory beside the executable wins; an installed copy's is found from bin/.
TEST(DataDirectory, BesideTheExecutableFirstThenTheInstalledShare)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::vector<const char*> directories;  // made under the root, in order
        const char* applicationDirectory;
        const char* found;
    };
    // The share is looked up beside the application directory, so "bin" leads to
    // "share/kestrane/3d-city". With neither present the answer is still a path, "bin/3d-city",
    // which does not exist; a result is therefore no proof of a directory.
    const Case cases[] = {
        {"portable copy", {"app/3d-city", "share/kestrane/3d-city"}, "app", "app/3d-city"},
        {"portable copy, other case", {"app/3D-City"}, "app", "app/3D-City"},
        {"beside wins over the share", {"bin/3d-city", "share/kestrane/3d-city"}, "bin", "bin/3d-city"},
        {"installed copy", {"bin", "share/kestrane/3d-city"}, "bin", "share/kestrane/3d-city"},
        {"neither: the one beside", {"bin", "share/kestrane"}, "bin", "bin/3d-city"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh root for each case keeps directories of an earlier one from being found.
        TempDir root;
        for (const char* directory : c.directories)
            fs::create_directories(root / directory);
        EXPECT_EQ(os::FindDataDirectory(root / c.applicationDirectory), root / c.found);
    }
}

TEST(DataDirectory, AFileOfThatNameIsNoDataDirectory)
{
    TempDir root;
    std::filesystem::create_directories(root / "bin");
    std::filesystem::create_directories(root / "share/kestrane/3d-city");
    root.Write("bin/3d-city", {1});
    EXPECT_EQ(os::FindDataDirectory(root / "bin"), root / "share/kestrane/3d-city");
}

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : m_name(name)
    {
        // The value is copied because setenv may invalidate the pointer from getenv. An unset
        // variable leaves m_old empty, which differs from one set to an empty string, so the
        // destructor can restore either state.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used
    // below do.
    const char* m_name;
    std::optional<std::string> m_old;
};

}  // namespace

TEST(UserConfigDirectory, FollowsXdgConfigHomeElseTheHomeDirectory)
{
    struct Case {
        const char* what;
        const char* configHome;  // nullptr: unset
        const char* expected;
    };
    const Case cases[] = {
        {"set", "/tmp/conf", "/tmp/conf/kestrane"},
        {"unset", nullptr, "/home/rider/.config/kestrane"},
        {"empty", "", "/home/rider/.config/kestrane"},
        {"relative: invalid, ignored", "conf", "/home/rider/.config/kestrane"},
    };
    ScopedEnvironment home("HOME", "/home/rider");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for one round, so the old value is back before the next case saves it again.
        ScopedEnvironment configHome("XDG_CONFIG_HOME", c.configHome);
        EXPECT_EQ(os::UserConfigDirectory(), std::filesystem::path(c.expected));
    }
}

TEST(PrivateDirectories, MadeWithMissingParentsEachOwnerOnly)
{
    namespace fs = std::filesystem;
    TempDir root;
    // The group bits make the root differ from an owner-only directory, so a change to it would
    // show below.
    fs::permissions(root.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const fs::path made = root / "config/kestrane";
    ASSERT_TRUE(os::MakePrivateDirectories(made));
    ASSERT_TRUE(fs::is_directory(made));
    EXPECT_EQ(fs::status(root / "config").permissions(), fs::perms::owner_all) << "a new parent";
    EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(root.Path()).permissions(),
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec)
        << "an existing parent is left as it was";
    EXPECT_TRUE(os::MakePrivateDirectories(made)) << "already there";

    root.Write("file", {1});
    EXPECT_FALSE(os::MakePrivateDirectories(root / "file/kestrane")) << "a file in the way";
}

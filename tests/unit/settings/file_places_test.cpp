// Where the record and the snapshot go: the data directory while it can be written there,
// the user's directory otherwise; and, in those places, the save's rename, in-place write
// and user's-directory fallbacks.
// Permissions mean nothing to root, so the pieces that meet them run as user nobody.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

#include "kit/host/files.h"
#include "kit/host/temp_dir.h"
#include "kit/host/unprivileged.h"
#include "settings/file_places.h"
#include "settings/settings_record.h"

namespace {

namespace fs = std::filesystem;

// Without write permission a directory's files can still be listed and opened, but none can be
// created, renamed or removed in it. A file inside may still be writable, which the in-place cases
// depend on.
constexpr fs::perms kReadOnlyDirectory = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
constexpr fs::perms kReadOnlyFile = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr int kCannotDrop = 254;  // RunUnprivileged's child could not become nobody

// The state of config.dat in the data directory: absent, writable by nobody, or readable only.
enum class Config {
    None,
    Writable,
    ReadOnly
};

// A size beyond the record leaves a tail of 0xA5 bytes, by which a save that drops or overwrites
// the tail is noticed. The size must not be below sizeof(SettingsRecord), since the whole record
// is copied in.
std::vector<std::uint8_t> RecordBytes(float speed, std::size_t size = sizeof(SettingsRecord))
{
    SettingsRecord record;
    record.ScreenWidth = 1024;
    record.ScreenHeight = 768;
    record.Speed = speed;
    std::vector<std::uint8_t> bytes(size, 0xA5);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

// Takes the speed from its raw place, bytes 24 to 27, so that the saved file is checked without
// the loader's help. Shorter input gives -1, a speed no test here writes.
float SpeedIn(const std::vector<std::uint8_t>& bytes)
{
    float speed = -1.0f;
    if (bytes.size() >= 28)
        std::memcpy(&speed, bytes.data() + 24, 4);
    return speed;
}

// The inode number tells the two ways of saving apart: writing in place keeps it, renaming a new
// file over the old one changes it. 0 stands for a file that is not there.
ino_t Inode(const fs::path& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// An installed copy's data directory and a user's home that nobody may reach; the user's
// configuration directory and its parent do not exist yet.
struct Layout {
    // Must stay the first member: the paths below are built from it, and members are initialised
    // in the order they are declared.
    TempDir root;
    fs::path data = root / "share/kestrane/3d-city";
    fs::path configHome = root / "home/config";
    fs::path user = configHome / "kestrane";

    Layout(bool dataWritable, Config config)
    {
        fs::create_directories(data);
        fs::create_directories(root / "home");
        // Others need the execute bit on each directory along the way, or nobody could not reach
        // the data directory whatever its own permissions say.
        fs::permissions(root.Path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(root / "share", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(root / "share/kestrane",
                        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        // Open to nobody, because a save has to create the configuration directory in here.
        fs::permissions(root / "home", fs::perms::all);
        // Speed 10 here and 20 in config.dat: different from each other and from the 12.5 that the
        // save test writes.
        testkit::WriteBytes(data / "default.dat", RecordBytes(10.0f));
        if (config != Config::None) {
            testkit::WriteBytes(data / "config.dat", RecordBytes(20.0f, 60));
            fs::permissions(data / "config.dat", config == Config::Writable ? fs::perms::all : kReadOnlyFile);
        }
        // This comes last: once the directory is read-only, a test run by an ordinary user could
        // no longer put the two files above into it.
        fs::permissions(data, dataWritable ? fs::perms::all : kReadOnlyDirectory);
    }
};

}  // namespace

TEST(FilePlaces, TheDataDirectoryWhileItCanBeWrittenThereElseTheUsers)
{
    struct Case {
        const char* what;
        bool dataWritable;
        Config config;
        bool recordApart;
        bool snapshotApart;
    };
    const Case cases[] = {
        // a portable copy keeps everything beside itself
        {"writable directory, no config.dat", true, Config::None, false, false},
        {"writable directory and config.dat", true, Config::Writable, false, false},
        // a record that may be written in place stays; a new snapshot cannot be made there
        {"read-only directory, writable config.dat", false, Config::Writable, false, true},
        // a read-only config.dat is not replaced behind its owner's back
        {"writable directory, read-only config.dat", true, Config::ReadOnly, true, false},
        // an installed copy
        {"read-only directory and config.dat", false, Config::ReadOnly, true, true},
        {"read-only directory, no config.dat", false, Config::None, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layout layout(c.dataWritable, c.config);
        // The choice is made in a child process, so the answer comes back as one number: 1 for the
        // record in the user's directory, 2 for the snapshot there, 4 for the data in their place.
        // A portable copy gives 4, an installed one 7.
        const int chosen = RunUnprivileged([&] {
            const FilePlaces places = ChooseFilePlaces(layout.data, layout.user);
            return (places.record == layout.user ? 1 : 0) | (places.snapshot == layout.user ? 2 : 0) |
                   (places.data == layout.data ? 4 : 0);
        });
        // Has to come before the bits are read: 254 has bits 2 and 4 set and would pass for a real
        // choice.
        if (chosen == kCannotDrop)
            GTEST_SKIP() << "cannot drop to an unprivileged user here";
        // A negative number has to stop here too, since -1 has every bit set.
        ASSERT_GE(chosen, 0);
        EXPECT_TRUE(chosen & 4) << "the data are always read from the data directory";
        EXPECT_EQ((chosen & 1) != 0, c.recordApart) << "config.dat's place";
        EXPECT_EQ((chosen & 2) != 0, c.snapshotApart) << "zz.bmp's place";
    }
}

TEST(FilePlaces, AMissingDataDirectoryKeepsEverythingThere)
{
    TempDir root;
    // Neither directory exists. No permissions are involved, so this runs as the test's own user.
    const FilePlaces places = ChooseFilePlaces(root / "3d-city", root / "user");
    EXPECT_FALSE(places.RecordApart());
    EXPECT_EQ(places.snapshot, root / "3d-city");
}

// Each save reads back from where the next start reads it.
TEST(SettingsRecordSave, RenamesWritesInPlaceOrGoesToTheUsersDirectory)
{
    enum class Where {
        Renamed,
        InPlace,
        UsersDirectory
    };
    struct Case {
        const char* what;
        bool dataWritable;
        Config config;
        Where where;
    };
    const Case cases[] = {
        {"writable directory and config.dat", true, Config::Writable, Where::Renamed},
        {"writable directory, no config.dat", true, Config::None, Where::Renamed},
        {"read-only directory, writable config.dat", false, Config::Writable, Where::InPlace},
        {"read-only directory and config.dat", false, Config::ReadOnly, Where::UsersDirectory},
        {"read-only directory, no config.dat", false, Config::None, Where::UsersDirectory},
        {"writable directory, read-only config.dat", true, Config::ReadOnly, Where::UsersDirectory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layout layout(c.dataWritable, c.config);
        const std::vector<std::uint8_t> before = testkit::ReadBytes(layout.data / "config.dat");
        const ino_t inodeBefore = Inode(layout.data / "config.dat");

        const int result = RunUnprivileged([&] {
            const FilePlaces places = ChooseFilePlaces(layout.data, layout.user);
            SettingsRecord record;
            // 100 cannot be mistaken for the sums 0 to 3 returned below. Where config.dat is
            // absent the load must still succeed, from default.dat.
            if (LoadSettingsRecord(places, record) == SettingsLoad::NoFile)
                return 100;
            record.Speed = 12.5f;
            const bool saved = SaveSettingsRecord(places, record);
            SettingsRecord next;
            // The places are chosen afresh, as a new start would, because the save may just have
            // created the file in the user's directory. Asking for FromConfig rules out an answer
            // taken from default.dat.
            const bool readBack =
                LoadSettingsRecord(ChooseFilePlaces(layout.data, layout.user), next) == SettingsLoad::FromConfig &&
                next.Speed == 12.5f;
            return (saved ? 1 : 0) | (readBack ? 2 : 0);
        });
        if (result == kCannotDrop)
            GTEST_SKIP() << "cannot drop to an unprivileged user here";
        ASSERT_EQ(result, 3) << "saved (1) and read back by the next start (2)";

        const fs::path written =
            c.where == Where::UsersDirectory ? layout.user / "config.dat" : layout.data / "config.dat";
        const std::vector<std::uint8_t> after = testkit::ReadBytes(written);
        EXPECT_EQ(SpeedIn(after), 12.5f);
        if (c.where == Where::UsersDirectory) {
            EXPECT_EQ(testkit::ReadBytes(layout.data / "config.dat"), before)
                << "the data directory's file is untouched";
            // The directories made by the save are open to their owner alone.
            EXPECT_EQ(fs::status(layout.user).permissions(), fs::perms::owner_all);
            EXPECT_EQ(fs::status(layout.configHome).permissions(), fs::perms::owner_all) << "a new parent";
        } else {
            EXPECT_FALSE(fs::exists(layout.configHome)) << "nothing is written to the user's directory";
        }
        if (c.where == Where::InPlace) {
            EXPECT_EQ(Inode(written), inodeBefore) << "the same file, written in place";
        }
        // Without an earlier config.dat the inode before is 0 and there is nothing to compare, so
        // that row is left out.
        if (c.where == Where::Renamed && inodeBefore != 0) {
            EXPECT_NE(Inode(written), inodeBefore) << "a new file renamed over the old one";
        }
        // The file was laid out with 60 bytes, and a save into the data directory must carry over
        // the 14 from offset 46 on.
        if (c.config != Config::None && c.where != Where::UsersDirectory) {
            ASSERT_EQ(after.size(), 60u);
            EXPECT_TRUE(std::equal(after.begin() + 46, after.end(), before.begin() + 46)) << "the tail stays";
        }
        for (const fs::path& place : {layout.data, layout.user}) {
            // The user's directory does not exist after a save into the data directory. With an
            // error code the iterator is then simply empty, where the other constructor would
            // throw.
            std::error_code ignored;
            for (const fs::directory_entry& entry : fs::directory_iterator(place, ignored))
                EXPECT_NE(entry.path().filename().string().rfind(".config.dat.", 0), 0u) << "left " << entry.path();
        }
    }
}

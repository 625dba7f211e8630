// The settings record on disk: which file is read, config.dat before default.dat whatever
// its case and length, the bytes a save keeps, where a save fails, and the clean-up of
// saves a killed start left behind.
#include "settings/settings_record.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <numeric>
#include <unistd.h>

#include "kit/host/temp_dir.h"
#include "kit/host/unprivileged.h"
#include "settings/file_places.h"

namespace {

namespace fs = std::filesystem;

// Fills the buffer with consecutive values that wrap past 255, so a byte that is shifted, dropped
// or zeroed shows up in a comparison. Bytes(46) holds 1 to 46 and Bytes(60, 100) holds 100 to 159;
// neither contains a zero that could pass for zero fill.
std::vector<std::uint8_t> Bytes(size_t count, std::uint8_t first = 1)
{
    std::vector<std::uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// Copies the raw object, padding and reserved bytes included, so two records compare equal only
// when each byte agrees. Comparing fields one by one would miss changes in the bytes between them.
std::vector<std::uint8_t> RecordBytes(const SettingsRecord& record)
{
    std::vector<std::uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

// Every file in one directory, as a portable copy keeps them.
FilePlaces AllIn(const std::filesystem::path& directory)
{
    // The first place is the data directory. The tests that keep the record apart pass the user's
    // directory for the other two, while here all three agree, so a load and a save meet in the
    // same directory.
    return {directory, directory, directory};
}
FilePlaces AllIn(const TempDir& dir)
{
    return AllIn(dir.Path());
}

SettingsRecord ShippedDefaults()
{
    // Sets five fields only. The whole-record comparisons below call this function twice and
    // expect identical bytes, so whatever is not set here must come out the same on each call.
    SettingsRecord record;
    record.ScreenWidth = 1024;
    record.ScreenHeight = 768;
    record.ScreenFormat = 22;
    record.Speed = 10.0f;
    record.ViewMode = 1;
    return record;
}

// The shipped record with a speed of its own, to tell the files apart.
std::vector<std::uint8_t> RecordBytes(float speed)
{
    SettingsRecord record = ShippedDefaults();
    record.Speed = speed;
    return RecordBytes(record);
}

}  // namespace

TEST(SettingsRecordLoad, PrefersConfigOverDefault)
{
    TempDir dir;
    SettingsRecord config = ShippedDefaults();
    // 12.5 has an exact binary form, so the tests can compare the speed with plain equality after
    // a trip through the file.
    config.Speed = 12.5f;
    dir.Write("default.dat", RecordBytes(ShippedDefaults()));
    dir.Write("config.dat", RecordBytes(config));

    SettingsRecord loaded;
    EXPECT_EQ(LoadSettingsRecord(AllIn(dir), loaded), SettingsLoad::FromConfig);
    // Unary plus passes a copy of the field. The gtest macros bind their arguments by reference,
    // and a record of 46 bytes cannot have four-byte alignment, so a reference straight to one of
    // its four-byte fields could be misaligned.
    EXPECT_EQ(+loaded.Speed, 12.5f);
}

TEST(SettingsRecordLoad, FallsBackToDefaultAndThenToNothing)
{
    TempDir dir;
    SettingsRecord loaded;
    // The directory is still empty here. The default is written only after this check, so the two
    // results come from the same place before and after the file appears.
    EXPECT_EQ(LoadSettingsRecord(AllIn(dir), loaded), SettingsLoad::NoFile);

    dir.Write("default.dat", RecordBytes(ShippedDefaults()));
    EXPECT_EQ(LoadSettingsRecord(AllIn(dir), loaded), SettingsLoad::FromDefault);
    EXPECT_EQ(+loaded.ScreenWidth, 1024);
    EXPECT_EQ(+loaded.ViewMode, 1);
}

TEST(SettingsRecordLoad, FindsConfigWhateverItsCase)
{
    TempDir dir;
    SettingsRecord config = ShippedDefaults();
    config.ScreenWidth = 800;
    // No default.dat is written, so a lookup that respected case would end in NoFile instead of
    // quietly reading another file.
    dir.Write("CONFIG.DAT", RecordBytes(config));
    SettingsRecord loaded;
    EXPECT_EQ(LoadSettingsRecord(AllIn(dir), loaded), SettingsLoad::FromConfig);
    EXPECT_EQ(+loaded.ScreenWidth, 800);
}

// Files of every length: the first 46 bytes are copied as they are, missing ones read zero.
TEST(SettingsRecordLoad, CopiesFirstBytesOfFilesOfAnyLength)
{
    struct Case {
        const char* what;
        size_t size;
    };
    // The sizes sit on both sides of the 46-byte record: nothing at all, a part, one byte missing,
    // an exact fit and far too much.
    const Case cases[] = {
        {"empty", 0}, {"eight bytes", 8}, {"one short", 45}, {"exact", 46}, {"over-long", 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::vector<std::uint8_t> file = Bytes(c.size);
        dir.Write("config.dat", file);
        // A complete default.dat lies beside it, so an empty or short config.dat must still be
        // chosen and must not have its missing bytes filled from the default.
        dir.Write("default.dat", RecordBytes(ShippedDefaults()));

        // Starts from non-zero fields, so bytes the file lacks must actually be cleared; a load
        // that merely left them alone would fail the comparison.
        SettingsRecord loaded = ShippedDefaults();
        ASSERT_EQ(LoadSettingsRecord(AllIn(dir), loaded), SettingsLoad::FromConfig);
        // For the 45-byte file the expected bytes are 1 to 45 and then one zero; for the 4096-byte
        // file they are 1 to 46 and the rest is ignored.
        std::vector<std::uint8_t> expected(46, 0);
        std::copy_n(file.begin(), std::min<size_t>(46, c.size), expected.begin());
        EXPECT_EQ(RecordBytes(loaded), expected);
    }
}

TEST(SettingsRecordLoad, EightByteConfigGivesSizeAndZeroElsewhere)
{
    TempDir dir;
    // Two 32-bit integers in the machine's own byte order fill exactly the width and the height,
    // so each field checked after them lies beyond the end of the file.
    std::int32_t size[2] = {640, 480};
    std::vector<std::uint8_t> file(8);
    std::memcpy(file.data(), size, 8);
    dir.Write("config.dat", file);

    SettingsRecord loaded = ShippedDefaults();
    ASSERT_EQ(LoadSettingsRecord(AllIn(dir), loaded), SettingsLoad::FromConfig);
    EXPECT_EQ(+loaded.ScreenWidth, 640);
    EXPECT_EQ(+loaded.ScreenHeight, 480);
    EXPECT_EQ(+loaded.ScreenFormat, 0);
    EXPECT_EQ(+loaded.Speed, 0.0f);
    EXPECT_EQ(+loaded.ViewMode, 0);
}

TEST(SettingsRecordLoad, UnreadableConfigLeavesRecordAlone)
{
    TempDir dir;
    // A directory of that name is found but cannot be read as a file. Unlike permission bits, this
    // fails for root as well, so the test needs no change of user.
    std::filesystem::create_directory(dir / "config.dat");
    SettingsRecord loaded = ShippedDefaults();
    EXPECT_EQ(LoadSettingsRecord(AllIn(dir), loaded), SettingsLoad::ReadFailed);
    EXPECT_EQ(RecordBytes(loaded), RecordBytes(ShippedDefaults()));
}

TEST(SettingsRecordSave, SpeedSurvivesSaveAndLoad)
{
    TempDir dir;
    dir.Write("default.dat", RecordBytes(ShippedDefaults()));
    SettingsRecord record;
    // The record comes from default.dat, and the save has to create config.dat. That is why the
    // second load must report FromConfig.
    ASSERT_EQ(LoadSettingsRecord(AllIn(dir), record), SettingsLoad::FromDefault);
    record.Speed = 12.5f;
    ASSERT_TRUE(SaveSettingsRecord(AllIn(dir), record));

    SettingsRecord next;
    ASSERT_EQ(LoadSettingsRecord(AllIn(dir), next), SettingsLoad::FromConfig);
    EXPECT_EQ(+next.Speed, 12.5f);
    EXPECT_EQ(dir.Read("default.dat"), RecordBytes(ShippedDefaults())) << "default.dat is never written";
}

TEST(SettingsRecordSave, KeepsPaddingReservedAndTail)
{
    TempDir dir;
    // 46 bytes of record and a tail of 14, valued 100 to 159, so each offset has a value of its
    // own.
    std::vector<std::uint8_t> file = Bytes(60, 100);
    dir.Write("config.dat", file);
    SettingsRecord record;
    ASSERT_EQ(LoadSettingsRecord(AllIn(dir), record), SettingsLoad::FromConfig);
    record.Speed = 3.0f;
    ASSERT_TRUE(SaveSettingsRecord(AllIn(dir), record));

    // Bytes 18 and 19 lie between fields, bytes 32 to 45 are the reserved end of the record, and
    // bytes 46 to 59 are the tail. The speed takes bytes 24 to 27, the only ones this save was
    // asked to change.
    std::vector<std::uint8_t> saved = dir.Read("config.dat");
    ASSERT_EQ(saved.size(), 60u);
    EXPECT_TRUE(std::equal(saved.begin() + 18, saved.begin() + 20, file.begin() + 18)) << "padding";
    EXPECT_TRUE(std::equal(saved.begin() + 32, saved.end(), file.begin() + 32)) << "reserved bytes and tail";
    float speed;
    std::memcpy(&speed, saved.data() + 24, 4);
    EXPECT_EQ(speed, 3.0f);
}

// A config.dat that may not be written, in the place chosen for it: the save fails and
// the old file stays byte for byte, whatever the directory allows.
TEST(SettingsRecordSave, FailureOnAReadOnlyConfigKeepsTheOldFile)
{
    using std::filesystem::perms;
    const perms readOnly = perms::owner_read | perms::owner_exec | perms::others_read | perms::others_exec;
    // The writable directory is the harder case: POSIX lets a rename replace a read-only file when
    // its directory can be written, so a save through a temporary file must respect the file's own
    // permissions too.
    for (const perms directoryPerms : {readOnly, perms::all}) {
        SCOPED_TRACE(directoryPerms == readOnly ? "read-only directory" : "writable directory");
        TempDir dir;
        std::vector<std::uint8_t> old = Bytes(46);
        dir.Write("config.dat", old);
        // The file is written before either permission is tightened, since afterwards a test that
        // is not run as root could no longer create it.
        std::filesystem::permissions(dir / "config.dat", perms::owner_read | perms::others_read);
        std::filesystem::permissions(dir.Path(), directoryPerms);

        // Root ignores permission bits, so the save has to run as another user. The result comes
        // back as a number: 1 for a save that succeeded, 0 for one refused, and 254 when the user
        // could not be changed.
        int saved = RunUnprivileged([&] { return SaveSettingsRecord(AllIn(dir), ShippedDefaults()) ? 1 : 0; });
        if (saved == 254)
            GTEST_SKIP() << "cannot drop to an unprivileged user here";
        EXPECT_EQ(saved, 0) << "the save must report failure";
        EXPECT_EQ(dir.Read("config.dat"), old);
        // The empty braces make the end iterator, so this counts directory entries; the one left
        // must be config.dat.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary file left";
    }
}

TEST(SettingsRecordSave, FailureWhenDirectoryIsMissing)
{
    TempDir dir;
    EXPECT_FALSE(SaveSettingsRecord(AllIn(dir / "no-such-dir"), ShippedDefaults()));
}

// Kept apart, the user's config.dat comes first, then the data directory's, then default.dat.
TEST(SettingsRecordLoad, TheUsersConfigFirstWhenTheRecordIsKeptApart)
{
    struct Case {
        const char* what;
        bool userConfig, dataConfig;
        SettingsLoad source;
        float speed;
    };
    // The speed tells which file was read: 1 is default.dat, 2 the data directory's config.dat and
    // 3 the user's. The source alone could not tell the two config files apart.
    const Case cases[] = {
        {"all three", true, true, SettingsLoad::FromConfig, 3.0f},
        {"no user's config.dat", false, true, SettingsLoad::FromConfig, 2.0f},
        {"default.dat only", false, false, SettingsLoad::FromDefault, 1.0f},
        {"the user's config.dat only", true, false, SettingsLoad::FromConfig, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir data, user;
        data.Write("default.dat", RecordBytes(1.0f));
        if (c.dataConfig)
            data.Write("config.dat", RecordBytes(2.0f));
        if (c.userConfig)
            user.Write("CONFIG.DAT", RecordBytes(3.0f));
        SettingsRecord loaded;
        EXPECT_EQ(LoadSettingsRecord(FilePlaces {data.Path(), user.Path(), user.Path()}, loaded), c.source);
        EXPECT_EQ(+loaded.Speed, c.speed);
    }
}

TEST(SettingsRecordLoad, APortableCopyNeverReadsTheUsersDirectory)
{
    TempDir data, user;
    data.Write("default.dat", RecordBytes(1.0f));
    user.Write("config.dat", RecordBytes(3.0f));
    SettingsRecord loaded;
    // A speed of 3 would mean the user's config.dat was read. It would win over default.dat if
    // that directory were searched, so the result shows that it was left out.
    EXPECT_EQ(LoadSettingsRecord(ChooseFilePlaces(data.Path(), user.Path()), loaded), SettingsLoad::FromDefault);
    EXPECT_EQ(+loaded.Speed, 1.0f);
}

// Of config.dat and of stations.conf, which are saved the same way.
TEST(SettingsRecordSave, StaleSavesAreRemovedFromBothPlaces)
{
    for (const std::string name : {"config.dat", "stations.conf"}) {
        SCOPED_TRACE(name);
        TempDir data, user;
        // The two leftovers differ in age as well as suffix: one is dated an hour back, the other
        // keeps the time of its writing. Only the old one may go.
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (const TempDir* dir : {&data, &user}) {
            dir->Write("." + name + ".Kil1ed", {1});
            // The time is set after the write, because writing sets it to the present.
            fs::last_write_time(*dir / ("." + name + ".Kil1ed"), old);
            dir->Write("." + name + ".Young1", {1});
        }
        RemoveStaleSaves(FilePlaces {data.Path(), user.Path(), user.Path()});
        for (const TempDir* dir : {&data, &user}) {
            EXPECT_FALSE(fs::exists(*dir / ("." + name + ".Kil1ed"))) << dir->Path();
            EXPECT_TRUE(fs::exists(*dir / ("." + name + ".Young1"))) << "a save under way, perhaps";
        }
    }
}

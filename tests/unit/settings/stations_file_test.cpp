// stations.conf: what a text says (keys, comments, case, line ends), each kind of damage and
// its one line, the rewrite that keeps every line it does not own, and the file on disk:
// where it is read from and written to, an unreadable or oversized file, no file at all.
#include "settings/stations_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kit/host/files.h"
#include "kit/host/temp_dir.h"
#include "kit/host/unprivileged.h"
#include "settings/settings_record.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Handed to the parser along with the text, for use in its messages. The parse tests supply the
// content themselves, so nothing has to exist at this path.
constexpr const char* kName = "/x/stations.conf";

// A settings value in a form a test row can spell out.
StationSettings Settings(std::optional<char> station, std::optional<bool> network,
                         std::array<std::optional<std::string>, kStationCount> addresses = {})
{
    StationSettings settings;
    settings.station = station;
    settings.network = network;
    settings.addresses = addresses;
    return settings;
}

// Uses EXPECT throughout, so one call reports each field that differs. Failures point at these
// lines and not at the caller, which is why the table tests set a trace first.
void ExpectSame(const StationSettings& actual, const StationSettings& expected)
{
    EXPECT_EQ(actual.station, expected.station);
    EXPECT_EQ(actual.network, expected.network);
    for (std::size_t i = 0; i < actual.addresses.size(); ++i)
        EXPECT_EQ(actual.addresses[i], expected.addresses[i]) << "address of " << kStationNames[i];
}

// Line(3, "text") gives "kestrane: /x/stations.conf:3: text". Messages about the file as a whole
// carry no line number, so the tests spell those out.
std::string Line(int number, const std::string& text)
{
    return "kestrane: "s + kName + ":" + std::to_string(number) + ": " + text;
}

// Every file in one directory, as a portable copy keeps them.
FilePlaces AllIn(const fs::path& directory)
{
    return {directory, directory, directory};
}

// ---- Addresses and letters ----------------------------------------------------------

TEST(StationsFileWords, AnAddressIsADottedQuadAsTheSocketsTakeIt)
{
    const struct {
        std::string text;
        bool address;
    } cases[] = {
        {"192.168.0.1", true},
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"127.12.34.2", true},
        // Out of range, short, long, leading zeros, other notations.
        {"192.168.0.300", false},
        {"256.1.1.1", false},
        {"1.2.3", false},
        {"1.2.3.4.5", false},
        {"192.168.000.1", false},
        {"010.1.1.1", false},
        {"0x7f.0.0.1", false},
        {"2130706433", false},
        {"::1", false},
        {"station-est", false},
        // Nothing may stand around it, a NUL byte included.
        {"", false},
        {" 1.2.3.4", false},
        {"1.2.3.4 ", false},
        {"1.2.3.4\0"s, false},
        {"1.2.3.4\0junk"s, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsStationAddress(c.text), c.address) << QuotedForMessage(c.text);
}

TEST(StationsFileWords, StationLettersInEitherCaseAndNothingElse)
{
    // The index follows the order N, S, E, W, which is also the order of the addresses in
    // StationSettings. Changing it would attach addresses to the wrong stations.
    const struct {
        const char* text;
        std::optional<int> index;
    } cases[] = {
        {"N", 0},
        {"s", 1},
        {"E", 2},
        {"w", 3},
        {"X", std::nullopt},
        {"", std::nullopt},
        {"NS", std::nullopt},
        {"North", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StationIndex(c.text), c.index) << c.text;
}

TEST(StationsFileWords, QuotedTextShowsOnlyPrintableAsciiAndStaysShort)
{
    EXPECT_EQ(QuotedForMessage("abc 1.2"), "abc 1.2");
    // The escape byte and both UTF-8 bytes of the accented letter turn into \x and two hex digits.
    // The quote and the backslash are printable but are escaped too, so a quoted value cannot seem
    // to end early or imitate an escape.
    EXPECT_EQ(QuotedForMessage("\x1b[31m\"\\é"), "\\x1b[31m\\x22\\x5c\\xc3\\xa9");
    // Of 100 characters the first 40 stay and three dots follow, which keeps a long value from
    // flooding a message.
    EXPECT_EQ(QuotedForMessage(std::string(100, 'a')), std::string(40, 'a') + "...");
}

// ---- Reading ----------------------------------------------------------------------------

struct ParseCase {
    const char* what;
    std::string content;
    StationSettings expected;
    // The exact messages in the order of the lines that cause them; empty when the text is
    // accepted without a word.
    std::vector<std::string> problems;
};

TEST(StationsFileParse, KeysCommentsCaseAndLineEnds)
{
    // The problem list is empty in every row, because none of these forms counts as damage. An
    // address list shorter than four leaves the remaining stations unsaid.
    const ParseCase cases[] = {
        {"every key",
         "station = S\nnetwork = on\naddress.N = 10.0.0.1\naddress.S = 10.0.0.2\naddress.E = "
         "10.0.0.3\naddress.W = 10.0.0.4\n",
         Settings('S', true, {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"}),
         {}},
        {"nothing said", "", Settings(std::nullopt, std::nullopt), {}},
        {"comments, blank lines, spaces and tabs",
         "# a comment\n\n   # an indented one\n\t station\t=\tE  \n  \nnetwork=off\n",
         Settings('E', false),
         {}},
        {"a commented-out key says nothing",
         "# station = W\n#address.N = 10.0.0.9\n",
         Settings(std::nullopt, std::nullopt),
         {}},
        {"keys and words in any case",
         "STATION = w\nNetwork = ON\nAddress.e = 10.0.0.3\n",
         Settings('W', true, {std::nullopt, std::nullopt, "10.0.0.3"}),
         {}},
        {"line ends of another system, the last line without one",
         "station = N\r\nnetwork = on\r\naddress.W = 1.2.3.4",
         Settings('N', true, {std::nullopt, std::nullopt, std::nullopt, "1.2.3.4"}),
         {}},
        {"unknown keys are someone else's: not told",
         "colour = red\naddress.X = 1.2.3.4\nstation.name = hall\n",
         Settings(std::nullopt, std::nullopt),
         {}},
        {"the later of two lines counts", "station = S\nstation = E\n", Settings('E', std::nullopt), {}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new list for each row, so messages from one row cannot show up in the comparison of
        // the next.
        std::vector<std::string> problems;
        ExpectSame(ParseStationsFile(c.content, kName, problems), c.expected);
        EXPECT_EQ(problems, c.problems);
    }
}

// A message names the value that stays in force: the last good one read so far, or the built-in
// default if there was none. The default appears only in the message. After a bad address.N alone,
// the returned field is still empty, so a caller can tell that the file did not set it.
TEST(StationsFileParse, EachDamageIsOneLineNamingTheFileAndLineAndWhatIsKept)
{
    const ParseCase cases[] = {
        {"an address out of range",
         "station = S\n\naddress.N = 192.168.0.300\naddress.S = 10.0.0.2\n",
         Settings('S', std::nullopt, {std::nullopt, "10.0.0.2"}),
         {Line(3, "\"192.168.0.300\" is not an address; North keeps 192.168.0.1")}},
        {"each station keeps its own default",
         "address.S = 1.2.3\naddress.E =\naddress.W = 10.0.0.04\n",
         Settings(std::nullopt, std::nullopt),
         {Line(1, "\"1.2.3\" is not an address; South keeps 192.168.0.2"),
          Line(2, "\"\" is not an address; East keeps 192.168.0.3"),
          Line(3, "\"10.0.0.04\" is not an address; West keeps 192.168.0.4")}},
        {"a bad value after a good one keeps the good one",
         "address.N = 10.0.0.1\naddress.N = 10.0.0.1 # north\nstation = E\nstation = X\n",
         Settings('E', std::nullopt, {"10.0.0.1"}),
         {Line(2, "\"10.0.0.1 # north\" is not an address; North keeps 10.0.0.1"),
          Line(4, "\"X\" is not a station (N, S, E or W); the station stays East")}},
        {"a station that is none",
         "station = South\n",
         Settings(std::nullopt, std::nullopt),
         {Line(1, "\"South\" is not a station (N, S, E or W); the station stays North")}},
        {"network neither on nor off",
         "network = yes\n",
         Settings(std::nullopt, std::nullopt),
         {Line(1, "\"yes\" is not on or off; network rendering stays off")}},
        {"a line that is no key and value",
         "station = S\njust words\n= 1.2.3.4\nmy key = 1\n",
         Settings('S', std::nullopt),
         {Line(2, "not \"key = value\"; the line is ignored"), Line(3, "not \"key = value\"; the line is ignored"),
          Line(4, "not \"key = value\"; the line is ignored")}},
        {"control bytes",
         "station = \x1b[2JS\nnetwork = on\n",
         Settings(std::nullopt, true),
         {Line(1, "holds control bytes; the line is ignored")}},
        {"a line past the length cap",
         "station = S\naddress.N = " + std::string(kStationsLineMaxBytes, '1') + "\n",
         Settings('S', std::nullopt),
         {Line(2, "longer than 1024 bytes; the line is ignored")}},
        {"bytes that are no text quoted as such",
         "address.N = \xc3\xa9t\xc3\xa9\n",
         Settings(std::nullopt, std::nullopt),
         {Line(1, "\"\\xc3\\xa9t\\xc3\\xa9\" is not an address; North keeps 192.168.0.1")}},
        // A NUL anywhere makes it binary: even its good lines are not taken.
        {"a NUL byte",
         "station = S\nnetwork = on\n\0\n"s,
         Settings(std::nullopt, std::nullopt),
         {"kestrane: "s + kName + ": holds NUL bytes, so it is no text; the dialog's defaults are used"}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> problems;
        ExpectSame(ParseStationsFile(c.content, kName, problems), c.expected);
        EXPECT_EQ(problems, c.problems);
    }
}

TEST(StationsFileParse, AFileOfManyProblemsTellsTheFirstOnesAndHowManyMore)
{
    std::string content;
    for (int i = 0; i < 25; ++i)
        content += "junk\n";
    // Comes after the point where messages stop. It must still be taken, since the limit applies
    // to what is told and not to what is read.
    content += "station = W\n";
    std::vector<std::string> problems;
    ExpectSame(ParseStationsFile(content, kName, problems), Settings('W', std::nullopt));
    // An ASSERT, because the lines below index into the list and would run past its end if it were
    // shorter.
    ASSERT_EQ(problems.size(), kStationsProblemsTold + 1);
    EXPECT_EQ(problems.front(), Line(1, "not \"key = value\"; the line is ignored"));
    EXPECT_EQ(problems[kStationsProblemsTold - 1], Line(20, "not \"key = value\"; the line is ignored"));
    EXPECT_EQ(problems.back(), "kestrane: "s + kName + ": 5 more problems not told");
}

// ---- Rewriting --------------------------------------------------------------------------

struct RewriteCase {
    const char* what;
    std::string before;
    // A field left empty here is not written: its old line stays if there is one, and none is
    // appended if there is not.
    StationSettings settings;
    std::string after;
};

TEST(StationsFileRewrite, OwnKeysInPlaceMissingOnesAppendedEverythingElseKept)
{
    // Gives all six fields. In the first row the station and address.N lines are replaced where
    // they stand, and the four missing keys follow after "# end" in the order network, S, E, W.
    const StationSettings all = Settings('S', true, {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"});
    // A repeated key has each of its lines rewritten, because the parser lets the last one count
    // and a stale one left there would win. The over-long address line is one the parser ignores,
    // so it stays as it is and a new line is appended.
    const RewriteCase cases[] = {
        {"comments, unknown keys and damage stay where they were",
         "# hall B\nstation = N\ncolour = red\nrubbish\naddress.N = 192.168.0.300\n\n# end\n", all,
         "# hall B\nstation = S\ncolour = red\nrubbish\naddress.N = 10.0.0.1\n\n# end\nnetwork = on\n"
         "address.S = 10.0.0.2\naddress.E = 10.0.0.3\naddress.W = 10.0.0.4\n"},
        {"keys written as the user wrote them come out in our form, line ends kept", "  STATION=e\r\nNetwork = OFF\r\n",
         Settings('W', true), "station = W\r\nnetwork = on\r\n"},
        {"a last line without an end gets one before what is appended", "colour = red", Settings('E', std::nullopt),
         "colour = red\nstation = E\n"},
        {"every line of a repeated key agrees afterwards", "station = N\nstation = E\n", Settings('W', std::nullopt),
         "station = W\nstation = W\n"},
        {"a field not given keeps its line", "address.E = 1.2.3.4\nnetwork = on\n", Settings('N', std::nullopt),
         "address.E = 1.2.3.4\nnetwork = on\nstation = N\n"},
        {"a commented-out key and an over-long line are not ours",
         "# station = N\naddress.W = " + std::string(kStationsLineMaxBytes, '9') + "\n",
         Settings(std::nullopt, std::nullopt, {std::nullopt, std::nullopt, std::nullopt, "10.0.0.4"}),
         "# station = N\naddress.W = " + std::string(kStationsLineMaxBytes, '9') + "\naddress.W = 10.0.0.4\n"},
        {"the same settings give the same file", "station = S\nnetwork = on\n", Settings('S', true),
         "station = S\nnetwork = on\n"},
    };
    for (const RewriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RewriteStationsFile(c.before, c.settings), c.after);
    }
}

TEST(StationsFileRewrite, ANewFileSaysWhatItsKeysAreAndReadsBackAsWritten)
{
    const StationSettings all = Settings('E', false, {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"});
    const std::string written = RewriteStationsFile("", all);
    // rfind with position 0 can match only at the very start, so this checks that a new file opens
    // with a comment.
    EXPECT_EQ(written.rfind("# ", 0), 0u) << written;
    // Looks for the six lines as one unbroken block, which fixes their order and form while
    // leaving the wording of the comments above them free.
    EXPECT_NE(written.find("station = E\nnetwork = off\naddress.N = 10.0.0.1\naddress.S = 10.0.0.2\n"
                           "address.E = 10.0.0.3\naddress.W = 10.0.0.4\n"),
              std::string::npos)
        << written;
    std::vector<std::string> problems;
    // The explanatory comments must not disturb the parser, so the new file has to give back the
    // same settings without a single problem.
    ExpectSame(ParseStationsFile(written, kName, problems), all);
    EXPECT_TRUE(problems.empty());
}

// Whatever a text file held before, its rewrite reads back as the settings written: no old
// line of ours, damaged or repeated, outvotes them. Lines of keys of ours and others, good
// and bad values, comments, stray bytes and over-long lines, from a fixed seed.
TEST(StationsFileRewrite, ARewriteOfAnyTextReadsBackAsWhatItWrote)
{
    // The standard fixes the number sequence of mt19937 for a given seed, so a failing round turns
    // up again when the same build is run again.
    std::mt19937 random(2024);
    // Holds the generator by reference, so each pick moves the one shared sequence on. It returns
    // a copy, which lets the pieces be joined with plus.
    auto pick = [&random](const auto& list) { return list[random() % std::size(list)]; };
    const std::string keys[] = {"station", "network", "address.N", "address.s", "Address.W", "# station", "colour", ""};
    // Control and non-ASCII bytes are in the list, but no NUL: a single one would make the parser
    // refuse the whole text, and nothing could be read back.
    const std::string values[] = {"on", "OFF", "S", "e", "x", "1.2.3.4", "192.168.0.300", "", "\x01", "\xff"};
    const std::string spaces[] = {"", " ", "\t", "  "};
    // The empty end joins a fragment to the next one or leaves the last line unfinished, so the
    // rewrite must add a line end before it appends.
    const std::string ends[] = {"\n", "\r\n", "\n\n", ""};
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        // Gives 0 to 7 fragments. With none the text is empty, which covers the new file as well.
        for (int i = int(random() % 8); i > 0; --i) {
            // About one fragment in eight lacks its equals sign, and about one in twenty gets 1024
            // extra characters to push its line past the cap.
            text += pick(spaces) + pick(keys) + pick(spaces) + (random() % 8 ? "=" : "") + pick(spaces) + pick(values) +
                    (random() % 20 ? "" : std::string(kStationsLineMaxBytes, 'W')) + pick(ends);
        }
        // North and East are left empty on purpose, so the rewrite also runs with fields it was
        // not given.
        const StationSettings written = Settings(kStationLetters[random() % 4], random() % 2 == 0,
                                                 {std::nullopt, "10.0.0.2", std::nullopt, "10.0.0.4"});
        std::vector<std::string> problems;
        const StationSettings back = ParseStationsFile(RewriteStationsFile(text, written), kName, problems);
        SCOPED_TRACE("before: \"" + QuotedForMessage(text) + "\"");
        // Compares only the fields that were written. An old address.N line with a good value may
        // rightly survive, so ExpectSame would report differences that are no failure.
        EXPECT_EQ(back.station, written.station);
        EXPECT_EQ(back.network, written.network);
        EXPECT_EQ(back.addresses[1], written.addresses[1]);
        EXPECT_EQ(back.addresses[3], written.addresses[3]);
        // Stops at the first bad round; otherwise one mistake could repeat its report up to 2000
        // times.
        if (HasFailure())
            break;
    }
}

TEST(StationsFileOverlay, TheOverlaysFieldsWinWhereItHasThem)
{
    // Station and the South address are in both, so the overlay's win. East is only in the
    // overlay, while network, North and West are only in the base and stay.
    const StationSettings file = Settings('S', true, {"10.0.0.1", "10.0.0.2", std::nullopt, "10.0.0.4"});
    const StationSettings line = Settings('E', std::nullopt, {std::nullopt, "10.1.1.2", "10.1.1.3"});
    ExpectSame(Overlay(file, line), Settings('E', true, {"10.0.0.1", "10.1.1.2", "10.1.1.3", "10.0.0.4"}));
    // An overlay with nothing set must change nothing, so a caller can apply one without checking
    // it first.
    ExpectSame(Overlay(file, StationSettings {}), file);
}

// ---- On disk ----------------------------------------------------------------------------

class StationsFileOnDisk : public ::testing::Test {
protected:
    fs::path DataFile() const { return data / kStationsFileName; }
    fs::path UserFile() const { return user / kStationsFileName; }
    // The data directory comes first and the user's fills the other two places, so loads look in
    // the user's directory first and saves go there.
    FilePlaces Apart() const { return {data.Path(), user.Path(), user.Path()}; }

    // gtest builds a new fixture for each test, so each starts with two empty directories. Within
    // one test they are shared, and loops over cases have to clean up themselves.
    TempDir data, user;
};

TEST_F(StationsFileOnDisk, NoFileIsNoProblem)
{
    const StationsFileLoad load = LoadStationsFile(AllIn(data.Path()));
    // An empty path is how a load says that it found no file; the settings are then empty too, and
    // the absence is not reported as a problem.
    EXPECT_TRUE(load.path.empty());
    EXPECT_TRUE(load.problems.empty());
    ExpectSame(load.settings, StationSettings {});
}

// Read as config.dat is: the record's place first when it is apart, then the data directory;
// a portable copy never reads the user's directory.
TEST_F(StationsFileOnDisk, ReadFromWhereConfigDatIsReadInTheSameOrder)
{
    // The letter tells which file was read: W is written to the user's directory and E to the data
    // directory. In the last row a file exists but lies where a portable copy must not look, so no
    // station is found.
    const struct {
        const char* what;
        bool inUser, inData, apart;
        std::optional<char> station;
    } cases[] = {
        {"both, kept apart", true, true, true, 'W'},
        {"only the data directory's, kept apart", false, true, true, 'E'},
        {"both, a portable copy", true, true, false, 'E'},
        {"only the user's, a portable copy", true, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the fixture's directories, so files of the last round must go.
        // fs::remove merely returns false when there is nothing to remove.
        fs::remove(DataFile());
        fs::remove(UserFile());
        // The data directory's file gets a name in mixed case, so these rows also check that its
        // lookup ignores case.
        if (c.inData)
            testkit::WriteText(data / "Stations.CONF", "station = E\n");
        if (c.inUser)
            testkit::WriteText(UserFile(), "station = W\n");
        const StationsFileLoad load = LoadStationsFile(c.apart ? Apart() : AllIn(data.Path()));
        EXPECT_EQ(load.settings.station, c.station);
        EXPECT_TRUE(load.problems.empty());
        // DataFile() spells the name differently, so on a case-sensitive file system the removal
        // at the top of the loop would miss this file and leak it into the next case.
        fs::remove(data / "Stations.CONF");
    }
}

TEST_F(StationsFileOnDisk, ASaveReplacesTheWholeFileAndTheNextLoadReadsIt)
{
    // Holds a comment, an unknown key and values longer than those that replace them, so the
    // result shows what is kept as well as what is cut.
    testkit::WriteText(DataFile(), "# mine\naddress.N = 192.168.100.101\ncolour = red\nstation = W\nnetwork = off\n");
    std::vector<std::string> problems;
    ASSERT_TRUE(SaveStationsFile(AllIn(data.Path()), Settings('S', true, {"10.0.0.1"}), problems));
    EXPECT_TRUE(problems.empty());
    // The new file is shorter: nothing of the old one may stay behind it.
    EXPECT_EQ(testkit::ReadText(DataFile()), "# mine\naddress.N = 10.0.0.1\ncolour = red\nstation = S\nnetwork = on\n");
    // Counts the directory's entries: only the saved file may remain once the temporary one has
    // taken its place.
    EXPECT_EQ(std::distance(fs::directory_iterator(data.Path()), {}), 1) << "no temporary file left";

    const StationsFileLoad load = LoadStationsFile(AllIn(data.Path()));
    EXPECT_EQ(load.path, DataFile());
    ExpectSame(load.settings, Settings('S', true, {"10.0.0.1"}));
}

TEST_F(StationsFileOnDisk, KeptApartTheSaveGoesToTheUsersDirectoryFromTheDataDirectorysFile)
{
    testkit::WriteText(DataFile(), "# shipped for the hall\nstation = N\n");
    // The kestrane directory does not exist yet, so the save has to create it before it can write.
    const FilePlaces places {data.Path(), user / "kestrane", user / "kestrane"};
    std::vector<std::string> problems;
    ASSERT_TRUE(SaveStationsFile(places, Settings('W', false), problems));
    // The user has no file of their own yet, so the data directory's text is the base of the
    // rewrite. That is how its comment reaches the new file.
    EXPECT_EQ(testkit::ReadText(user / "kestrane" / kStationsFileName),
              "# shipped for the hall\nstation = W\nnetwork = off\n");
    // The directory made by the save must be open to its owner alone, without group or other bits.
    EXPECT_EQ(fs::status(user / "kestrane").permissions(), fs::perms::owner_all);
    EXPECT_EQ(testkit::ReadText(DataFile()), "# shipped for the hall\nstation = N\n") << "the data's file is only read";
    EXPECT_EQ(LoadStationsFile(places).settings.station, 'W');
}

TEST_F(StationsFileOnDisk, AFileThatCannotBeReadGivesTheDefaultsAndOneLine)
{
    // A directory under the file's name makes the read fail for any user, root included, so the
    // exact error text can be expected without changing user.
    fs::create_directory(DataFile());
    const StationsFileLoad load = LoadStationsFile(AllIn(data.Path()));
    ExpectSame(load.settings, StationSettings {});
    EXPECT_EQ(load.problems,
              std::vector<std::string> {"kestrane: " + DataFile().string() +
                                        ": cannot be read (Is a directory); the dialog's defaults are used"});
    // Nor can it be written over.
    std::vector<std::string> problems;
    // A save starts from the old text in order to keep the lines it does not own. If that text
    // cannot be read, it has to give up, and the message ends with what is lost this time: the
    // settings are not kept.
    EXPECT_FALSE(SaveStationsFile(AllIn(data.Path()), Settings('S', true), problems));
    EXPECT_EQ(problems,
              std::vector<std::string> {"kestrane: " + DataFile().string() +
                                        ": cannot be read (Is a directory); the station settings are not kept"});
}

TEST_F(StationsFileOnDisk, AFileWithoutReadPermissionGivesTheDefaultsAndOneLine)
{
    testkit::WriteText(DataFile(), "station = S\n");
    fs::permissions(DataFile(), fs::perms::owner_write);
    // The directory is opened to everyone so that the other user can reach the file. The refusal
    // then comes from the file's missing read permission and not from the path.
    fs::permissions(data.Path(), fs::perms::all);
    const std::string expected =
        "kestrane: " + DataFile().string() + ": cannot be read (Permission denied); the dialog's defaults are used";
    // Only a number comes back from the other user's run, so the whole comparison happens inside:
    // 1 means exactly the expected message and no station taken.
    const int told = RunUnprivileged([&] {
        const StationsFileLoad load = LoadStationsFile(AllIn(data.Path()));
        return load.problems == std::vector<std::string> {expected} && !load.settings.station ? 1 : 0;
    });
    if (told == 254)
        GTEST_SKIP() << "cannot drop to an unprivileged user here";
    EXPECT_EQ(told, 1);
}

// Past the cap only the lines before it are read, and the file is never rewritten: a
// rewrite would lose all that was not read.
TEST_F(StationsFileOnDisk, AHugeFileIsReadUpToTheCapAndNotRewritten)
{
    // The first line says E and the last, far past the cap, says W. As the later of two lines
    // counts, a result of E shows that the end was not read.
    std::string content = "station = E\n";
    // Each filler line has 103 bytes. After the 12 bytes of the first line, 636 of them reach byte
    // 65520, so the cap of 65536 falls inside the next one. That cut line must not be reported as
    // damage, since only one message is expected.
    while (content.size() < 3 * kStationsFileMaxBytes)
        content += "# " + std::string(100, 'x') + "\n";
    content += "station = W\n";
    testkit::WriteText(DataFile(), content);

    const StationsFileLoad load = LoadStationsFile(AllIn(data.Path()));
    EXPECT_EQ(load.settings.station, 'E');
    EXPECT_EQ(load.problems,
              std::vector<std::string> {"kestrane: " + DataFile().string() +
                                        ": longer than 65536 bytes; only the lines before that are read"});
    std::vector<std::string> problems;
    EXPECT_FALSE(SaveStationsFile(AllIn(data.Path()), Settings('S', true), problems));
    EXPECT_EQ(problems, std::vector<std::string> {"kestrane: " + DataFile().string() +
                                                  ": longer than 65536 bytes, so it is not rewritten (remove it and "
                                                  "Go writes a new one); the station settings are not kept"});
    // The refused save must leave the file whole, including the part past the cap that it had not
    // read.
    EXPECT_EQ(testkit::ReadText(DataFile()), content);
}

TEST_F(StationsFileOnDisk, ABinaryFileIsNotRewritten)
{
    // The s suffix keeps the bytes after the NUL; without it the string would end there and the
    // file would be ordinary text.
    const std::string content = "station = E\n\0\xff\xfe\n"s;
    testkit::WriteText(DataFile(), content);
    std::vector<std::string> problems;
    EXPECT_FALSE(SaveStationsFile(AllIn(data.Path()), Settings('S', true), problems));
    // Stops here if the count is wrong, because the next line reads the first entry.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find(": holds NUL bytes, so it is not rewritten"), std::string::npos) << problems[0];
    EXPECT_EQ(testkit::ReadText(DataFile()), content);
}

TEST_F(StationsFileOnDisk, ASaveThatCannotMakeItsPlaceSaysSo)
{
    // A plain file stands where a parent directory is needed. Nothing can be created beneath it,
    // not even by root, so the failure does not depend on permissions.
    testkit::WriteText(user / "file", "");
    const FilePlaces places {data.Path(), user / "file" / "kestrane", user / "file" / "kestrane"};
    std::vector<std::string> problems;
    EXPECT_FALSE(SaveStationsFile(places, Settings('S', true), problems));
    EXPECT_EQ(problems, std::vector<std::string> {"kestrane: could not make " + (user / "file" / "kestrane").string() +
                                                  "; the station settings are not kept"});
}

// A directory that takes no new file cannot take the temporary file either; an unchanged
// file is left as it is and that is no failure.
TEST_F(StationsFileOnDisk, AReadOnlyDirectoryKeepsAnUnchangedFileAndRefusesAChangedOne)
{
    testkit::WriteText(DataFile(), "station = S\nnetwork = on\n");
    // The file itself may be written by anyone: only the directory stands in the way.
    fs::permissions(DataFile(),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read | fs::perms::others_write);
    // Read and search without write: the file can still be found and opened, but no name can be
    // added to the directory or replaced in it.
    fs::permissions(data.Path(),
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    // Packs two checks into one number: 1 for the unchanged save that succeeds silently, 2 for the
    // changed one that fails with one message, so 3 means both held. The values stay below 4 and
    // cannot be mistaken for 254.
    const int result = RunUnprivileged([&] {
        std::vector<std::string> unchanged, changed;
        // These settings rewrite the text to exactly what it already is, so there is nothing to
        // write and the read-only directory does not matter.
        const bool same = SaveStationsFile(AllIn(data.Path()), Settings('S', true), unchanged);
        const bool other = SaveStationsFile(AllIn(data.Path()), Settings('E', true), changed);
        return (same && unchanged.empty() ? 1 : 0) | (!other && changed.size() == 1 ? 2 : 0);
    });
    // Gives the write permission back so that the temporary directory can be emptied and removed.
    // It comes before the skip, which leaves the test at once.
    fs::permissions(data.Path(), fs::perms::owner_all);
    if (result == 254)
        GTEST_SKIP() << "cannot drop to an unprivileged user here";
    EXPECT_EQ(result, 3);
    // The refused save to E must not have touched the file, although the file itself could be
    // written by the other user.
    EXPECT_EQ(testkit::ReadText(DataFile()), "station = S\nnetwork = on\n");
}

}  // namespace

// Regional number text in the classic locale and in de_DE.UTF-8 (comma decimals, point
// grouping), which the build generates into its own tree and the tests reach via LOCPATH.
#include "platform/os/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "kit/host/environment.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using os::NumberText;

constexpr const char* kGerman = "de_DE.UTF-8";
using testkit::SetVariable;

// glibc 2.36's newlocale leaks its parsed copy of LOCPATH on every call; those blocks are kept
// out of the sanitizer's leak report.
NumberText LoadLocale(const char* name)
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler glibcLeak;
#endif
    return NumberText::FromLocaleName(name);
}

NumberText LoadEnvironment()
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler glibcLeak;
#endif
    return NumberText::FromEnvironment();
}

// Points glibc at the build's locales and gives the environment back afterwards.
class NumberTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("LOCPATH", KESTRANE_TEST_LOCALES, 1);
        m_de = LoadLocale(kGerman);
        ASSERT_EQ(m_de.DecimalSeparator(), ",") << "the build makes " << kGerman << " in " << KESTRANE_TEST_LOCALES;
        ASSERT_EQ(m_de.ThousandsSeparator(), ".");
    }

    NumberText m_c = LoadLocale("C");
    NumberText m_de {"?", "?"};

private:
    testkit::SavedVariables m_saved {"LOCPATH", "LC_ALL", "LC_NUMERIC", "LANG"};  // the ones tests change
};

TEST_F(NumberTextTest, UnknownOrEmptyLocaleNamesGiveTheClassicSeparators)
{
    for (const char* name : {"C", "xx_XX.UTF-8", "de_DE.NOSUCHCODESET", "", "/etc/passwd"}) {
        const NumberText text = LoadLocale(name);
        EXPECT_EQ(text.DecimalSeparator(), ".") << name;
        EXPECT_EQ(text.ThousandsSeparator(), ",") << name;
    }
    EXPECT_EQ(LoadLocale(nullptr).DecimalSeparator(), ".");
}

// FromEnvironment takes the first non-empty of LC_ALL, LC_NUMERIC and LANG, and only that one.
TEST_F(NumberTextTest, FromEnvironmentFollowsTheLocaleVariables)
{
    struct Case {
        const char* lcAll;
        const char* lcNumeric;
        const char* lang;
        const char* decimal;
    };
    const Case cases[] = {
        {"xx_XX.UTF-8", nullptr, nullptr, "."},
        {"xx_XX.UTF-8", kGerman, kGerman, "."},  // an unknown LC_ALL does not fall through
        {kGerman, "C", "C", ","},
        {"", kGerman, "C", ","},  // empty counts as unset
        {nullptr, "C", kGerman, "."},
        {nullptr, nullptr, kGerman, ","},
        {nullptr, "", "", "."},
        {nullptr, nullptr, nullptr, "."},
    };
    for (const Case& c : cases) {
        SetVariable("LC_ALL", c.lcAll);
        SetVariable("LC_NUMERIC", c.lcNumeric);
        SetVariable("LANG", c.lang);
        EXPECT_EQ(LoadEnvironment().DecimalSeparator(), c.decimal)
            << "LC_ALL=" << (c.lcAll ? c.lcAll : "(unset)") << " LC_NUMERIC=" << (c.lcNumeric ? c.lcNumeric : "(unset)")
            << " LANG=" << (c.lang ? c.lang : "(unset)");
    }
}

TEST_F(NumberTextTest, FormatSingleWritesAtMostSevenSignificantDigits)
{
    struct Case {
        float value;
        const char* c;
        const char* de;
    };
    const Case cases[] = {
        // plain decimals, the locale's separator, sign only for negatives
        {250.5f, "250.5", "250,5"},
        {1118.0f, "1118", "1118"},
        {3000.0f, "3000", "3000"},
        {-1.0f, "-1", "-1"},
        {0.0f, "0", "0"},
        {-0.0f, "0", "0"},
        {-0.0697565f, "-0.0697565", "-0,0697565"},
        {0.1f, "0.1", "0,1"},
        {0.15f, "0.15", "0,15"},
        {123456.7f, "123456.7", "123456,7"},
        // seven digits stay plain and ungrouped, eight switch to the exponent form
        {1234567.0f, "1234567", "1234567"},
        {9999999.0f, "9999999", "9999999"},
        {12345678.0f, "1.234568E+07", "1,234568E+07"},
        {1e7f, "1E+07", "1E+07"},
        // small magnitudes: the exponent after rounding decides (float 1E-04 is just below it)
        {1e-4f, "0.0001", "0,0001"},
        {9.999999e-05f, "9.999999E-05", "9,999999E-05"},
        {1e-5f, "1E-05", "1E-05"},
        {1.5e-8f, "1.5E-08", "1,5E-08"},
        {-8.742278e-08f, "-8.742278E-08", "-8,742278E-08"},
        // the ends of the type
        {FLT_MAX, "3.402823E+38", "3,402823E+38"},
        {-FLT_MAX, "-3.402823E+38", "-3,402823E+38"},
        {FLT_MIN, "1.175494E-38", "1,175494E-38"},
        {std::numeric_limits<float>::denorm_min(), "1.401298E-45", "1,401298E-45"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_c.FormatSingle(c.value), c.c) << c.value;
        EXPECT_EQ(m_de.FormatSingle(c.value), c.de) << c.value;
    }
}

TEST_F(NumberTextTest, FormatDoubleWritesAtMostFifteenSignificantDigits)
{
    struct Case {
        double value;
        const char* c;
        const char* de;
    };
    const Case cases[] = {
        {0.1, "0.1", "0,1"},
        {250.5, "250.5", "250,5"},
        {-0.0, "0", "0"},
        {1.0 / 3.0, "0.333333333333333", "0,333333333333333"},
        {2.0 / 3.0, "0.666666666666667", "0,666666666666667"},
        {12345678.0, "12345678", "12345678"},
        {static_cast<double>(0.1f), "0.100000001490116", "0,100000001490116"},
        // fifteen digits stay plain, sixteen switch to the exponent form
        {999999999999999.0, "999999999999999", "999999999999999"},
        {123456789012345.0, "123456789012345", "123456789012345"},
        {1234567890123456.0, "1.23456789012346E+15", "1,23456789012346E+15"},
        {1e15, "1E+15", "1E+15"},
        {0.0001, "0.0001", "0,0001"},
        {1e-5, "1E-05", "1E-05"},
        // three exponent digits when needed
        {1e100, "1E+100", "1E+100"},
        {DBL_MAX, "1.79769313486232E+308", "1,79769313486232E+308"},
        {-1e-300, "-1E-300", "-1E-300"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_c.FormatDouble(c.value), c.c) << c.value;
        EXPECT_EQ(m_de.FormatDouble(c.value), c.de) << c.value;
    }
}

// Not-a-number and the infinities get fixed texts that never read back as numbers.
TEST_F(NumberTextTest, SpecialValuesWriteTextsThatDoNotParse)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Inf"},
        {-std::numeric_limits<double>::infinity(), "-Inf"},
    };
    for (const Case& c : cases) {
        for (const NumberText* text : {&m_c, &m_de}) {
            EXPECT_EQ(text->FormatSingle(static_cast<float>(c.value)), c.text);
            EXPECT_EQ(text->FormatDouble(c.value), c.text);
            EXPECT_EQ(text->FormatFixed(c.value, 2), c.text);
            EXPECT_EQ(text->FormatGrouped(c.value), c.text);
            EXPECT_FALSE(text->ParseSingle(c.text).has_value()) << c.text;
            EXPECT_FALSE(text->ParseDouble(c.text).has_value()) << c.text;
        }
    }
}

// Patterns "0.00" and "0.0": the decimal digits of the value are rounded, halves away from zero.
TEST_F(NumberTextTest, FormatFixedRoundsHalfAwayFromZero)
{
    struct Case {
        double value;
        int decimals;
        const char* c;
        const char* de;
    };
    const Case cases[] = {
        // frame rates and speeds in km/h as the status line shows them
        {61.27, 2, "61.27", "61,27"},
        {30 / (0.5 + 0.00001), 2, "60.00", "60,00"},
        {10 * 3.6, 1, "36.0", "36,0"},
        {12.5 * 3.6, 1, "45.0", "45,0"},
        {-1 * 3.6, 1, "-3.6", "-3,6"},
        // exact halves go away from zero, not to the even neighbour
        {0.125, 2, "0.13", "0,13"},
        {2.25, 1, "2.3", "2,3"},
        {-2.25, 1, "-2.3", "-2,3"},
        {0.005, 2, "0.01", "0,01"},
        // halves as written, though the nearest binary value lies just below them
        {1.005, 2, "1.01", "1,01"},
        {0.995, 2, "1.00", "1,00"},
        // carries into a new leading digit, and below the first kept decimal
        {9.96, 1, "10.0", "10,0"},
        {999.999, 2, "1000.00", "1000,00"},
        {0.006, 2, "0.01", "0,01"},
        {0.0006, 2, "0.00", "0,00"},
        // at least one integer digit; no sign when the value rounds to zero
        {0.0, 2, "0.00", "0,00"},
        {0.5, 1, "0.5", "0,5"},
        {-0.004, 2, "0.00", "0,00"},
        {-0.04, 1, "0.0", "0,0"},
        {-0.05, 1, "-0.1", "-0,1"},
        // no grouping, large magnitudes written out in full
        {1234567.891, 2, "1234567.89", "1234567,89"},
        {1e20, 1, "100000000000000000000.0", "100000000000000000000,0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_c.FormatFixed(c.value, c.decimals), c.c) << c.value;
        EXPECT_EQ(m_de.FormatFixed(c.value, c.decimals), c.de) << c.value;
    }
}

// Pattern "###,###,###": a whole number grouped by threes, nothing when it rounds to 0.
TEST_F(NumberTextTest, FormatGroupedWritesWholeNumbersInThousands)
{
    struct Case {
        double value;
        const char* c;
        const char* de;
    };
    const Case cases[] = {
        {123, "123", "123"},
        {1000, "1,000", "1.000"},
        {100000, "100,000", "100.000"},
        {1234567, "1,234,567", "1.234.567"},
        {12345678, "12,345,678", "12.345.678"},
        {123456789, "123,456,789", "123.456.789"},
        {1234567890, "1,234,567,890", "1.234.567.890"},  // more digits than the pattern
        // rounding half away from zero, also across a group boundary
        {2.5, "3", "3"},
        {0.5, "1", "1"},
        {999.5, "1,000", "1.000"},
        {2047.99, "2,048", "2.048"},
        {-1234.5, "-1,235", "-1.235"},
        // rounds to zero: the empty text, with no sign
        {0, "", ""},
        {0.4, "", ""},
        {-0.4, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_c.FormatGrouped(c.value), c.c) << c.value;
        EXPECT_EQ(m_de.FormatGrouped(c.value), c.de) << c.value;
    }
}

TEST_F(NumberTextTest, ParseReadsNumbersInTheLocaleFormat)
{
    struct Case {
        const char* c;
        const char* de;
        double expected;  // short decimals, so the float is this value rounded once more
    };
    const Case cases[] = {
        {"1280", "1280", 1280},
        {"0", "0", 0},
        {"00012", "00012", 12},
        {" 12 ", " 12 ", 12},
        {"   -7   ", "   -7   ", -7},
        {"+5", "+5", 5},
        {"-5", "-5", -5},
        {"250.5", "250,5", 250.5},
        {".5", ",5", 0.5},
        {"5.", "5,", 5},
        {"-.25", "-,25", -0.25},
        {"-0.0697565", "-0,0697565", -0.0697565},
        {"1E-05", "1E-05", 1e-5},
        {"1e+07", "1e+07", 1e7},
        {"1E5", "1E5", 1e5},
        {"2.5e3", "2,5e3", 2500},
        {"5.E2", "5,E2", 500},
        {"-8.742278E-08", "-8,742278E-08", -8.742278e-08},
        {"1.234568E+07", "1,234568E+07", 1.234568e7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_c.ParseDouble(c.c), std::optional<double>(c.expected)) << c.c;
        EXPECT_EQ(m_de.ParseDouble(c.de), std::optional<double>(c.expected)) << c.de;
        const auto single = std::optional<float>(static_cast<float>(c.expected));
        EXPECT_EQ(m_c.ParseSingle(c.c), single) << c.c;
        EXPECT_EQ(m_de.ParseSingle(c.de), single) << c.de;
    }
}

TEST_F(NumberTextTest, ParseRejectsAnythingElse)
{
    const std::string common[] = {
        // nothing, or no digits
        "",
        " ",
        "    ",
        "+",
        "-",
        "E5",
        "e5",
        "+E5",
        // letters, words and other notations
        "abc",
        "12a",
        "a12",
        "1f",
        "inf",
        "Inf",
        "-inf",
        "infinity",
        "nan",
        "NaN",
        "0x10",
        "0x1p3",
        "$5",
        "5%",
        "(5)",
        "1_000",
        // signs and spaces in the wrong places
        "+-5",
        "--5",
        "- 5",
        "5-",
        "5+",
        "1 2",
        "\t12",
        "12\t",
        "\n12",
        // malformed exponents
        "1e",
        "1E+",
        "1E-",
        "1e5x",
        "1e 5",
        "1ee5",
        "1E+-5",
        // bytes that are not ASCII digits, and embedded NULs
        "\xD9\xA1\xD9\xA2",
        "\xEF\xBC\x91",
        "12\xC3\xA9",
        "\xFF",
        std::string("12\0"
                    "3",
                    4),
        std::string("\0", 1),
        std::string("1\0", 2),
    };
    // a lone or doubled separator, the other locale's separator, grouping
    const std::string classicOnly[] = {".", ",", "1,5", ",5", "1,234.5", "1,234", "1.2.3", "1..2", ".e5"};
    const std::string germanOnly[] = {",", ".", "1.5", ".5", "1.234,5", "1.234", "1,2,3", "1,,2", ",e5"};
    for (const std::string& text : common) {
        for (const NumberText* locale : {&m_c, &m_de}) {
            EXPECT_EQ(locale->ParseSingle(text), std::nullopt) << '"' << text << '"';
            EXPECT_EQ(locale->ParseDouble(text), std::nullopt) << '"' << text << '"';
        }
    }
    for (const std::string& text : classicOnly) {
        EXPECT_EQ(m_c.ParseSingle(text), std::nullopt) << text;
        EXPECT_EQ(m_c.ParseDouble(text), std::nullopt) << text;
    }
    for (const std::string& text : germanOnly) {
        EXPECT_EQ(m_de.ParseSingle(text), std::nullopt) << text;
        EXPECT_EQ(m_de.ParseDouble(text), std::nullopt) << text;
    }
}

// Overflow of the type fails; underflow reads as zero or a subnormal.
TEST_F(NumberTextTest, ParseChecksTheRangeOfTheType)
{
    struct Case {
        std::string text;
        std::optional<float> single;
        std::optional<double> dbl;
    };
    const Case cases[] = {
        {"3.4028235E+38", FLT_MAX, 3.4028235e38},
        {"3.40282356E+38", FLT_MAX, 3.40282356e38},  // just below the midpoint to infinity
        {"3.4028236E+38", std::nullopt, 3.4028236e38},
        {"-3.4028236E+38", std::nullopt, -3.4028236e38},
        {"1E+39", std::nullopt, 1e39},
        {"1.7976931348623157E+308", std::nullopt, DBL_MAX},
        {"1E+309", std::nullopt, std::nullopt},
        {"-1E+309", std::nullopt, std::nullopt},
        {"1e99999999999999999999999", std::nullopt, std::nullopt},
        {"1E-40", 1e-40f, 1e-40},
        {"1E-50", 0.0f, 1e-50},
        {"-1E-50", -0.0f, -1e-50},
        {"1E-400", 0.0f, 0.0},
        {"1e-99999999999999999999999", 0.0f, 0.0},
        {"0E+99999", 0.0f, 0.0},
        // leading zeros and long mantissas move the magnitude, not the digit count
        {"0." + std::string(60, '0') + "1E+100", std::nullopt, 1e39},
        {"1" + std::string(60, '0') + "E-110", 0.0f, 1e-50},
        {"1" + std::string(60, '0') + "E-100", 1e-40f, 1e-40},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_c.ParseSingle(c.text), c.single) << c.text;
        EXPECT_EQ(m_c.ParseDouble(c.text), c.dbl) << c.text;
    }
    EXPECT_TRUE(std::signbit(*m_c.ParseSingle("-1E-50")));
}

// A float midpoint nudged up by less than half a double ulp: going through double would
// land on the midpoint and round to even, i.e. down.
TEST_F(NumberTextTest, ParseSingleRoundsTheTextDirectlyToFloat)
{
    const float above = std::nextafter(1.0f, 2.0f);
    EXPECT_EQ(m_c.ParseSingle("1.0000000596046448"), above);
    EXPECT_EQ(m_de.ParseSingle("-1,0000000596046448"), -above);
    EXPECT_EQ(m_c.ParseSingle("1.0000000596046446"), 1.0f);
}

// The text arrives as a view without a terminator; what lies beyond must not count.
TEST_F(NumberTextTest, ParseStopsAtTheEndOfTheView)
{
    const std::string backing = "1E5,5x";
    EXPECT_EQ(m_de.ParseDouble(std::string_view(backing.data(), 1)), 1.0);
    EXPECT_EQ(m_de.ParseDouble(std::string_view(backing.data(), 2)), std::nullopt);
    EXPECT_EQ(m_de.ParseDouble(std::string_view(backing.data() + 2, 2)), 5.0);
    EXPECT_EQ(m_de.ParseDouble(std::string_view(backing.data() + 2, 3)), 5.5);

    // Heap blocks of exactly the text's size, so a read past the end trips the sanitizer.
    for (const char* text : {"250,5", "12", "1E", "-", "1,", " ", "1E+"}) {
        const std::vector<char> exact(text, text + std::strlen(text));
        const std::string_view view(exact.data(), exact.size());
        EXPECT_EQ(m_de.ParseSingle(view), m_de.ParseSingle(std::string(text))) << text;
        EXPECT_EQ(m_de.ParseDouble(view), m_de.ParseDouble(std::string(text))) << text;
    }
}

TEST_F(NumberTextTest, ParseCopesWithVeryLongText)
{
    constexpr std::size_t kLength = 40000;
    struct Case {
        std::string text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {std::string(kLength, '9'), std::nullopt},
        {std::string(kLength, 'x'), std::nullopt},
        {std::string(kLength, ' '), std::nullopt},
        {std::string(kLength, '\xFF'), std::nullopt},
        {std::string(kLength, ','), std::nullopt},
        {std::string(kLength / 2, ' ') + "7" + std::string(kLength / 2, ' '), 7.0},
        {"0," + std::string(kLength, '0') + "1", 0.0},
        {"1" + std::string(kLength, '0') + "E-39992", 1e8},
        {std::string(kLength, '1') + "x", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_de.ParseDouble(c.text), c.expected) << c.text.substr(0, 20);
        const auto single = c.expected ? std::optional<float>(static_cast<float>(*c.expected)) : std::nullopt;
        EXPECT_EQ(m_de.ParseSingle(c.text), single) << c.text.substr(0, 20);
    }
}

// Seven digits do not always pin a float down: reading back may miss x by up to half a unit
// in the seventh digit plus the half ulp of rounding that decimal to float.
double SevenDigitRoundTripBound(float x, float back)
{
    const double magnitude = std::fabs(static_cast<double>(x));
    int decade = static_cast<int>(std::floor(std::log10(magnitude)));
    if (std::pow(10.0, decade + 1) <= magnitude) {
        ++decade;
    }
    if (std::pow(10.0, decade) > magnitude) {
        --decade;
    }
    const float larger = std::max(std::fabs(x), std::fabs(back));
    const double ulp = std::max(std::ldexp(1.0, std::ilogb(larger) - 23), std::ldexp(1.0, -149));
    return 0.5 * std::pow(10.0, decade - 6) + 0.5 * ulp;
}

TEST_F(NumberTextTest, SingleTextReadsBackToTheSameValueOrItsSevenDigitNeighbour)
{
    std::vector<float> values = {FLT_MAX, FLT_MIN,     std::numeric_limits<float>::denorm_min(),
                                 1118.0f, 250.5f,      -0.0697565f,
                                 1e7f,    16777216.0f, 0.1f};
    for (std::uint32_t bits = 1; bits < 0x7f800000u; bits += 99991u) {
        float x;
        std::memcpy(&x, &bits, sizeof x);
        values.push_back(x);
        values.push_back(-x);
    }
    for (const float x : values) {
        for (const NumberText* locale : {&m_c, &m_de}) {
            const std::string text = locale->FormatSingle(x);
            const std::optional<float> back = locale->ParseSingle(text);
            ASSERT_TRUE(back.has_value()) << text;
            EXPECT_LE(std::fabs(static_cast<double>(*back) - x), SevenDigitRoundTripBound(x, *back))
                << text << " from " << x;
        }
    }
    // Values of seven digits or fewer come back exactly.
    for (const float x : {1118.0f, 250.5f, -0.0697565f, 1e7f, 0.1f, -8.742278e-08f, 3000.0f}) {
        EXPECT_EQ(m_de.ParseSingle(m_de.FormatSingle(x)), x);
    }
}

// Separators of several bytes, as some locales have (here U+066B and U+202F).
TEST_F(NumberTextTest, MultiByteSeparatorsAreWrittenAndReadWhole)
{
    const NumberText arabic("\xD9\xAB", "\xE2\x80\xAF");
    EXPECT_EQ(arabic.FormatSingle(250.5f), "250\xD9\xAB"
                                           "5");
    EXPECT_EQ(arabic.FormatDouble(-8.742278e-08), "-8\xD9\xAB"
                                                  "742278E-08");
    EXPECT_EQ(arabic.FormatFixed(61.27, 2), "61\xD9\xAB"
                                            "27");
    EXPECT_EQ(arabic.FormatGrouped(1234567), "1\xE2\x80\xAF"
                                             "234\xE2\x80\xAF"
                                             "567");

    EXPECT_EQ(arabic.ParseDouble("250\xD9\xAB"
                                 "5"),
              250.5);
    EXPECT_EQ(arabic.ParseDouble("\xD9\xAB"
                                 "5"),
              0.5);
    EXPECT_EQ(arabic.ParseDouble("250\xD9\xAB"), 250.0);
    EXPECT_EQ(arabic.ParseDouble("250\xD9"), std::nullopt);  // the separator cut short
    EXPECT_EQ(arabic.ParseDouble("250\xD9"
                                 "5"),
              std::nullopt);
    EXPECT_EQ(arabic.ParseDouble("250\xD9\xAC"
                                 "5"),
              std::nullopt);
    EXPECT_EQ(arabic.ParseDouble("250.5"), std::nullopt);
    EXPECT_EQ(arabic.ParseDouble("1\xE2\x80\xAF"
                                 "234"),
              std::nullopt);
}

}  // namespace

// The rider-state text: the seven tagged numbers the North station writes, in the regional
// format, and the receivers' cut of them by position, with what a bad or over-long text
// reports.
#include "kit/host/environment.h"
#include "protocol/state_message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace std::string_literals;

namespace {

const os::NumberText kClassic(".", ",");

// The environment's comma locale, made by the build; the variables are given back after.
class StateMessageCommaLocale : public ::testing::Test {
protected:
private:
    testkit::ScopedVariable m_locales {"LOCPATH", KESTRANE_TEST_LOCALES};
    testkit::ScopedVariable m_locale {"LC_ALL", "de_DE.UTF-8"};
};

// ---- Writing and reading back ---------------------------------------------------------

struct MessageCase {
    float speed;
    D3DVECTOR pos;
    D3DVECTOR dirV;
    const char* expected;
};

TEST(StateMessageText, SevenTaggedShortestNumbers)
{
    const MessageCase cases[] = {
        // A rider at its start, looking north.
        {10.0f, {1118.0f, 0.0f, 10.0f}, {0.0f, 1.0f, 0.0f}, "VV10_PX1118_PY0_PZ10_VX0_VY1_VZ0"},
        // Signs, seven digits and the exponent form; "-" is no separator for the receiver.
        {-2.5f,
         {-250.5f, 1234567.0f, 0.125f},
         {-0.0697565f, 0.9975641f, -8.742278E-08f},
         "VV-2.5_PX-250.5_PY1234567_PZ0.125_VX-0.0697565_VY0.9975641_VZ-8.742278E-08"},
        {0.0f,
         {12345678.0f, 1E-05f, 3.4028235E+38f},
         {1.0f / 3.0f, 0.0f, -1.0f},
         "VV0_PX1.234568E+07_PY1E-05_PZ3.402823E+38_VX0.3333333_VY0_VZ-1"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string message = FormatStateMessage(c.speed, c.pos, c.dirV, kClassic);
        EXPECT_EQ(message, c.expected);
        EXPECT_EQ(std::count(message.begin(), message.end(), '_'), 6);
    }
}

TEST(StateMessageText, TheReceiversCutGivesBackWhatWasSent)
{
    const MessageCase cases[] = {
        {10.0f, {1118.0f, 0.0f, 10.0f}, {0.0f, 1.0f, 0.0f}, ""},
        {-2.5f, {-250.5f, 1234567.0f, 0.125f}, {-0.0697565f, 0.9975641f, -8.742278E-08f}, ""},
        {33.3f, {1118.123f, -77.77f, 1.5E-07f}, {0.7071068f, -0.7071068f, 0.0f}, ""},
    };
    for (const MessageCase& c : cases) {
        const std::string message = FormatStateMessage(c.speed, c.pos, c.dirV, kClassic);
        SCOPED_TRACE(message);
        const ParsedState parsed = ParseStateMessage(message, kClassic);
        ASSERT_TRUE(parsed.Ok());
        EXPECT_EQ(float(parsed.speed), c.speed);
        EXPECT_EQ(parsed.position[0], c.pos.x);
        EXPECT_EQ(parsed.position[1], c.pos.y);
        EXPECT_EQ(parsed.position[2], c.pos.z);
        EXPECT_EQ(float(parsed.viewX), c.dirV.x);
        EXPECT_EQ(float(parsed.viewY), c.dirV.y);
        EXPECT_EQ(float(parsed.viewZ), c.dirV.z);
    }
}

TEST_F(StateMessageCommaLocale, TheStateMessageWritesTheLocalesDecimalComma)
{
    std::optional<os::NumberText> comma;
    {
#if defined(__SANITIZE_ADDRESS__)
        __lsan::ScopedDisabler glibcLeak;
#endif
        comma.emplace(os::NumberText::FromLocaleName("de_DE.UTF-8"));
    }
    ASSERT_EQ(comma->DecimalSeparator(), ",");
    const std::string message = FormatStateMessage(10.0f, {1118.0f, 250.5f, 10.0f}, {0.0f, 1.0f, 0.0f}, *comma);
    EXPECT_EQ(message, "VV10_PX1118_PY250,5_PZ10_VX0_VY1_VZ0");
    const ParsedState parsed = ParseStateMessage(message, *comma);
    ASSERT_TRUE(parsed.Ok());
    EXPECT_EQ(parsed.position[1], 250.5f);
}

// ---- The cut and conversion of the state text -----------------------------------------

TEST(StateMessage, FieldsAreCutByPositionAndConvertedInTheirPrecision)
{
    struct Row {
        std::string text;
        double speed;
        float px, py, pz;
        double vx, vy, vz;
    };
    const Row rows[] = {
        {"VV10_PX1118_PY0_PZ10_VX0_VY1_VZ0", 10, 1118, 0, 10, 0, 1, 0},
        // The tags are skipped, never compared.
        {"AB10_QX1_QY2_QZ3_QA4_QB5_QC6", 10, 1, 2, 3, 4, 5, 6},
        // Any byte may stand in a tag, "_" among them: the search starts after it.
        {"\0\x80"
         "7_\xff\x01"
         "1_\0_2_?!3_VX4_VY5_VZ6"s,
         7, 1, 2, 3, 4, 5, 6},
        // Signs and exponents: "-" is not a separator.
        {"VV-1_PX-250.5_PY0.25_PZ-0_VX-0.0697565_VY0.9975641_VZ0", -1, -250.5f, 0.25f, -0.0f, -0.0697565, 0.9975641, 0},
        {"VV1E+01_PX1.5E-08_PY3E+38_PZ2_VX-8.742278E-08_VY-1_VZ1E-300", 10, 1.5e-8f, 3e38f, 2, -8.742278e-08, -1,
         1e-300},
        // Double precision for speed and view, single for the position.
        {"VV0.1_PX0.1_PY0_PZ0_VX0.1_VY0_VZ1E+300", 0.1, 0.1f, 0, 0, 0.1, 0, 1e300},
        // The last field runs to the end, whatever its length.
        {"VV1_PX1_PY1_PZ1_VX1_VY1_VZ1" + std::string(40000, ' '), 1, 1, 1, 1, 1, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 60));
        const ParsedState parsed = ParseStateMessage(row.text, kClassic);
        ASSERT_TRUE(parsed.Ok());
        EXPECT_EQ(parsed.speed, row.speed);
        EXPECT_EQ(parsed.position[0], row.px);
        EXPECT_EQ(parsed.position[1], row.py);
        EXPECT_EQ(parsed.position[2], row.pz);
        EXPECT_EQ(parsed.positionCount, 3);
        EXPECT_EQ(parsed.viewX, row.vx);
        EXPECT_EQ(parsed.viewY, row.vy);
        EXPECT_EQ(parsed.viewZ, row.vz);
    }
}

TEST(StateMessage, PositionsBeyondSixteenBitsOverflowAndNothingIsReadOutside)
{
    // The sixth "_" at 24 + n: the last field then starts at 27 + n.
    const auto sixthAt = [](int position) {
        return "VV1_PX1_PY1_PZ1_VX1_VY1" + std::string(std::size_t(position - 24), ' ') + "_VZ1";
    };
    struct Row {
        std::string text;
        StateParseError error;
        StateField badField;
    };
    const Row rows[] = {
        {sixthAt(32764), StateParseError::None, StateField::None},
        {sixthAt(32765), StateParseError::Overflow, StateField::None},
        // Late separators overflow whichever field they end, before any conversion.
        {"VV" + std::string(32765, ' ') + "_PX1_PY1_PZ1_VX1_VY1_VZ1", StateParseError::Overflow, StateField::None},
        {"VV1_PX1" + std::string(32760, ' ') + "_PY1_PZ1_VX1_VY1_VZ1", StateParseError::Overflow, StateField::None},
        {"VV" + std::string(39990, '1') + "_PX1_PY1_PZ1_VX1_VY1_VZ1", StateParseError::Overflow, StateField::None},
        // Long texts without or with only separators.
        {std::string(40000, 'x'), StateParseError::NegativeLength, StateField::None},
        {std::string(40000, '_'), StateParseError::NegativeLength, StateField::None},
        {"VV1_" + std::string(39996, '\xff'), StateParseError::NegativeLength, StateField::None},
        {"", StateParseError::NegativeLength, StateField::None},
        {"VV", StateParseError::NegativeLength, StateField::None},
        // Separators at the very end: the later fields start beyond it and are empty.
        {"VV1_PX1_PY1_PZ1_VX1_VY1_", StateParseError::BadNumber, StateField::VZ},
        // Every field after the first skips three characters, so these run out of separators.
        {"VV1_P_P_P_V_V_", StateParseError::NegativeLength, StateField::None},
        {"VV1__P_P_P_V_V", StateParseError::NegativeLength, StateField::None},
        // NUL and high bytes inside a field are not numbers.
        {std::string("VV1\0_PX1_PY1_PZ1_VX1_VY1_VZ1", 28), StateParseError::BadNumber, StateField::Speed},
        {"VV1_PX1_PY1_PZ1_VX1_VY\xb2_VZ1", StateParseError::BadNumber, StateField::VY},
        {"VV1_PX1_PY1_PZ\xc3\xa9_VX1_VY1_VZ1", StateParseError::BadNumber, StateField::PZ},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 40) + "... length " + std::to_string(row.text.size()));
        // A copy in an exact-size heap block, so that any read past the end is caught.
        const std::vector<char> bytes(row.text.begin(), row.text.end());
        const ParsedState parsed = ParseStateMessage(std::string_view(bytes.data(), bytes.size()), kClassic);
        EXPECT_EQ(parsed.error, row.error);
        EXPECT_EQ(parsed.badField, row.badField);
    }
}

TEST(StateMessage, AFailingPositionReportsTheComponentsBeforeIt)
{
    struct Row {
        const char* text;
        StateField badField;
        int positionCount;
    };
    const Row rows[] = {
        {"VV1_PXa_PY2_PZ3_VX1_VY1_VZ1", StateField::PX, 0},
        {"VV1_PX1_PYa_PZ3_VX1_VY1_VZ1", StateField::PY, 1},
        {"VV1_PX1_PY2_PZa_VX1_VY1_VZ1", StateField::PZ, 2},
        {"VV1_PX1_PY2_PZa_VXa_VY1_VZ1", StateField::VX, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const ParsedState parsed = ParseStateMessage(row.text, kClassic);
        EXPECT_EQ(parsed.error, StateParseError::BadNumber);
        EXPECT_EQ(parsed.badField, row.badField);
        EXPECT_EQ(parsed.positionCount, row.positionCount);
        for (int i = 0; i < row.positionCount; ++i)
            EXPECT_EQ(parsed.position[std::size_t(i)], float(i + 1));
    }
}

}  // namespace

// Regional number text: formatting through std::to_chars and parsing through std::from_chars,
// both locale-free, with the locale's separators swapped in and out around them.
#include "platform/os/number_text.h"

#include <langinfo.h>
#include <locale.h>

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <system_error>
#include <utility>

namespace os {

namespace {

constexpr int kSingleDigits = 7;
constexpr int kDoubleDigits = 15;
// Exponents are only needed to tell overflow from underflow; beyond this they saturate.
constexpr long long kExponentCap = 1'000'000'000'000LL;

const char* SpecialText(double value)
{
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-Inf" : "Inf";
    }
    return nullptr;
}

// %G-style text ("1e-05", "250.5") rewritten with the locale's separator and a capital E,
// appended to `text`: nothing is allocated while its capacity holds it.
void AppendGeneral(std::string& text, double value, int precision, const std::string& separator)
{
    if (const char* special = SpecialText(value)) {
        text += special;
        return;
    }
    if (value == 0) {
        text += '0';  // also for -0.0: no sign on zero
        return;
    }
    char buffer[48];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    assert(result.ec == std::errc());
    for (const char* p = buffer; p != result.ptr; ++p) {
        if (*p == '.') {
            text += separator;
        } else {
            text += (*p == 'e') ? 'E' : *p;
        }
    }
}

// The decimal digits of a value rounded to a number of places: `count` significant
// digits, `point` of which stand before the decimal point (leading zeros when it is
// below 0); every digit past `count` is a zero. No allocation: the status line is
// rebuilt with these while the ride runs.
struct FixedDigits {
    bool negative = false;
    char digits[kDoubleDigits + 1] = {};
    int count = 0;
    long long point = 0;
    int decimals = 0;

    char At(long long index) const { return index >= 0 && index < count ? digits[index] : '0'; }
    bool WholeIsZero() const
    {
        for (long long i = 0; i < point; ++i) {
            if (At(i) != '0') {
                return false;
            }
        }
        return true;
    }
};

// Rounds half away from zero on the 15-digit decimal text of the value, so 1.005 gives
// 1.01 as a reader of "1.005" expects, not 1.00 as its binary neighbour below would.
FixedDigits RoundFixed(double value, int decimals)
{
    char buffer[48];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific,
                                kDoubleDigits - 1);
    assert(result.ec == std::errc());
    // buffer holds d.dddddddddddddde±XX
    FixedDigits fixed;
    fixed.decimals = decimals;
    fixed.digits[0] = buffer[0];
    std::memcpy(fixed.digits + 1, buffer + 2, kDoubleDigits - 1);
    fixed.count = kDoubleDigits;
    const char* exponentSign = buffer + 2 + kDoubleDigits;
    int exponent = 0;
    std::from_chars(exponentSign + 1, result.ptr, exponent);
    if (*exponentSign == '-') {
        exponent = -exponent;
    }

    fixed.point = exponent + 1;  // digits before the decimal point
    const long long keep = fixed.point + decimals;
    if (keep < 0) {
        fixed.count = 0;
    } else if (keep < fixed.count) {
        const bool roundUp = fixed.digits[keep] >= '5';
        fixed.count = int(keep);
        // Adds one to the digits kept; a carry out of the first makes a new first digit.
        bool carry = roundUp;
        for (int i = fixed.count - 1; carry && i >= 0; --i) {
            carry = fixed.digits[i] == '9';
            fixed.digits[i] = carry ? '0' : char(fixed.digits[i] + 1);
        }
        if (carry) {
            std::memmove(fixed.digits + 1, fixed.digits, std::size_t(fixed.count));
            fixed.digits[0] = '1';
            ++fixed.count;
            ++fixed.point;
        }
    }
    bool nonZero = false;
    for (int i = 0; i < fixed.count; ++i) {
        nonZero = nonZero || fixed.digits[i] != '0';
    }
    fixed.negative = value < 0 && nonZero;
    return fixed;
}

void AppendFixedDigits(std::string& text, const FixedDigits& fixed, const std::string& separator)
{
    if (fixed.negative) {
        text += '-';
    }
    if (fixed.point <= 0) {
        text += '0';
    }
    for (long long i = 0; i < fixed.point; ++i) {
        text += fixed.At(i);
    }
    if (fixed.decimals > 0) {
        text += separator;
        for (long long i = 0; i < fixed.decimals; ++i) {
            text += fixed.At(fixed.point + i);
        }
    }
}

void AppendGroupedDigits(std::string& text, const FixedDigits& whole, const std::string& separator)
{
    if (whole.negative) {
        text += '-';
    }
    for (long long i = 0; i < whole.point; ++i) {
        if (i > 0 && (whole.point - i) % 3 == 0) {
            text += separator;
        }
        text += whole.At(i);
    }
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Copies a run of ASCII digits from text at pos to out; returns how many there were.
std::size_t TakeDigits(std::string_view text, std::size_t& pos, std::string& out)
{
    const std::size_t start = pos;
    while (pos < text.size() && IsDigit(text[pos])) {
        out += text[pos++];
    }
    return pos - start;
}

struct CNumber {
    std::string text;         // the same number in C-locale text
    bool atLeastOne = false;  // magnitude >= 1: tells overflow from underflow
};

// Decimal exponent of the first non-zero digit of the mantissa digits (before the exponent
// part), given how many of them stand before the point; 0 for an all-zero mantissa.
long long LeadingOrder(const std::string& digits, std::size_t wholeCount)
{
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        return 0;
    }
    return static_cast<long long>(wholeCount) - 1 - static_cast<long long>(first);
}

// Reads "E", an optional sign and digits at pos into out; false when they are malformed.
bool TakeExponent(std::string_view text, std::size_t& pos, std::string& out, long long& exponent)
{
    ++pos;  // the E
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos++] == '-';
    }
    std::string digits;
    if (TakeDigits(text, pos, digits) == 0) {
        return false;
    }
    out += negative ? "e-" : "e";
    out += digits;
    exponent = 0;
    for (char c : digits) {
        exponent = exponent < kExponentCap ? exponent * 10 + (c - '0') : kExponentCap;
    }
    if (negative) {
        exponent = -exponent;
    }
    return true;
}

std::optional<CNumber> ToCNumber(std::string_view text, std::string_view separator)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);

    CNumber number;
    std::size_t pos = 0;
    if (text[pos] == '+' || text[pos] == '-') {
        if (text[pos++] == '-') {
            number.text += '-';
        }
    }
    std::string mantissa;
    const std::size_t wholeCount = TakeDigits(text, pos, mantissa);
    std::size_t fractionCount = 0;
    std::string fraction;
    if (!separator.empty() && text.substr(pos).starts_with(separator)) {
        pos += separator.size();
        fractionCount = TakeDigits(text, pos, fraction);
    }
    if (wholeCount + fractionCount == 0) {
        return std::nullopt;
    }
    number.text += wholeCount > 0 ? mantissa : "0";
    if (fractionCount > 0) {
        number.text += '.';
        number.text += fraction;
    }
    mantissa += fraction;

    long long exponent = 0;
    if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e') &&
        !TakeExponent(text, pos, number.text, exponent)) {
        return std::nullopt;
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    number.atLeastOne = LeadingOrder(mantissa, wholeCount) + exponent >= 0;
    return number;
}

template <typename T>
std::optional<T> ParseAs(std::string_view text, std::string_view separator)
{
    const std::optional<CNumber> number = ToCNumber(text, separator);
    if (!number) {
        return std::nullopt;
    }
    const std::string& cText = number->text;
    T value {};
    const auto result = std::from_chars(cText.data(), cText.data() + cText.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        if (number->atLeastOne) {
            return std::nullopt;
        }
        return cText.front() == '-' ? -T(0) : T(0);  // underflow reads as zero
    }
    if (result.ec != std::errc() || result.ptr != cText.data() + cText.size()) {
        return std::nullopt;
    }
    return value;
}

NumberText Classic()
{
    return NumberText(".", ",");
}

}  // namespace

NumberText NumberText::FromEnvironment()
{
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* name = std::getenv(variable);
        if (name != nullptr && *name != '\0') {
            return FromLocaleName(name);
        }
    }
    return Classic();
}

NumberText NumberText::FromLocaleName(const char* name)
{
    // An empty name would make newlocale consult the environment.
    if (name == nullptr || *name == '\0') {
        return Classic();
    }
    locale_t locale = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) {
        return Classic();
    }
    std::string decimal = nl_langinfo_l(RADIXCHAR, locale);
    std::string thousands = nl_langinfo_l(THOUSEP, locale);
    freelocale(locale);
    if (decimal.empty()) {
        decimal = ".";
    }
    if (thousands.empty()) {
        thousands = ",";  // "C" has none, yet the grouped pattern always groups
    }
    return NumberText(std::move(decimal), std::move(thousands));
}

NumberText::NumberText(std::string decimalSeparator, std::string thousandsSeparator)
    : m_decimalSeparator(std::move(decimalSeparator)), m_thousandsSeparator(std::move(thousandsSeparator))
{
    assert(!m_decimalSeparator.empty());
}

std::string NumberText::FormatSingle(float value) const
{
    std::string text;
    AppendSingle(text, value);
    return text;
}

std::string NumberText::FormatDouble(double value) const
{
    std::string text;
    AppendGeneral(text, value, kDoubleDigits, m_decimalSeparator);
    return text;
}

std::string NumberText::FormatFixed(double value, int decimals) const
{
    std::string text;
    AppendFixed(text, value, decimals);
    return text;
}

std::string NumberText::FormatGrouped(double value) const
{
    std::string text;
    AppendGrouped(text, value);
    return text;
}

void NumberText::AppendSingle(std::string& text, float value) const
{
    AppendGeneral(text, value, kSingleDigits, m_decimalSeparator);
}

void NumberText::AppendFixed(std::string& text, double value, int decimals) const
{
    assert(decimals >= 0);
    if (const char* special = SpecialText(value)) {
        text += special;
        return;
    }
    AppendFixedDigits(text, RoundFixed(value, decimals < 0 ? 0 : decimals), m_decimalSeparator);
}

void NumberText::AppendGrouped(std::string& text, double value) const
{
    if (const char* special = SpecialText(value)) {
        text += special;
        return;
    }
    const FixedDigits whole = RoundFixed(value, 0);
    if (!whole.WholeIsZero()) {
        AppendGroupedDigits(text, whole, m_thousandsSeparator);
    }
}

std::optional<float> NumberText::ParseSingle(std::string_view text) const
{
    return ParseAs<float>(text, m_decimalSeparator);
}

std::optional<double> NumberText::ParseDouble(std::string_view text) const
{
    return ParseAs<double>(text, m_decimalSeparator);
}

}  // namespace os

// Regional number text: numbers written and read with the decimal and thousands separators
// of a locale (the status line, the state message, the dialog's size boxes). The separators
// are read once from a private locale object, so the process-wide C locale is never touched.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace os {

class NumberText {
public:
    // LC_NUMERIC of the user's environment (LC_ALL, then LC_NUMERIC, then LANG); the classic
    // "C" separators when that locale is not installed.
    static NumberText FromEnvironment();
    // The same for a named locale; classic when the name is unknown.
    static NumberText FromLocaleName(const char* name);

    NumberText(std::string decimalSeparator, std::string thousandsSeparator);

    const std::string& DecimalSeparator() const { return m_decimalSeparator; }
    const std::string& ThousandsSeparator() const { return m_thousandsSeparator; }

    // Shortest text with at most 7 (single) or 15 (double) significant digits, exponent form
    // ("1E-05", "1.234568E+07") for very small or large magnitudes, no grouping. NaN and the
    // infinities write "NaN", "Inf" and "-Inf", which the parsers do not accept back.
    std::string FormatSingle(float value) const;
    std::string FormatDouble(double value) const;
    // Patterns "0.00" (decimals 2) and "0.0" (decimals 1): rounded half away from zero.
    std::string FormatFixed(double value, int decimals) const;
    // Pattern "###,###,###": a whole number grouped by threes; empty when it rounds to 0.
    std::string FormatGrouped(double value) const;
    // The same appended to `text`: nothing is allocated while its capacity holds them.
    void AppendSingle(std::string& text, float value) const;
    void AppendFixed(std::string& text, double value, int decimals) const;
    void AppendGrouped(std::string& text, double value) const;

    // Spaces, an optional sign, digits with at most one decimal separator and an optional
    // exponent; anything else, or a value beyond the type's range, gives nothing.
    std::optional<float> ParseSingle(std::string_view text) const;
    std::optional<double> ParseDouble(std::string_view text) const;

private:
    std::string m_decimalSeparator;
    std::string m_thousandsSeparator;
};

}  // namespace os

// The cut keeps the sender's arithmetic: character positions count from 1 and live in
// 16-bit signed integers, so a position past 32,767 is an overflow, not a longer message.
#include "protocol/state_message.h"

#include <cstddef>
#include <optional>

namespace {

constexpr std::int32_t kMaxPosition = 32767;
constexpr std::size_t kFieldCount = 7;
// Two tag letters ("VV", or "PX" after its "_") stand before every field.
constexpr std::int32_t kTagSkip = 3;

using Fields = std::array<std::string_view, kFieldCount>;

// Position of the first "_" at or after start (both from 1); 0 when there is none.
std::int64_t FindSeparator(std::string_view s, std::int32_t start)
{
    if (std::size_t(start) > s.size())
        return 0;
    const std::size_t found = s.find('_', std::size_t(start - 1));
    return found == std::string_view::npos ? 0 : std::int64_t(found) + 1;
}

// The characters from start (from 1), at most length of them; empty past the end.
std::string_view Mid(std::string_view s, std::int32_t start, std::size_t length = std::string_view::npos)
{
    if (std::size_t(start) > s.size())
        return {};
    return s.substr(std::size_t(start - 1), length);
}

StateParseError CutFields(std::string_view s, Fields& fields)
{
    std::int64_t separator = FindSeparator(s, 1);  // the first search starts at the tag
    std::int64_t start = kTagSkip;
    for (std::size_t k = 0; k + 1 < kFieldCount; ++k) {
        if (k > 0) {
            start = separator + kTagSkip;
            if (start > kMaxPosition)
                return StateParseError::Overflow;
            separator = FindSeparator(s, std::int32_t(start));
        }
        if (separator > kMaxPosition)
            return StateParseError::Overflow;
        const std::int64_t length = separator - start;
        if (length < 0)
            return StateParseError::NegativeLength;
        fields[k] = Mid(s, std::int32_t(start), std::size_t(length));
    }
    start = separator + kTagSkip;
    if (start > kMaxPosition)
        return StateParseError::Overflow;
    fields[kFieldCount - 1] = Mid(s, std::int32_t(start));
    return StateParseError::None;
}

void Fail(ParsedState& parsed, StateField field)
{
    parsed.error = StateParseError::BadNumber;
    parsed.badField = field;
}

const char* Describe(StateParseError error)
{
    switch (error) {
    case StateParseError::None:
        return "state message: no error";
    case StateParseError::Overflow:
        return "state message: position overflow";
    case StateParseError::NegativeLength:
        return "state message: missing separator";
    case StateParseError::BadNumber:
        return "state message: field is not a number";
    case StateParseError::ViewOverflow:
        return "state message: view component overflow";
    }
    return "state message: unknown error";
}

}  // namespace

ParsedState ParseStateMessage(std::string_view s, const os::NumberText& numberText)
{
    ParsedState parsed;
    Fields fields;
    parsed.error = CutFields(s, fields);
    if (!parsed.Ok())
        return parsed;

    // Speed and view first, in double precision; the position last, one component at a time.
    struct DoubleField {
        std::size_t index;
        StateField field;
        double ParsedState::*target;
    };
    static constexpr DoubleField kDoubles[] = {
        {0, StateField::Speed, &ParsedState::speed},
        {4, StateField::VX, &ParsedState::viewX},
        {5, StateField::VY, &ParsedState::viewY},
        {6, StateField::VZ, &ParsedState::viewZ},
    };
    for (const DoubleField& d : kDoubles) {
        const std::optional<double> value = numberText.ParseDouble(fields[d.index]);
        if (!value) {
            Fail(parsed, d.field);
            return parsed;
        }
        parsed.*d.target = *value;
    }
    static constexpr StateField kPositionFields[] = {StateField::PX, StateField::PY, StateField::PZ};
    for (std::size_t i = 0; i < parsed.position.size(); ++i) {
        const std::optional<float> value = numberText.ParseSingle(fields[1 + i]);
        if (!value) {
            Fail(parsed, kPositionFields[i]);
            return parsed;
        }
        parsed.position[i] = *value;
        parsed.positionCount = int(i) + 1;
    }
    return parsed;
}

StateMessageError::StateMessageError(StateParseError error) : std::runtime_error(Describe(error)), m_error(error) { }

std::string FormatStateMessage(float speed, D3DVECTOR pos, D3DVECTOR dirV, const os::NumberText& numberText)
{
    std::string message;
    message.reserve(64);
    message += "VV";
    message += numberText.FormatSingle(speed);
    message += "_PX";
    message += numberText.FormatSingle(pos.x);
    message += "_PY";
    message += numberText.FormatSingle(pos.y);
    message += "_PZ";
    message += numberText.FormatSingle(pos.z);
    message += "_VX";
    message += numberText.FormatSingle(dirV.x);
    message += "_VY";
    message += numberText.FormatSingle(dirV.y);
    message += "_VZ";
    message += numberText.FormatSingle(dirV.z);
    return message;
}

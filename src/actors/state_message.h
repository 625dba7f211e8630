// Cutting a received rider-state text into its seven fields and converting them: speed,
// position (PX, PY, PZ) and view direction (VX, VY, VZ). The cut follows the sender's
// fixed layout with 16-bit positions; the tags are skipped, never compared.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "platform/os/number_text.h"

enum class StateParseError {
    None,
    Overflow,        // a character position beyond the 16-bit range
    NegativeLength,  // a separator missing: a field would have a negative length
    BadNumber,       // a field that is not a number in the regional format
    ViewOverflow,    // a view component beyond single precision, found when it is stored
};

// Message order of the fields, as reported in ParsedState::badField.
enum class StateField { None, Speed, PX, PY, PZ, VX, VY, VZ };

struct ParsedState {
    StateParseError error = StateParseError::None;
    StateField badField = StateField::None;
    double speed = 0.0;
    double viewX = 0.0;
    double viewY = 0.0;
    double viewZ = 0.0;
    // PX, PY, PZ; only the first positionCount were converted (they are converted last,
    // in that order, so a bad PZ still leaves PX and PY for the caller to store).
    std::array<float, 3> position {0.0f, 0.0f, 0.0f};
    int positionCount = 0;

    bool Ok() const { return error == StateParseError::None; }
};

// Never reads outside s, whatever it holds.
ParsedState ParseStateMessage(std::string_view s, const os::NumberText& numberText);

// What a failed parse throws where the caller treats it as a failing step.
class StateMessageError : public std::runtime_error {
public:
    explicit StateMessageError(StateParseError error);
    StateParseError Error() const { return m_error; }

private:
    StateParseError m_error;
};

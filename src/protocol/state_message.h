// The rider-state text the North station sends to the other three once per frame: seven
// tagged numbers in the regional format, VV speed, _PX _PY _PZ position, _VX _VY _VZ view.
// Receivers cut it into its seven fields following the sender's fixed layout with 16-bit
// positions; the tags are skipped, never compared.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/gfx/device/d3d_types.h"
#include "platform/os/number_text.h"

std::string FormatStateMessage(float speed, D3DVECTOR pos, D3DVECTOR dirV, const os::NumberText& numberText);

enum class StateParseError {
    None,
    Overflow,        // a character position beyond the 16-bit range
    NegativeLength,  // a separator missing: a field would have a negative length
    BadNumber,       // a field that is not a number in the regional format
    ViewOverflow,    // a view component beyond single precision, found when it is stored
};

// Message order of the fields, as reported in ParsedState::badField.
enum class StateField {
    None,
    Speed,
    PX,
    PY,
    PZ,
    VX,
    VY,
    VZ
};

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

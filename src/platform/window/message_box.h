// The start-up's message box: the critical-error icon, one OK button, modal until
// dismissed. The text also goes to standard error, for a user without a display.
#pragma once

#include <string>

namespace window {

void ShowCriticalMessage(const std::string& title, const std::string& text);

}  // namespace window

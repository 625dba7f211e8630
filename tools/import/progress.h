// The progress line on standard error: rewritten in place on a terminal, else one line
// per stage. Only inputs large enough to make a user wait are told about.
#pragma once

#include <cstddef>

namespace cityimport {

class Progress {
public:
    Progress();

    // Shown from now on (the input is large).
    void Enable() { m_enabled = true; }
    bool Enabled() const { return m_enabled; }

    // "what done/total"; a terminal sees each, a file only the last of a stage.
    void Step(const char* what, std::size_t done, std::size_t total);
    void Percent(const char* what, int percent);
    void Finish();

private:
    bool m_enabled = false;
    bool m_terminal = false;
    bool m_open = false;  // a line without its newline yet
};

}  // namespace cityimport

/*
 * Writes progress to standard error, and nothing until enabled. On a terminal each call returns to
 * the line's start with "\r" and leaves it open until Finish ends it; elsewhere only a stage's
 * completion is printed.
 */
#include "progress.h"

#include <cstdio>
#include <unistd.h>

namespace cityimport {

Progress::Progress() : m_terminal(::isatty(STDERR_FILENO) == 1) { }

void Progress::Step(const char* what, std::size_t done, std::size_t total)
{
    if (!m_enabled)
        return;
    if (m_terminal) {
        std::fprintf(stderr, "\rkestrane-import: %s %zu/%zu ", what, done, total);
        m_open = true;
        if (done == total)
            Finish();
    } else if (done == total) {
        std::fprintf(stderr, "kestrane-import: %s %zu/%zu\n", what, done, total);
    }
    std::fflush(stderr);
}

void Progress::Percent(const char* what, int percent)
{
    if (!m_enabled)
        return;
    if (m_terminal) {
        std::fprintf(stderr, "\rkestrane-import: %s %d %% ", what, percent);
        // Even 100 % leaves the line open here, unlike Step's last count, so the caller ends it
        // with Finish.
        m_open = true;
    } else if (percent >= 100) {
        std::fprintf(stderr, "kestrane-import: %s done\n", what);
    }
    std::fflush(stderr);
}

void Progress::Finish()
{
    if (m_open)
        std::fputc('\n', stderr);
    m_open = false;
}

}  // namespace cityimport

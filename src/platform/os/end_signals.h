// EndSignals: the requests from outside to end the program, SIGINT (Ctrl+C in its terminal),
// SIGTERM (kill, a session's shutdown) and SIGHUP (its terminal gone). They are blocked and
// read from a signalfd when the program asks, at its own safe points (each turn of the
// dialog, each frame of the ride): no work ever runs inside a signal handler.
#pragma once

#include <csignal>

namespace os {

class EndSignals {
public:
    // Blocks the signals in the calling thread. Make it before any other thread starts:
    // threads inherit the blocked set, and one that did not block them would take a signal
    // with its default action. A signal the program was started with ignored (nohup) stays
    // ignored.
    EndSignals();
    // Puts back the blocked set and the actions it found.
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // False when no signalfd could be had; the signals then keep their default action.
    bool Watching() const { return m_fd >= 0; }

    // True from the first arrival of one of the signals on. The call that sees it gives the
    // signals back their default action, unblocked: a second one, while the program is
    // ending, ends it at once.
    bool EndRequested();
    // The signal that asked first; 0 while none has.
    int Signal() const { return m_signal; }

private:
    void ReleaseSignals();

    sigset_t m_watched {};
    sigset_t m_previousMask {};
    struct sigaction m_previousActions[3] {};  // of SIGINT, SIGTERM, SIGHUP
    int m_fd = -1;
    int m_signal = 0;
};

}  // namespace os

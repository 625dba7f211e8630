// EndSignals on a non-blocking signalfd. Only the thread that made it reads the fd, and only
// when asked; the blocked set is per thread, so releasing the signals in that thread is
// enough for a second one to end the process (every other thread still blocks them, so the
// kernel delivers it there).
#include "platform/os/end_signals.h"

#include <iterator>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace os {
namespace {

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

EndSignals::EndSignals()
{
    static_assert(std::size(kEndSignals) == sizeof m_previousActions / sizeof m_previousActions[0]);
    sigemptyset(&m_watched);
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
        sigaction(kEndSignals[i], nullptr, &m_previousActions[i]);
        if (m_previousActions[i].sa_handler != SIG_IGN)
            sigaddset(&m_watched, kEndSignals[i]);
    }
    if (pthread_sigmask(SIG_BLOCK, &m_watched, &m_previousMask) != 0)
        return;
    m_fd = signalfd(-1, &m_watched, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_fd < 0)
        pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
}

EndSignals::~EndSignals()
{
    if (m_fd < 0)
        return;
    close(m_fd);
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i)
        sigaction(kEndSignals[i], &m_previousActions[i], nullptr);
    pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
}

bool EndSignals::EndRequested()
{
    if (m_signal != 0)
        return true;
    if (m_fd < 0)
        return false;
    signalfd_siginfo info {};
    // Several pending signals are one request: the first counts.
    while (read(m_fd, &info, sizeof info) == ssize_t(sizeof info)) {
        if (m_signal == 0)
            m_signal = int(info.ssi_signo);
    }
    if (m_signal == 0)
        return false;
    ReleaseSignals();
    return true;
}

void EndSignals::ReleaseSignals()
{
    struct sigaction byDefault { };
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int signal : kEndSignals) {
        if (sigismember(&m_watched, signal) == 1)
            sigaction(signal, &byDefault, nullptr);
    }
    pthread_sigmask(SIG_UNBLOCK, &m_watched, nullptr);
}

}  // namespace os

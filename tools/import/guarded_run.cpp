/*
 * Runs a function in a forked child and turns the way the child ended into an exit status. The
 * signal handlers go in before the fork and are put back once the child has been waited for;
 * PassOn and RunGuarded share g_child and g_received. A child that exits by itself gives its own
 * status, while one killed by a signal has its output cleared up by CityOutput::Recover first.
 */
#include "guarded_run.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "city_output.h"

namespace cityimport {

namespace fs = std::filesystem;

namespace {

volatile sig_atomic_t g_child = 0;     // the child a signal is passed on to
volatile sig_atomic_t g_received = 0;  // the last signal the parent got

void PassOn(int signal)
{
    g_received = signal;
    if (g_child > 0)
        ::kill(pid_t(g_child), signal);
}

constexpr int kPassedSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

int RunGuarded(const fs::path& output, const std::function<bool()>& import)
{
    // Text still buffered at the fork would be printed by both processes.
    std::fflush(nullptr);
    struct sigaction passOn { };
    passOn.sa_handler = PassOn;
    sigemptyset(&passOn.sa_mask);
    constexpr std::size_t kCount = std::size(kPassedSignals);
    struct sigaction previous[kCount] { };
    for (std::size_t i = 0; i < kCount; ++i)
        ::sigaction(kPassedSignals[i], &passOn, &previous[i]);
    const auto restore = [&] {
        for (std::size_t i = 0; i < kCount; ++i)
            ::sigaction(kPassedSignals[i], &previous[i], nullptr);
    };
    const pid_t child = ::fork();
    if (child <= 0) {  // the child, or no process to spare: the import in this one
        restore();
        const int status = import() ? 0 : 1;
        if (child == 0)
            std::exit(status);
        return status;
    }
    g_child = child;
    if (g_received != 0)
        ::kill(child, g_received);  // one that came before the child's pid was known
    int status = 0;
    // A signal handled here interrupts waitpid with EINTR, and the wait goes on until the child is
    // gone.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    g_child = 0;
    restore();
    if (WIFEXITED(status))
        return WEXITSTATUS(status);

    CityOutput::Recover(output, child);
    const int signal = WTERMSIG(status);
    if (g_received != 0) {
        std::fprintf(stderr, "kestrane-import: stopped; nothing was written\n");
        // With the default action back, raise() ends this process by the same signal, so its
        // caller sees that.
        std::signal(int(g_received), SIG_DFL);
        std::raise(int(g_received));
        return 128 + int(g_received);
    }
    std::fprintf(stderr, "kestrane-import: the import library crashed reading the model (%s); nothing was written\n",
                 strsignal(signal));
    return 1;
}

}  // namespace cityimport

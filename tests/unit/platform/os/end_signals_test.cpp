// The end signals, each case in a child process of its own: a signal is read, not acted
// upon, in the thread that made the watch and in threads started after it; the first one
// read hands the signals back to their default action, so a second one ends the process; a
// signal the process was started with ignored stays ignored; the watch puts back what it
// found.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/os/end_signals.h"

namespace {

// The piece's exit code, or 128 plus the signal that ended it; -1 when it could not run.
int InChild(const std::function<int()>& piece)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
        ::_exit(piece());
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Exit codes of the pieces: 0 is what the test expects, each other code one way to fail.
enum Outcome {
    kAsExpected = 0,
    kNotWatching = 10,
    kNotRequested,
    kWrongSignal,
    kRequestedWithoutSignal,
    kSurvivedSecondSignal,
    kStillBlocked,
};

bool Blocked(int signal)
{
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
}

const char* Name(int signal)
{
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
}

}  // namespace

TEST(EndSignals, EachSignalIsReadAsARequestInsteadOfEndingTheProcess)
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(Name(signal));
        const int outcome = InChild([signal] {
            os::EndSignals watch;
            if (!watch.Watching())
                return kNotWatching;
            if (watch.EndRequested())
                return kRequestedWithoutSignal;
            ::kill(::getpid(), signal);
            if (!watch.EndRequested())
                return kNotRequested;
            return watch.Signal() == signal ? kAsExpected : kWrongSignal;
        });
        EXPECT_EQ(outcome, kAsExpected);
    }
}

TEST(EndSignals, ThreadsStartedAfterTheWatchLeaveTheSignalsToIt)
{
    // A renderer's or a library's worker thread must not take the signal by its default action.
    const int outcome = InChild([] {
        os::EndSignals watch;
        std::atomic<bool> stop = false;
        std::thread worker([&] {
            while (!stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        ::kill(::getpid(), SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const bool requested = watch.EndRequested();
        stop = true;
        worker.join();
        return requested ? kAsExpected : kNotRequested;
    });
    EXPECT_EQ(outcome, kAsExpected);
}

TEST(EndSignals, ASecondSignalOnceTheFirstWasReadEndsTheProcessAtOnce)
{
    struct Case {
        int first;
        int second;
    };
    const Case cases[] = {{SIGTERM, SIGTERM}, {SIGINT, SIGINT}, {SIGTERM, SIGINT}, {SIGHUP, SIGTERM}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Name(c.first)) + " then " + Name(c.second));
        const int outcome = InChild([c] {
            os::EndSignals watch;
            ::kill(::getpid(), c.first);
            if (!watch.EndRequested())
                return kNotRequested;
            ::kill(::getpid(), c.second);
            return kSurvivedSecondSignal;
        });
        EXPECT_EQ(outcome, 128 + c.second);
    }
}

TEST(EndSignals, ASignalIgnoredAtStartStaysIgnored)
{
    // As under nohup: the hang-up is none of the program's business.
    const int outcome = InChild([] {
        std::signal(SIGHUP, SIG_IGN);
        os::EndSignals watch;
        ::kill(::getpid(), SIGHUP);
        return watch.EndRequested() ? kRequestedWithoutSignal : kAsExpected;
    });
    EXPECT_EQ(outcome, kAsExpected);
}

TEST(EndSignals, TheWatchPutsBackTheBlockedSetItFound)
{
    const int outcome = InChild([] {
        {
            os::EndSignals watch;
            if (!Blocked(SIGTERM) || !Blocked(SIGINT) || !Blocked(SIGHUP))
                return kNotWatching;
        }
        return Blocked(SIGTERM) || Blocked(SIGINT) || Blocked(SIGHUP) ? kStillBlocked : kAsExpected;
    });
    EXPECT_EQ(outcome, kAsExpected);
}

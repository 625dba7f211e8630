// A program that a test starts and that does not outlive it: killed and reaped unless it
// has ended by then.
#pragma once

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "kit/host/files.h"

class Child {
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    // `keepFd`, when given, stays open in the program (every other descriptor of the test
    // that is marked close-on-exec is closed).
    Child(const std::vector<std::string>& argv, const Environment& env, const std::filesystem::path& workDir = {},
          int keepFd = -1)
    {
        m_pid = ::fork();
        if (m_pid != 0)
            return;
        for (const auto& [name, value] : env)
            ::setenv(name.c_str(), value.c_str(), 1);
        if (!workDir.empty() && ::chdir(workDir.c_str()) != 0)
            ::_exit(126);
        if (keepFd >= 0)
            ::fcntl(keepFd, F_SETFD, 0);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ~Child() { Stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return m_pid > 0; }

    // Sends `signal` while it runs; false once it has ended.
    bool Signal(int signal) { return Running() && ::kill(m_pid, signal) == 0; }

    // Whether it is still running (an ended child is reaped here).
    bool Running()
    {
        if (m_pid <= 0)
            return false;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) != m_pid)
            return true;
        m_pid = 0;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }

    // The exit status once the child has ended, or -1 after the timeout (it is then killed).
    int WaitForExit(std::chrono::seconds timeout)
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (Running()) {
            if (std::chrono::steady_clock::now() >= until) {
                Stop();
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return m_status;
    }

    void Stop()
    {
        if (!Running())
            return;
        // Asked first, so an X server removes its socket and lock file on the way out.
        ::kill(m_pid, SIGTERM);
        for (int i = 0; i < 60 && Running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!Running())
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }

private:
    pid_t m_pid = 0;
    int m_status = -1;
};

namespace testkit {

// What a program run to its end gave: its exit status (-1 when it ran past the timeout and
// was stopped) and its standard output and error.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// `argv` with its standard output and error kept in files of `scratch`, which it reuses.
inline Outcome RunCapturing(const std::vector<std::string>& argv, const std::filesystem::path& scratch,
                            std::chrono::seconds timeout = std::chrono::seconds(120))
{
    const std::filesystem::path out = scratch / "run.out", err = scratch / "run.err";
    std::vector<std::string> shell = {
        "/bin/sh", "-c", "out=$1; err=$2; shift 2; exec \"$@\" >\"$out\" 2>\"$err\"", "sh", out.string(), err.string()};
    shell.insert(shell.end(), argv.begin(), argv.end());
    Child child(shell, {});
    Outcome run;
    run.status = child.WaitForExit(timeout);
    run.out = ReadText(out);
    run.err = ReadText(err);
    return run;
}

}  // namespace testkit

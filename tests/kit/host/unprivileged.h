// Runs a piece of a test as an ordinary user. Permission tests mean nothing as root,
// and CI runs as root: the piece runs in a child process that drops to "nobody".
#pragma once

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

// The piece's exit code (0..255), or -1 when it could not be run.
inline int RunUnprivileged(const std::function<int()>& piece)
{
    pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(254);
        ::_exit(piece());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

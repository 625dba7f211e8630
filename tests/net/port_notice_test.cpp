// A station whose port 666 is refused for lack of permission says so on standard error, in
// one line with the two ways to allow it, once however often "Set" is refused; a refusal of
// another kind (an address of no interface here) and a bind that works say nothing. Root
// may bind any port, so the refused cases run in a child dropped to user nobody.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "kit/host/files.h"
#include "kit/host/temp_dir.h"
#include "kit/host/unprivileged.h"
#include "kit/net/loopback.h"
#include "stations/frmParam.h"

namespace {

constexpr int kPortOpenToEveryone = 77;
constexpr int kNotRefusedForPermission = 78;

// The station's standard error after a "Set" click for each address, as user nobody when
// `unprivileged`. An exit code other than 0 says why the clicks were not made.
struct StationRun {
    int exitCode = -1;
    std::string standardError;
};

StationRun SetStations(const std::vector<std::string>& addresses, bool unprivileged, const std::string& probe)
{
    TempDir dir;
    // Opened here: the child may no longer create files in the test's directory.
    const int capture = ::open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (capture < 0)
        return {};
    auto clicks = [&] {
        // Dropped privileges also drop the right to read /proc/self/exe, which the line names.
        ::prctl(PR_SET_DUMPABLE, 1);
        if (unprivileged) {
            const int fd = loopback::BindUdp(probe, frmParam::kStationPort);
            if (fd >= 0) {
                ::close(fd);
                return kPortOpenToEveryone;
            }
            if (errno != EACCES)
                return kNotRefusedForPermission;
        }
        ::dup2(capture, STDERR_FILENO);
        frmParam param;
        for (const std::string& address : addresses) {
            param.txtIP_N = address;
            param.opt_N_Click();
        }
        std::fflush(stderr);
        return 0;
    };
    StationRun run;
    if (unprivileged) {
        run.exitCode = RunUnprivileged(clicks);
    } else {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(clicks());
        int status = 0;
        if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
            run.exitCode = WEXITSTATUS(status);
    }
    ::close(capture);
    run.standardError = testkit::ReadText(dir / "stderr");
    return run;
}

}  // namespace

TEST(PortNotice, APortRefusedForLackOfPermissionIsToldOnceWithTheWaysToAllowIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a child as user nobody";
    const loopback::Subnet subnet;
    ASSERT_TRUE(subnet.Claimed());
    const StationRun run = SetStations({subnet.Host(1), subnet.Host(2), subnet.Host(1)}, true, subnet.Host(3));
    if (run.exitCode == kPortOpenToEveryone)
        GTEST_SKIP() << "port 666 is not privileged here (net.ipv4.ip_unprivileged_port_start)";
    ASSERT_EQ(run.exitCode, 0);

    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string expected = "kestrane: may not bind UDP port 666 on " + subnet.Host(1) +
                                 " (a privileged port); allow it with 'sudo sysctl -w "
                                 "net.ipv4.ip_unprivileged_port_start=666' or 'sudo setcap "
                                 "cap_net_bind_service=+ep " +
                                 program + "'\n";
    EXPECT_EQ(run.standardError, expected) << "one line, however often Set is refused";
}

TEST(PortNotice, OtherRefusalsAndWorkingBindsSayNothing)
{
    const loopback::Subnet subnet;
    ASSERT_TRUE(subnet.Claimed());
    struct Case {
        const char* name;
        std::vector<std::string> addresses;
        bool unprivileged;
    };
    // 192.0.2.1 is for documentation only: no interface has it, and the kernel checks the
    // address before the port.
    const Case cases[] = {
        {"an address of no interface, as nobody", {"192.0.2.1"}, true},
        {"text that is no address, as nobody", {"station north"}, true},
        {"a bind that works", {subnet.Host(1)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.unprivileged && ::geteuid() != 0)
            continue;
        if (!c.unprivileged)
            REQUIRE_PORT(subnet.Host(1), frmParam::kStationPort);
        const StationRun run = SetStations(c.addresses, c.unprivileged, subnet.Host(3));
        if (run.exitCode == kPortOpenToEveryone)
            continue;
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.standardError, "");
    }
}

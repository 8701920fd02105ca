/*
 * Opens the primary side, unlocks it, opens the secondary by name and sets the window size,
 * handing both descriptors to the caller. O_NOCTTY keeps either side from becoming this process's
 * controlling terminal.
 */
#include "project/terminal_pair.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace gwpp::coding {

Result<TerminalPair> openTerminalPair(TerminalSize size) {
    const auto failed = [](int primary) -> Failure {
        // Read before close, which may change errno.
        const int error = errno;
        if (primary >= 0) ::close(primary);
        return fail(std::string("Could not open a terminal: ") + std::strerror(error));
    };
    const int primary = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (primary < 0) return failed(-1);
    char name[128];
    if (::grantpt(primary) != 0 || ::unlockpt(primary) != 0 ||
        ::ptsname_r(primary, name, sizeof name) != 0)
        return failed(primary);
    const int secondary = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (secondary < 0) return failed(primary);
    winsize window{};
    window.ws_col = size.columns;
    window.ws_row = size.rows;
    if (::ioctl(primary, TIOCSWINSZ, &window) != 0) {
        // Made before the secondary is closed, to keep the ioctl's errno; it also closes the
        // primary.
        const auto failure = failed(primary);
        ::close(secondary);
        return failure;
    }
    return TerminalPair{primary, secondary};
}

} // namespace gwpp::coding

#include "project/process_tree.hpp"

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <unistd.h>

namespace gwpp::coding {

void signalSession(pid_t leader, int signal) {
    ::kill(-leader, signal);
    ::kill(leader, signal);
    // One scan of /proc stands in for the count query and the list of all processes.
    DIR* processes = ::opendir("/proc");
    if (!processes) return;
    while (const dirent* entry = ::readdir(processes)) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
        const pid_t pid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
        if (pid >= 2 && pid != leader && ::getsid(pid) == leader) ::kill(pid, signal);
    }
    ::closedir(processes);
}

} // namespace gwpp::coding

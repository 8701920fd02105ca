#pragma once
// The system calls of folder scans behind one small table, so that a test can make a folder
// unreadable without chmod (the tests run as root, who reads everything).

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

struct open_how;

namespace gwpp::base {

class DirectoryCalls {
public:
    virtual ~DirectoryCalls() = default;
    // Each returns what the system call returns and leaves errno as it does.
    virtual int openAt(int folder, const char* name, int flags) const;
    virtual long openAt2(int folder, const char* path, const open_how& how) const;
    virtual int statAt(int folder, const char* name, struct stat* status, int flags) const;
    virtual int statOpen(int fd, struct stat* status) const;
    virtual DIR* openStream(int fd) const;
    virtual dirent* readEntry(DIR* stream) const;
};

// The real calls.
const DirectoryCalls& systemDirectoryCalls();

} // namespace gwpp::base

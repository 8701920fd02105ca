#pragma once
// Buffers for whole files. A 200 MiB file in 4 KiB pages costs some 50,000 page faults, which
// take longer than converting it, so large buffers ask the kernel for huge pages first.

#include <string>

namespace gwpp::base {

// A string of size bytes (zero-filled), backed by huge pages where the system allows.
std::string largeBuffer(std::size_t size);

} // namespace gwpp::base

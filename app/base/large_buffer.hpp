#pragma once
// Buffers for whole files. A 200 MiB file in 4 KiB pages costs some 50,000 page faults, so large
// buffers ask the kernel for huge pages, but only where asking cannot stall: with the kernel's
// huge-page defragmentation set to act on request, the first touch of such a buffer waits for
// memory to be compacted, which took 150-180 ms for 50 MB on a machine with a full page cache.

#include <string>
#include <string_view>

namespace gwpp::base {

// A string of size bytes (zero-filled), backed by huge pages where the system allows.
std::string largeBuffer(std::size_t size);

// A copy of bytes in such a buffer, written once (not zero-filled first).
std::string largeCopy(std::string_view bytes);

// Whether asking for huge pages makes a page fault wait for compaction, by the text of
// /sys/kernel/mm/transparent_hugepage/defrag (the setting in use is the one in brackets).
bool hugePagesCanStall(std::string_view defragSetting);

} // namespace gwpp::base

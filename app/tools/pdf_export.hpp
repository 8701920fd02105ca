#pragma once
// The app-wide PDF export service; the export itself comes with the desktop tools.

#include "platform/serial_queue.hpp"

namespace gwpp {

class PDFExportService {
public:
    platform::SerialQueue queue{"pdf-export"};
};

} // namespace gwpp

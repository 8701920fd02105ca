#pragma once
// The window's git state; created empty with the window and kept for its life.

namespace gwpp::GitChanges {

class Bridge {};

} // namespace gwpp::GitChanges

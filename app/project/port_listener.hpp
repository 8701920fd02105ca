#pragma once
// Whether a local server listens on a TCP port: a connection to 127.0.0.1, then ::1, opened
// and closed at once without sending anything.

namespace gwpp::coding {

inline constexpr int listener_connect_milliseconds = 250;

bool isPortListening(int port);

} // namespace gwpp::coding

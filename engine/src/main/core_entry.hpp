#pragma once
// The entry of the engine's core, which the launcher loads for every word but info.

namespace gwpp::main {

inline constexpr char core_file_name[] = "gwpp-engine-core.so";
inline constexpr char core_symbol[] = "gwpp_engine_core_main";

// Runs the request frame for argv and writes its outcome; returns the exit status.
using CoreMain = int (*)(int argc, char** argv);

} // namespace gwpp::main

extern "C" __attribute__((visibility("default"))) int gwpp_engine_core_main(int argc, char** argv);

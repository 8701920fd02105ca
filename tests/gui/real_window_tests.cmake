# gwpp_real_window_tests(<target> [ENV name=value...]): every test of a real-window program,
# found by listing the program, runs on an X server and session bus of its own, one at a time
# (parallel `xvfb-run -a` starts can race for a display number).
set(GWPP_RUN_IN_XVFB ${CMAKE_CURRENT_LIST_DIR}/run-in-xvfb)
find_program(GWPP_XVFB_RUN xvfb-run REQUIRED)
find_program(GWPP_DBUS_RUN_SESSION dbus-run-session REQUIRED)

function(gwpp_real_window_tests target)
  cmake_parse_arguments(ARG "" "" "ENV" ${ARGN})
  set(launcher env ${ARG_ENV} ${GWPP_RUN_IN_XVFB})
  # Tests start through TEST_LAUNCHER from CMake 3.29, through the emulator before it.
  set_target_properties(${target} PROPERTIES
    CROSSCOMPILING_EMULATOR "${launcher}" TEST_LAUNCHER "${launcher}")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS gui TIMEOUT 180 RESOURCE_LOCK xvfb)
endfunction()

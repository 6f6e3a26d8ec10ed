# Crash safety and concurrency: the built engine as a separate process in a
# temporary application folder, killed with SIGKILL and restarted, or loaded
# by many clients. One executable of their own, each test run alone (they
# load the machine and read the engine's port from /proc). The sources end
# in _ptest.cc so that the *_test.cc glob of tovani_tests leaves them out.
file(GLOB TOVANI_PROCESS_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/process/*_ptest.cc)
add_executable(tovani_process_tests
  ${TOVANI_PROCESS_TEST_SOURCES}
  ${CMAKE_CURRENT_SOURCE_DIR}/process/depot_traffic.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/support/test_support.cc
  ${TOVANI_LOOPBACK_SOURCE}
  ${CMAKE_SOURCE_DIR}/bench/harness/bench_db.cc
  ${CMAKE_SOURCE_DIR}/bench/harness/engine_process.cc)
target_include_directories(tovani_process_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tovani_process_tests PRIVATE tovani_engine GTest::gtest GTest::gtest_main)
target_compile_definitions(tovani_process_tests PRIVATE
  TOVANI_APP_BINARY="$<TARGET_FILE:tovani-gas>"
  TOVANI_APP_DIR="${TOVANI_APP_DIR}")
add_dependencies(tovani_process_tests tovani-gas tovani_ui)
gtest_discover_tests(tovani_process_tests DISCOVERY_TIMEOUT 60
  PROPERTIES RUN_SERIAL TRUE TIMEOUT 600 LABELS process)

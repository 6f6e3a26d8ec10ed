# The application window under Xvfb, and the installed forms of the engine
# (install prefix, .deb, systemd unit). Their own executable, run one at a
# time: they start an X server and whole engines.
pkg_check_modules(TOVANI_X11_PROBE REQUIRED IMPORTED_TARGET x11 gdk-pixbuf-2.0)
file(GLOB TOVANI_DESKTOP_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/desktop/*_dtest.cc)
add_executable(tovani_desktop_tests
  ${TOVANI_DESKTOP_TEST_SOURCES}
  ${CMAKE_CURRENT_SOURCE_DIR}/support/test_support.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/support/fake_http_server.cc
  ${TOVANI_LOOPBACK_SOURCE})
target_include_directories(tovani_desktop_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tovani_desktop_tests PRIVATE tovani_engine PkgConfig::TOVANI_X11_PROBE
  GTest::gtest GTest::gtest_main)
target_compile_definitions(tovani_desktop_tests PRIVATE
  TOVANI_APP_DIR="${TOVANI_APP_DIR}"
  TOVANI_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  TOVANI_BINARY_DIR="${CMAKE_BINARY_DIR}"
  TOVANI_CMAKE="${CMAKE_COMMAND}"
  TOVANI_CPACK="${CMAKE_CPACK_COMMAND}")
add_dependencies(tovani_desktop_tests tovani-gas tovani_ui tovani_webview)
gtest_discover_tests(tovani_desktop_tests DISCOVERY_TIMEOUT 60
  PROPERTIES RUN_SERIAL TRUE TIMEOUT 300 LABELS desktop)

# Runs the window library on any URL, as the engine would.
add_executable(tovani_webview_harness ${CMAKE_CURRENT_SOURCE_DIR}/desktop/webview_harness.c)
target_link_libraries(tovani_webview_harness PRIVATE ${CMAKE_DL_LIBS} Threads::Threads)
add_dependencies(tovani_desktop_tests tovani_webview_harness)
target_compile_definitions(tovani_desktop_tests PRIVATE
  TOVANI_WEBVIEW_HARNESS="$<TARGET_FILE:tovani_webview_harness>"
  TOVANI_WEBVIEW_LIBRARY="$<TARGET_FILE:tovani_webview>")

# Browser tests of the interface: node's test runner drives Debian's chromium
# through playwright-core against real engines started from the built app
# folder. Needs `npm ci --prefix ui` (playwright-core) and /usr/bin/chromium.
find_program(TOVANI_NODE_FOR_TESTS node REQUIRED)
add_test(NAME ui_browser_tests
  COMMAND ${TOVANI_NODE_FOR_TESTS} --test --test-concurrency=1 ${CMAKE_SOURCE_DIR}/ui/tests/
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/ui)
set_tests_properties(ui_browser_tests PROPERTIES
  ENVIRONMENT "TOVANI_APP_DIR=${TOVANI_APP_DIR}"
  RUN_SERIAL TRUE
  TIMEOUT 900)

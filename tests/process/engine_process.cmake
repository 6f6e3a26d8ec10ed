# A stand-in web view host library for the host window tests. It is built
# outside the application folder, so the real engine never loads it; the
# tests copy it into their own temporary application folders.
add_library(tovani_fake_webview SHARED ${CMAKE_CURRENT_SOURCE_DIR}/engine/fake_webview.c)
set_target_properties(tovani_fake_webview PROPERTIES
  OUTPUT_NAME tovani_webview
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fake_webview)
add_dependencies(tovani_tests tovani_fake_webview)
target_compile_definitions(tovani_tests PRIVATE
  TOVANI_FAKE_WEBVIEW="$<TARGET_FILE:tovani_fake_webview>")

# Installing and packaging. `cmake --install <build> --prefix <folder>`
# makes <folder> a runnable application folder: the executable, the web
# view library and ui/ (the engine creates data/, backups/ and updates/).
# `cpack` in the build folder makes a .deb that puts that folder under
# /opt/tovani-gas, with a desktop launcher, a systemd unit for headless
# use, and maintainer scripts that give the service its own user.
# Installing copies what the build made and builds nothing (so cpack, run
# by a test, never starts a build of everything): build first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
install(TARGETS tovani-gas RUNTIME DESTINATION . COMPONENT app)
install(TARGETS tovani_webview LIBRARY DESTINATION . COMPONENT app)
install(DIRECTORY ${TOVANI_APP_DIR}/ui DESTINATION . COMPONENT app)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION . COMPONENT app)

# Files that belong to the system, not to the application folder: only the
# package installs them.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tovani-gas.desktop
  DESTINATION /usr/share/applications COMPONENT system EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tovani-gas.service
  DESTINATION /lib/systemd/system COMPONENT system EXCLUDE_FROM_ALL)

# The package's version is the engine's own.
file(STRINGS ${CMAKE_SOURCE_DIR}/base/version.h version_line REGEX "kAppVersion = \"")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" CPACK_PACKAGE_VERSION "${version_line}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovani-gas)
set(CPACK_PACKAGE_VENDOR "Tovani Gas")
set(CPACK_PACKAGE_CONTACT "Tovani Gas <support@tovani.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "LPG gas depot & water refill delivery POS engine")
set(CPACK_PACKAGING_INSTALL_PREFIX /opt/tovani-gas)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL app system)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The window's libraries are recommended only: without them (a server
# installed without recommends) the engine runs headless or beside a
# browser.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libc6, libstdc++6, libgcc-s1, libsqlite3-0, libmicrohttpd12, libcurl4, libssl3, libcups2, libxlsxwriter4, libqrencode4, adduser")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libwebkit2gtk-4.1-0, libgtk-3-0, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
  ${CMAKE_SOURCE_DIR}/packaging/debian/prerm
  ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

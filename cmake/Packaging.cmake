# The Debian packages of the program and of the reference store (packaging/build-deb.sh
# makes them from what `cmake --install` puts under each component). The settings below
# go into the packages' control files.
set(BRAMBLEDOCK_MAINTAINER "BrambleDock maintainers <maintainers@brambledock.example>" CACHE STRING
  "Maintainer of the Debian packages (name <e-mail>)")
set(BRAMBLEDOCK_HOMEPAGE "https://brambledock.example" CACHE STRING "Homepage named by the Debian packages")

if(NOT BRAMBLEDOCK_UNIT_TESTS_ONLY)
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/brambledock.1" DESTINATION share/man/man1 COMPONENT app)
  install(TARGETS brambledock-store RUNTIME DESTINATION bin COMPONENT store)
  # Debian 12 keeps system units under /lib, whatever the prefix.
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/brambledock-store.service"
    "${PROJECT_SOURCE_DIR}/packaging/brambledock-store-feed-timestamp@.service"
    "${PROJECT_SOURCE_DIR}/packaging/brambledock-store-feed-timestamp@.timer"
    DESTINATION /lib/systemd/system COMPONENT store)
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/brambledock-store.1" DESTINATION share/man/man1 COMPONENT store)
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/brambledock-store.default"
    DESTINATION /etc/default RENAME brambledock-store COMPONENT store)
endif()

configure_file("${PROJECT_SOURCE_DIR}/packaging/package.env.in" "${PROJECT_BINARY_DIR}/packaging/package.env" @ONLY)

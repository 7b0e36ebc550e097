# What `cmake --install` puts beside the program: the desktop entry, the AppStream
# metadata and the icons, all named after the identifier as desktops expect.
include(GNUInstallDirs)

set(_data "${PROJECT_SOURCE_DIR}/data")
# Today, or SOURCE_DATE_EPOCH's day for reproducible builds.
string(TIMESTAMP BRAMBLEDOCK_RELEASE_DATE "%Y-%m-%d" UTC)
# The AppStream metadata names the homepage and where its screenshots are published (the
# pictures of docs/screenshots/); Packaging.cmake's homepage setting is read later, so both
# are set here.
set(BRAMBLEDOCK_HOMEPAGE "https://brambledock.example" CACHE STRING "Homepage named by the Debian packages")
set(BRAMBLEDOCK_SCREENSHOTS_URL "${BRAMBLEDOCK_HOMEPAGE}/screenshots" CACHE STRING
  "Address of the folder where the screenshots that software centres show are published")
set(_out "${PROJECT_BINARY_DIR}/generated/data")
configure_file("${_data}/desktop.in" "${_out}/${BRAMBLEDOCK_IDENTIFIER}.desktop" @ONLY)
configure_file("${_data}/metainfo.xml.in" "${_out}/${BRAMBLEDOCK_IDENTIFIER}.metainfo.xml" @ONLY)

install(FILES "${_out}/${BRAMBLEDOCK_IDENTIFIER}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications"
  COMPONENT app)
install(FILES "${_out}/${BRAMBLEDOCK_IDENTIFIER}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo"
  COMPONENT app)

set(_icons "${CMAKE_INSTALL_DATADIR}/icons/hicolor")
install(FILES "${PROJECT_SOURCE_DIR}/icons/32x32.png" DESTINATION "${_icons}/32x32/apps"
  RENAME "${BRAMBLEDOCK_IDENTIFIER}.png" COMPONENT app)
install(FILES "${PROJECT_SOURCE_DIR}/icons/128x128.png" DESTINATION "${_icons}/128x128/apps"
  RENAME "${BRAMBLEDOCK_IDENTIFIER}.png" COMPONENT app)
install(FILES "${PROJECT_SOURCE_DIR}/icons/128x128@2x.png" DESTINATION "${_icons}/256x256/apps"
  RENAME "${BRAMBLEDOCK_IDENTIFIER}.png" COMPONENT app)
install(FILES "${PROJECT_SOURCE_DIR}/icons/icon.svg" DESTINATION "${_icons}/scalable/apps"
  RENAME "${BRAMBLEDOCK_IDENTIFIER}.svg" COMPONENT app)

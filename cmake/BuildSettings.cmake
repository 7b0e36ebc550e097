# Configuration fixed at build time. Nothing is read from a file at run time; the
# values below end up in the generated header build_settings.h.

set(BRAMBLEDOCK_PRODUCT_NAME "BrambleDock" CACHE STRING "Product name (window title)")
set(BRAMBLEDOCK_IDENTIFIER "com.ashgrove.tidelark" CACHE STRING "Application identifier (data folder name)")
option(BRAMBLEDOCK_RELEASE
  "A build handed to users (the release preset): it must be given its store's address and both keys" OFF)
# A release build has no default store: the address must be its operator's.
if(BRAMBLEDOCK_RELEASE)
  set(_default_store_url "")
else()
  set(_default_store_url "http://127.0.0.1:8787")
endif()
set(BRAMBLEDOCK_STORE_URL "${_default_store_url}" CACHE STRING
  "Store server base address, shared by the catalogue, account, library and update endpoints")
set(BRAMBLEDOCK_UPDATE_PUBKEY "" CACHE STRING
  "Base64 of the minisign public key that release signatures are checked against (empty: keys/release.pub)")
set(BRAMBLEDOCK_GAMES_PUBKEY "" CACHE STRING
  "Base64 of the minisign public key that game packages are checked against (empty: a development key in dev and test builds, none otherwise)")
set(BRAMBLEDOCK_INSTALLER_KIND "" CACHE STRING
  "Package format the program ships in: deb, rpm, appimage, msi, nsis, or empty for none")
set(BRAMBLEDOCK_MAX_DOWNLOAD_BYTES "2147483648" CACHE STRING "Largest release file the updater accepts")
option(BRAMBLEDOCK_ALLOW_LOOPBACK_HTTP "Allow plain HTTP to loopback store addresses (dev and test builds only)" OFF)
option(BRAMBLEDOCK_WEBDRIVER "Compile in WebDriver automation support (test builds only)" OFF)
option(BRAMBLEDOCK_DEVTOOLS "Enable the web view's developer tools (never in release builds)" OFF)
option(BRAMBLEDOCK_REQUIRE_SIGNED_FEED
  "Hold every update check to the store's signed, timestamped feed (release builds)" OFF)
option(BRAMBLEDOCK_STORE_URL_FROM_ENV
  "Let BRAMBLEDOCK_STORE_URL in the environment override the store address (test builds only)" OFF)

# A release build built against a placeholder store or the repository's keys would install
# fine and then show no catalogue and refuse every game and update: refuse it here instead.
if(BRAMBLEDOCK_RELEASE)
  set(_missing "")
  if(NOT BRAMBLEDOCK_STORE_URL MATCHES "^https://[^/]+$"
     OR BRAMBLEDOCK_STORE_URL MATCHES "^https://([^/:]*\\.)?(example|invalid|test|localhost)(:[0-9]+)?$"
     OR BRAMBLEDOCK_STORE_URL MATCHES "^https://(127\\.[0-9.]+|\\[::1\\])(:[0-9]+)?$")
    list(APPEND _missing "  BRAMBLEDOCK_STORE_URL      the store's https address, e.g. https://store.example.org (given: '${BRAMBLEDOCK_STORE_URL}')")
  endif()
  foreach(_key UPDATE GAMES)
    if(NOT BRAMBLEDOCK_${_key}_PUBKEY MATCHES "^[A-Za-z0-9+/]+=*$")
      list(APPEND _missing "  BRAMBLEDOCK_${_key}_PUBKEY  base64 -w0 of the minisign public key (given: '${BRAMBLEDOCK_${_key}_PUBKEY}')")
    endif()
  endforeach()
  if(_missing)
    list(JOIN _missing "\n" _missing)
    message(FATAL_ERROR "A release build needs its store's settings; missing or not usable:\n${_missing}\n"
      "Give them as -D options (cmake --preset release -DBRAMBLEDOCK_STORE_URL=... "
      "-DBRAMBLEDOCK_UPDATE_PUBKEY=... -DBRAMBLEDOCK_GAMES_PUBKEY=...) or to make package as "
      "variables of the same names. For a local try against make run's store: make package-demo.")
  endif()
endif()

if(NOT BRAMBLEDOCK_UPDATE_PUBKEY)
  # The public half of the release key; the secret half never enters the repository.
  execute_process(COMMAND base64 -w0 INPUT_FILE "${CMAKE_CURRENT_SOURCE_DIR}/keys/release.pub"
    OUTPUT_VARIABLE BRAMBLEDOCK_UPDATE_PUBKEY OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()

# Dev and test builds trust a development games key made here on first configure (its
# secret half stays in build/, never in the repository); make run signs the demo packages
# with it. Other builds trust only a key they are given.
set(BRAMBLEDOCK_DEV_GAMES_KEY_DIR "${CMAKE_CURRENT_SOURCE_DIR}/build/games-dev-key")
set(_games_pubkey "${BRAMBLEDOCK_GAMES_PUBKEY}")
if(NOT _games_pubkey AND BRAMBLEDOCK_ALLOW_LOOPBACK_HTTP)
  if(NOT EXISTS "${BRAMBLEDOCK_DEV_GAMES_KEY_DIR}/games.pub")
    find_program(_minisign minisign)
    if(_minisign)
      file(MAKE_DIRECTORY "${BRAMBLEDOCK_DEV_GAMES_KEY_DIR}")
      execute_process(COMMAND "${_minisign}" -G -W -f -p "${BRAMBLEDOCK_DEV_GAMES_KEY_DIR}/games.pub"
        -s "${BRAMBLEDOCK_DEV_GAMES_KEY_DIR}/games.key" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endif()
  if(EXISTS "${BRAMBLEDOCK_DEV_GAMES_KEY_DIR}/games.pub")
    execute_process(COMMAND base64 -w0 INPUT_FILE "${BRAMBLEDOCK_DEV_GAMES_KEY_DIR}/games.pub"
      OUTPUT_VARIABLE _games_pubkey OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endif()
endif()
set(BRAMBLEDOCK_GAMES_PUBKEY_VALUE "${_games_pubkey}")

set(_known_kinds "" deb rpm appimage msi nsis)
if(NOT BRAMBLEDOCK_INSTALLER_KIND IN_LIST _known_kinds)
  message(FATAL_ERROR "BRAMBLEDOCK_INSTALLER_KIND must be one of deb, rpm, appimage, msi, nsis or empty")
endif()

if(NOT BRAMBLEDOCK_STORE_URL MATCHES "^https?://[^/]+$")
  message(FATAL_ERROR "BRAMBLEDOCK_STORE_URL must be a scheme and host without a path: ${BRAMBLEDOCK_STORE_URL}")
endif()
if(NOT BRAMBLEDOCK_STORE_URL MATCHES "^https://")
  if(NOT BRAMBLEDOCK_ALLOW_LOOPBACK_HTTP)
    message(FATAL_ERROR "BRAMBLEDOCK_STORE_URL must use https in this build: ${BRAMBLEDOCK_STORE_URL}")
  endif()
  if(NOT BRAMBLEDOCK_STORE_URL MATCHES "^http://(127\\.[0-9.]+|localhost|\\[::1\\])(:[0-9]+)?$")
    message(FATAL_ERROR "Plain HTTP is only allowed to a loopback address: ${BRAMBLEDOCK_STORE_URL}")
  endif()
endif()

configure_file("${CMAKE_CURRENT_SOURCE_DIR}/cmake/build_settings.h.in"
  "${CMAKE_CURRENT_BINARY_DIR}/generated/brambledock/build_settings.h" @ONLY)

add_library(brambledock_build_settings INTERFACE)
target_include_directories(brambledock_build_settings INTERFACE "${CMAKE_CURRENT_BINARY_DIR}/generated")

message(STATUS "BrambleDock ${PROJECT_VERSION}: store ${BRAMBLEDOCK_STORE_URL}, installer kind '${BRAMBLEDOCK_INSTALLER_KIND}', "
  "webdriver ${BRAMBLEDOCK_WEBDRIVER}, loopback http ${BRAMBLEDOCK_ALLOW_LOOPBACK_HTTP}")

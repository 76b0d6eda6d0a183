# The Windows edition, cross-built with mingw-w64 (cmake/mingw-w64.cmake):
#   kolvanto.exe       the host on 127.0.0.1, shown in a Microsoft Edge application window
#   kolvanto-web.exe   the browser edition, as on Linux
#   kolvanto_windows_tests.exe   the host's unit tests, run under Wine by tests/windows/run.sh
# and the targets `installer` (NSIS, per user) and `windows_zip`.
#
# Everything is linked statically, so the programs need only the DLLs of Windows itself
# (tests/windows/binaries.sh checks the import tables).

add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
add_link_options(-static -static-libgcc -static-libstdc++ $<$<CONFIG:Release,MinSizeRel>:-s>)

# Icon in six sizes up to 256 pixels, drawn from the page's artwork.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(IMAGEMAGICK_CONVERT convert REQUIRED)
set(_icon ${CMAKE_BINARY_DIR}/kolvanto.ico)
set(_icon_sizes 16 24 32 48 64 256)
set(_icon_pngs "")
set(_icon_commands "")
foreach(_size IN LISTS _icon_sizes)
  list(APPEND _icon_pngs ${CMAKE_BINARY_DIR}/icon/${_size}.png)
  list(APPEND _icon_commands COMMAND ${RSVG_CONVERT} -w ${_size} -h ${_size}
       ${CMAKE_SOURCE_DIR}/ui/public/icon.svg -o ${CMAKE_BINARY_DIR}/icon/${_size}.png)
endforeach()
add_custom_command(
  OUTPUT ${_icon}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icon
  ${_icon_commands}
  COMMAND ${IMAGEMAGICK_CONVERT} ${_icon_pngs} ${_icon}
  DEPENDS ${CMAKE_SOURCE_DIR}/ui/public/icon.svg
  COMMENT "Drawing the icon"
  VERBATIM)
add_custom_target(kolvanto_icon DEPENDS ${_icon})

# Version block and manifest, one resource file per program.
set(KOLVANTO_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(KOLVANTO_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(KOLVANTO_MANIFEST ${CMAKE_BINARY_DIR}/kolvanto.manifest)
set(KOLVANTO_ICON ${_icon})
configure_file(src/win/resources/kolvanto.manifest ${KOLVANTO_MANIFEST} @ONLY)
function(kolvanto_resources target program description)
  set(KOLVANTO_PROGRAM ${program})
  set(KOLVANTO_DESCRIPTION ${description})
  configure_file(${CMAKE_SOURCE_DIR}/src/win/resources/program.rc.in ${CMAKE_BINARY_DIR}/${program}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/${program}.rc)
  set_source_files_properties(${CMAKE_BINARY_DIR}/${program}.rc PROPERTIES
    OBJECT_DEPENDS "${_icon};${KOLVANTO_MANIFEST}")
  add_dependencies(${target} kolvanto_icon)
endfunction()

# What both programs share over the core: the HTTP server and Windows' text and random helpers.
add_library(kolvanto_win STATIC
  src/web/web_server.cpp src/web/guarded_server.cpp
  src/win/random_bytes.cpp src/win/socket_calls.cpp src/win/text.cpp)
target_include_directories(kolvanto_win PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(kolvanto_win PRIVATE -Wall -Wextra)
target_link_libraries(kolvanto_win PUBLIC kolvanto_core kolvanto_httplib bcrypt)

add_executable(kolvanto-web src/win/web_main.cpp)
target_compile_options(kolvanto-web PRIVATE -Wall -Wextra -municode)
target_link_options(kolvanto-web PRIVATE -municode)
target_link_libraries(kolvanto-web PRIVATE kolvanto_win kolvanto_page)
kolvanto_resources(kolvanto-web kolvanto-web "Kolvanto, édition navigateur")

# Tests: the host's own (those that need no Linux facility) and the Windows ones.
set(KOLVANTO_WINDOWS_TEST_SOURCES
  tests/host/assets_test.cpp
  tests/host/bridge_test.cpp
  tests/host/migrations_test.cpp
  tests/host/support_indexes_test.cpp
  tests/host/transaction_test.cpp)
file(GLOB _windows_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/windows/host/*.cpp)
add_executable(kolvanto_windows_tests ${KOLVANTO_WINDOWS_TEST_SOURCES} ${_windows_tests})
target_include_directories(kolvanto_windows_tests PRIVATE ${CMAKE_SOURCE_DIR}/src/core ${CMAKE_SOURCE_DIR}/tests/host)
target_compile_definitions(kolvanto_windows_tests PRIVATE
  KOLVANTO_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KOLVANTO_APP_ID="${KOLVANTO_APP_ID}")
target_link_libraries(kolvanto_windows_tests PRIVATE
  kolvanto_win kolvanto_sqlite3 kolvanto_brotlienc gtest gtest_main)
kolvanto_resources(kolvanto_windows_tests kolvanto_windows_tests "Kolvanto, tests")

add_executable(kolvanto src/win/app_main.cpp src/win/page_window.cpp src/win/tray_icon.cpp src/win/launch_failure.cpp)
target_compile_options(kolvanto PRIVATE -Wall -Wextra -municode)
target_link_options(kolvanto PRIVATE -municode)
target_link_libraries(kolvanto PRIVATE kolvanto_win kolvanto_page ole32 shell32 advapi32 user32)
kolvanto_resources(kolvanto kolvanto "Kolvanto, budget familial")

# The installer (NSIS, per user) and a plain zip of the two programs, named with the version.
find_program(MAKENSIS makensis)
set(KOLVANTO_INSTALLER ${CMAKE_BINARY_DIR}/kolvanto-${PROJECT_VERSION}-setup.exe)
set(KOLVANTO_ZIP ${CMAKE_BINARY_DIR}/kolvanto-${PROJECT_VERSION}-windows-x64.zip)
add_custom_command(
  OUTPUT ${KOLVANTO_INSTALLER}
  COMMAND ${MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DAPP_ID=${KOLVANTO_APP_ID}
          -DBUILD_DIR=${CMAKE_BINARY_DIR} -DOUT_FILE=${KOLVANTO_INSTALLER}
          ${CMAKE_SOURCE_DIR}/packaging/windows/kolvanto.nsi
  DEPENDS kolvanto kolvanto-web ${_icon} ${CMAKE_SOURCE_DIR}/packaging/windows/kolvanto.nsi
  COMMENT "Building the installer"
  VERBATIM)
add_custom_target(installer DEPENDS ${KOLVANTO_INSTALLER})
add_custom_command(
  OUTPUT ${KOLVANTO_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${KOLVANTO_ZIP}
  COMMAND zip -q -j -X ${KOLVANTO_ZIP} $<TARGET_FILE:kolvanto> $<TARGET_FILE:kolvanto-web>
  DEPENDS kolvanto kolvanto-web
  COMMENT "Zipping the programs"
  VERBATIM)
add_custom_target(windows_zip DEPENDS ${KOLVANTO_ZIP})

# Test helper: stands in for Microsoft Edge (tests/windows/desktop.sh).
add_executable(fake_msedge EXCLUDE_FROM_ALL tests/windows/fake_msedge.cpp src/win/text.cpp)
target_include_directories(fake_msedge PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(fake_msedge PRIVATE -municode)
target_link_options(fake_msedge PRIVATE -municode)

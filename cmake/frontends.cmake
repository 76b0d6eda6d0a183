# The two front ends over the core: the desktop window (kolvanto) and the browser edition
# (kolvanto-web), with their smoke test.

pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

# The window backend, shared by the program and the window probe of the tests and bench.
add_library(kolvanto_gtk STATIC src/gtk/gtk_window.cpp src/gtk/window_icon.cpp src/gtk/downloads.cpp
  src/gtk/save_location.cpp)
target_include_directories(kolvanto_gtk PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_compile_options(kolvanto_gtk PRIVATE -Wall -Wextra)
if(KOLVANTO_UNITY_BUILD)
  # One unit: its four files read the same large GTK and WebKit headers.
  set_target_properties(kolvanto_gtk PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
endif()
target_link_libraries(kolvanto_gtk PUBLIC kolvanto_core PkgConfig::GTK3 PkgConfig::WEBKIT)

add_executable(kolvanto src/gtk/main.cpp)
target_compile_definitions(kolvanto PRIVATE KOLVANTO_APP_ID="${KOLVANTO_APP_ID}")
target_compile_options(kolvanto PRIVATE -Wall -Wextra)
target_link_libraries(kolvanto PRIVATE kolvanto_gtk kolvanto_page)

add_executable(kolvanto-web src/web/main.cpp src/web/web_server.cpp src/web/guarded_server.cpp
  src/web/random_bytes_posix.cpp src/web/socket_calls_posix.cpp)
target_include_directories(kolvanto-web PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_compile_options(kolvanto-web PRIVATE -Wall -Wextra)
target_link_libraries(kolvanto-web PRIVATE kolvanto_core kolvanto_page PkgConfig::HTTPLIB)
if(KOLVANTO_UNITY_BUILD)
  set_target_properties(kolvanto-web PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
endif()

# Test and bench driver: the same window, with a script run in the page once it has loaded.
add_executable(kolvanto-window-probe tests/smoke/window_probe.cpp)
target_compile_definitions(kolvanto-window-probe PRIVATE KOLVANTO_APP_ID="${KOLVANTO_APP_ID}")
target_link_libraries(kolvanto-window-probe PRIVATE kolvanto_gtk kolvanto_page)

add_test(NAME desktop_smoke COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/smoke/desktop_smoke.sh ${CMAKE_BINARY_DIR})
set_tests_properties(desktop_smoke PROPERTIES TIMEOUT 180)

# bench/bridge_roundtrip.sh: round trips of each transport against SQLite itself.
add_executable(bridge_roundtrip bench/bridge_roundtrip.cpp)
target_include_directories(bridge_roundtrip PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(bridge_roundtrip PRIVATE kolvanto_core PkgConfig::SQLITE3 PkgConfig::HTTPLIB)

# The host's part of a restore's calls: decoding their rows and writing them.
add_executable(restore_rows bench/restore_rows.cpp)
target_include_directories(restore_rows PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(restore_rows PRIVATE kolvanto_core)

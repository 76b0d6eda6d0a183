# Libraries of the Windows build, all from Debian: SQLite, Brotli and cpp-httplib compiled from
# their source packages (scripts/windows-deps.sh unpacks them), nlohmann-json's headers and
# GoogleTest's sources as Debian installs them. Everything links statically.

set(KOLVANTO_WINDOWS_DEPS "${CMAKE_SOURCE_DIR}/.cache/windows-deps" CACHE PATH
    "Sources unpacked by scripts/windows-deps.sh")
set(_sqlite "${KOLVANTO_WINDOWS_DEPS}/sqlite3-amalgamation")
file(GLOB _brotli LIST_DIRECTORIES true "${KOLVANTO_WINDOWS_DEPS}/brotli-[0-9]*")
file(GLOB _httplib LIST_DIRECTORIES true "${KOLVANTO_WINDOWS_DEPS}/cpp-httplib-[0-9]*")
if(NOT EXISTS "${_sqlite}/sqlite3.c" OR NOT _brotli OR NOT _httplib)
  message(FATAL_ERROR "Run scripts/windows-deps.sh first: the sources of SQLite, Brotli and cpp-httplib are missing")
endif()

# SQLite with the compile-time options of Debian's own build (debian/rules of its source
# package), so both editions accept the same statements; extensions cannot be loaded.
add_library(kolvanto_sqlite3 STATIC "${_sqlite}/sqlite3.c")
target_include_directories(kolvanto_sqlite3 SYSTEM PUBLIC "${_sqlite}")
target_compile_options(kolvanto_sqlite3 PRIVATE -O2 -fno-strict-aliasing -w)
target_compile_definitions(kolvanto_sqlite3 PRIVATE
  SQLITE_SECURE_DELETE SQLITE_ENABLE_COLUMN_METADATA
  SQLITE_ENABLE_FTS3 SQLITE_ENABLE_FTS3_PARENTHESIS
  SQLITE_ENABLE_RTREE=1 SQLITE_SOUNDEX=1
  SQLITE_ENABLE_UNLOCK_NOTIFY
  SQLITE_OMIT_LOOKASIDE=1 SQLITE_ENABLE_DBSTAT_VTAB
  SQLITE_ALLOW_ROWID_IN_VIEW
  SQLITE_ENABLE_UPDATE_DELETE_LIMIT=1
  SQLITE_OMIT_LOAD_EXTENSION
  SQLITE_ENABLE_JSON1
  SQLITE_LIKE_DOESNT_MATCH_BLOBS
  SQLITE_THREADSAFE=1
  SQLITE_USE_URI=1
  SQLITE_MAX_SCHEMA_RETRY=25
  SQLITE_ENABLE_STMTVTAB
  SQLITE_MAX_VARIABLE_NUMBER=250000
  SQLITE_MAX_DEFAULT_PAGE_SIZE=32768
  SQLITE_WIN32_MALLOC)

file(GLOB _brotli_common "${_brotli}/c/common/*.c")
file(GLOB _brotli_dec "${_brotli}/c/dec/*.c")
file(GLOB _brotli_enc "${_brotli}/c/enc/*.c")
add_library(kolvanto_brotlidec STATIC ${_brotli_common} ${_brotli_dec})
target_include_directories(kolvanto_brotlidec SYSTEM PUBLIC "${_brotli}/c/include")
target_compile_options(kolvanto_brotlidec PRIVATE -O2 -w)
# Only the host's tests compress.
add_library(kolvanto_brotlienc STATIC EXCLUDE_FROM_ALL ${_brotli_enc})
target_link_libraries(kolvanto_brotlienc PUBLIC kolvanto_brotlidec)
target_compile_options(kolvanto_brotlienc PRIVATE -O2 -w)

# Debian's httplib.h declares only (its code is in a Linux library); the source package's
# header holds everything, Winsock included.
add_library(kolvanto_httplib INTERFACE)
target_include_directories(kolvanto_httplib SYSTEM INTERFACE "${_httplib}")
target_link_libraries(kolvanto_httplib INTERFACE ws2_32)

# Header-only: nlohmann-json from its Debian package, reached through a folder of its own so
# that the build machine's other headers stay out of the cross-build.
set(_staged "${CMAKE_BINARY_DIR}/staged-include")
file(MAKE_DIRECTORY "${_staged}")
if(NOT EXISTS "${_staged}/nlohmann")
  file(CREATE_LINK /usr/include/nlohmann "${_staged}/nlohmann" SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${_staged}")

# GoogleTest from the sources that Debian's googletest package installs.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)

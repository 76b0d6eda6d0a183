# The core library: SQLite wrapper, value mapping, migrations, database service, data folder,
# assets and bridge dispatch. No GTK, no HTTP.

# The few functions that differ by platform (the data folder, SHA-384) live in src/core/posix
# and, for Windows, in src/win/core.
if(WIN32)
  # SQLite and Brotli built from Debian's source packages; SHA-384 from Windows itself.
  include(cmake/windows_libraries.cmake)
  file(GLOB KOLVANTO_CORE_PLATFORM_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/win/core/*.cpp")
  set(KOLVANTO_CORE_LIBRARIES kolvanto_sqlite3 kolvanto_brotlidec bcrypt)
else()
  pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
  pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  find_package(nlohmann_json 3.10 REQUIRED)
  file(GLOB KOLVANTO_CORE_PLATFORM_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/core/posix/*.cpp")
  # libcrypto's headers only: the library itself is opened when a digest is first needed.
  set(KOLVANTO_CORE_LIBRARIES PkgConfig::SQLITE3 PkgConfig::BROTLIDEC ${CMAKE_DL_LIBS})
  set(KOLVANTO_CORE_INCLUDES ${OPENSSL_INCLUDE_DIR})
endif()
find_package(Threads REQUIRED)

# The migration scripts go into the library byte for byte, as hex arrays: their checksums
# are kept in every database they touched. Editing a script re-runs this step.
file(GLOB KOLVANTO_MIGRATION_SCRIPTS CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/migrations/*.sql")
list(SORT KOLVANTO_MIGRATION_SCRIPTS)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KOLVANTO_MIGRATION_SCRIPTS})
set(_arrays "")
set(_entries "")
foreach(_script IN LISTS KOLVANTO_MIGRATION_SCRIPTS)
  get_filename_component(_name "${_script}" NAME)
  if(NOT _name MATCHES "^([0-9]+)_.*\\.sql$")
    message(FATAL_ERROR "Migration script ${_name} must be named NNNN_description.sql")
  endif()
  math(EXPR _version "${CMAKE_MATCH_1}")
  file(READ "${_script}" _hex HEX)
  string(LENGTH "${_hex}" _hex_length)
  if(_hex_length EQUAL 0)
    message(FATAL_ERROR "Migration script ${_name} is empty")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n  " _bytes "${_bytes}")
  string(APPEND _arrays "const unsigned char script_${_version}[] = {\n  ${_bytes}\n};\n")
  # Its checksum too, so that checking a database's ledger at start-up hashes nothing.
  file(SHA384 "${_script}" _digest)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _digest_bytes "${_digest}")
  string(APPEND _arrays "const unsigned char checksum_${_version}[] = {${_digest_bytes}};\n")
  string(APPEND _entries "    {${_version}, \"${_name}\", script_${_version}, sizeof script_${_version}, checksum_${_version}},\n")
endforeach()
file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/generated/migration_scripts.cpp" CONTENT
"// Generated from src/migrations/*.sql by cmake/core.cmake. Do not edit.
#include \"migration_scripts.h\"

namespace kolvanto {
namespace {
${_arrays}
const EmbeddedScript scripts[] = {
${_entries}};
}  // namespace

std::span<const EmbeddedScript> embeddedMigrationScripts() { return scripts; }

}  // namespace kolvanto
" @ONLY)

file(GLOB KOLVANTO_CORE_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/core/*.cpp")
add_library(kolvanto_core STATIC
  ${KOLVANTO_CORE_SOURCES}
  ${KOLVANTO_CORE_PLATFORM_SOURCES}
  "${CMAKE_CURRENT_BINARY_DIR}/generated/migration_scripts.cpp")
target_include_directories(kolvanto_core PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src/core")
target_include_directories(kolvanto_core PRIVATE ${KOLVANTO_CORE_INCLUDES})
target_compile_definitions(kolvanto_core PRIVATE KOLVANTO_APP_ID="${KOLVANTO_APP_ID}")
target_compile_options(kolvanto_core PRIVATE -Wall -Wextra)
# For a first start (scripts/start.sh), compiled as a few large units: the JSON library's
# templates are then made and optimised once per unit rather than once per file, which takes a
# third off the build. Off elsewhere: clang-tidy checks each file by its own compile command.
# The platform's files stay apart: Windows' headers define macros the other files must not see.
option(KOLVANTO_UNITY_BUILD "Compile the core and the window backend as a few large units" OFF)
if(KOLVANTO_UNITY_BUILD)
  set_target_properties(kolvanto_core PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  set_source_files_properties(${KOLVANTO_CORE_PLATFORM_SOURCES} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endif()
target_link_libraries(kolvanto_core
  PUBLIC nlohmann_json::nlohmann_json Threads::Threads
  PRIVATE ${KOLVANTO_CORE_LIBRARIES})

# Tests. The Windows build makes its own test program, run under Wine (cmake/windows.cmake).
if(WIN32)
  return()
endif()
find_package(GTest REQUIRED)
# The asset tests compress their own small tables.
pkg_check_modules(CORE_TEST_BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
include(GoogleTest)
file(GLOB KOLVANTO_CORE_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/host/*.cpp")
add_executable(kolvanto_core_tests ${KOLVANTO_CORE_TEST_SOURCES})
target_compile_definitions(kolvanto_core_tests PRIVATE
  KOLVANTO_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
  KOLVANTO_APP_ID="${KOLVANTO_APP_ID}")
target_link_libraries(kolvanto_core_tests PRIVATE
  kolvanto_core PkgConfig::SQLITE3 PkgConfig::BROTLIDEC PkgConfig::CORE_TEST_BROTLIENC GTest::gtest GTest::gtest_main)
gtest_discover_tests(kolvanto_core_tests DISCOVERY_TIMEOUT 30)

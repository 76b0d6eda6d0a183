# The page: Vite builds ui/ into ${KOLVANTO_UI_DIST}, then embed_assets compresses every file of
# that folder into a generated table (kolvanto_page) that both executables link.

find_program(NPM_EXECUTABLE npm REQUIRED)

set(KOLVANTO_UI_DIST ${CMAKE_BINARY_DIR}/ui-dist)
set(KOLVANTO_UI_STAMP ${CMAKE_BINARY_DIR}/ui-dist.stamp)
set(KOLVANTO_PAGE_SOURCE ${CMAKE_BINARY_DIR}/generated/page_files.cpp)

file(GLOB_RECURSE KOLVANTO_UI_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/*)
set(KOLVANTO_UI_INPUTS
  ${KOLVANTO_UI_SOURCES}
  ${CMAKE_SOURCE_DIR}/package.json
  ${CMAKE_SOURCE_DIR}/package-lock.json
  ${CMAKE_SOURCE_DIR}/vite.config.ts
  ${CMAKE_SOURCE_DIR}/tsconfig.json)

add_custom_command(
  OUTPUT ${KOLVANTO_UI_STAMP}
  COMMAND ${CMAKE_COMMAND} -E env KOLVANTO_UI_OUT=${KOLVANTO_UI_DIST} ${NPM_EXECUTABLE} run --silent build
  COMMAND ${CMAKE_COMMAND} -E touch ${KOLVANTO_UI_STAMP}
  DEPENDS ${KOLVANTO_UI_INPUTS}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Building the page"
  VERBATIM)

# Runs on the build machine, whatever the target: a cross-build compiles it with the build
# machine's own compiler and Brotli.
if(CMAKE_CROSSCOMPILING)
  find_program(HOST_CXX NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  set(KOLVANTO_EMBED_ASSETS ${CMAKE_BINARY_DIR}/host/embed_assets)
  add_custom_command(
    OUTPUT ${KOLVANTO_EMBED_ASSETS}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
    COMMAND ${HOST_CXX} -std=c++20 -O2 ${CMAKE_SOURCE_DIR}/tools/embed_assets.cpp -lbrotlienc -o ${KOLVANTO_EMBED_ASSETS}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/embed_assets.cpp
    COMMENT "Building embed_assets for the build machine"
    VERBATIM)
else()
  pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
  add_executable(embed_assets tools/embed_assets.cpp)
  target_link_libraries(embed_assets PRIVATE PkgConfig::BROTLIENC)
  set(KOLVANTO_EMBED_ASSETS embed_assets)
endif()

# Vite names its files by content hash, so the table is rebuilt from the whole folder each time.
add_custom_command(
  OUTPUT ${KOLVANTO_PAGE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${KOLVANTO_EMBED_ASSETS} ${KOLVANTO_UI_DIST} ${KOLVANTO_PAGE_SOURCE}
  DEPENDS ${KOLVANTO_UI_STAMP} ${KOLVANTO_EMBED_ASSETS}
  COMMENT "Embedding the page"
  VERBATIM)

add_library(kolvanto_page STATIC ${KOLVANTO_PAGE_SOURCE})
# Only the header of the table; the executables link the core itself. Not linking it here
# lets the page build run alongside the core's compilation.
target_include_directories(kolvanto_page PRIVATE ${CMAKE_SOURCE_DIR}/src)

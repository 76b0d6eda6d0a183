# KOLVANTO_FUZZ=ON (clang only) instruments everything configured after this file for
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, and adds the bridge fuzz target.
# tests/fuzz/run.sh configures build-fuzz this way and runs it for a bounded time.
option(KOLVANTO_FUZZ "Build the bridge fuzz target (clang)" OFF)
if(KOLVANTO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KOLVANTO_FUZZ needs clang (CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # kolvanto_core is defined further down; a link to a later target is resolved at generation.
  add_executable(kolvanto_bridge_fuzz tests/fuzz/bridge_fuzz.cpp)
  target_link_options(kolvanto_bridge_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_libraries(kolvanto_bridge_fuzz PRIVATE kolvanto_core PkgConfig::SQLITE3)
endif()

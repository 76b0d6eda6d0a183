# KOLVANTO_SANITIZE=ON builds everything configured after this file (the core and its tests
# included) with AddressSanitizer and UndefinedBehaviorSanitizer. Any finding stops the run.
option(KOLVANTO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(KOLVANTO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
include(cmake/fuzz.cmake)

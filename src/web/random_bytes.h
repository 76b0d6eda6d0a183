#pragma once

#include <span>

namespace kolvanto {

/**
 * Fills `bytes` from the operating system's cryptographic random source; defined once per
 * platform (random_bytes_posix.cpp, src/win/random_bytes.cpp). Throws std::system_error.
 */
void fillWithRandomBytes(std::span<unsigned char> bytes);

}  // namespace kolvanto

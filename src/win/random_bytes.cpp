/*
 * Fills the caller's buffer from the system-preferred random generator, throwing std::system_error
 * carrying the NTSTATUS code when the call fails.
 */
#include <windows.h>
#include <bcrypt.h>

#include <system_error>

#include "web/random_bytes.h"

namespace kolvanto {

void fillWithRandomBytes(std::span<unsigned char> bytes) {
  NTSTATUS status =
      BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (!BCRYPT_SUCCESS(status)) {
    throw std::system_error(static_cast<int>(status), std::system_category(), "BCryptGenRandom");
  }
}

}  // namespace kolvanto

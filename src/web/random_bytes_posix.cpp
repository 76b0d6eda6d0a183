/*
 * Fills the span from getrandom, looping because a call may return fewer bytes than asked or be
 * interrupted (EINTR); any other failure throws with errno.
 */
#include "web/random_bytes.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace kolvanto {

void fillWithRandomBytes(std::span<unsigned char> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<std::size_t>(got);
  }
}

}  // namespace kolvanto

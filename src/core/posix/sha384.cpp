#include <openssl/evp.h>

#include "migrations.h"

namespace kolvanto {

Sha384 sha384(std::string_view bytes) {
  Sha384 digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha384(), nullptr) != 1 ||
      length != digest.size()) {
    throw MigrationError("cannot compute a SHA-384 checksum");
  }
  return digest;
}

}  // namespace kolvanto

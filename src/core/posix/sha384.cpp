#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include "migrations.h"

namespace kolvanto {
namespace {

#define KOLVANTO_TEXT(x) #x
#define KOLVANTO_SONAME(version) "libcrypto.so." KOLVANTO_TEXT(version)

// libcrypto is opened on the first digest rather than linked: start-up compares the ledger
// with checksums taken at build time, and merely loading the library (its relocations and
// symbol tables) costs the window about 1.4 MiB for as long as it runs.
struct Crypto {
  decltype(&EVP_Digest) digest = nullptr;
  decltype(&EVP_sha384) sha384 = nullptr;

  Crypto() {
    void* library = dlopen(KOLVANTO_SONAME(OPENSSL_SHLIB_VERSION), RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
    digest = reinterpret_cast<decltype(digest)>(dlsym(library, "EVP_Digest"));
    sha384 = reinterpret_cast<decltype(sha384)>(dlsym(library, "EVP_sha384"));
  }
};

}  // namespace

Sha384 sha384(std::string_view bytes) {
  static const Crypto crypto;
  Sha384 digest{};
  unsigned int length = 0;
  if (!crypto.digest || !crypto.sha384 ||
      crypto.digest(bytes.data(), bytes.size(), digest.data(), &length, crypto.sha384(), nullptr) != 1 ||
      length != digest.size()) {
    throw MigrationError("cannot compute a SHA-384 checksum");
  }
  return digest;
}

}  // namespace kolvanto

/*
 * Computes a SHA-384 digest with Windows CNG: a provider and a hash object are opened, fed the
 * bytes in chunks and finished into the digest, and any failing status throws MigrationError.
 */
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <memory>

#include "migrations.h"

namespace kolvanto {

namespace {

struct CloseProvider {
  void operator()(void* provider) const { BCryptCloseAlgorithmProvider(provider, 0); }
};
struct DestroyHash {
  void operator()(void* hash) const { BCryptDestroyHash(hash); }
};

void check(NTSTATUS status) {
  if (!BCRYPT_SUCCESS(status)) throw MigrationError("cannot compute a SHA-384 checksum");
}

}  // namespace

// Windows' own cryptography (CNG) computes the checksum, so the program carries no library
// for it.
Sha384 sha384(std::string_view bytes) {
  BCRYPT_ALG_HANDLE provider = nullptr;
  check(BCryptOpenAlgorithmProvider(&provider, BCRYPT_SHA384_ALGORITHM, nullptr, 0));
  std::unique_ptr<void, CloseProvider> ownedProvider(provider);
  BCRYPT_HASH_HANDLE hash = nullptr;
  check(BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0));
  // Declared after the provider, so the hash is destroyed first, also when a later check throws.
  std::unique_ptr<void, DestroyHash> ownedHash(hash);
  // BCryptHashData takes at most 4 GiB at once.
  while (!bytes.empty()) {
    // Chunks of 2^30 bytes fit a ULONG; a 3 GiB input, for example, takes three calls.
    std::size_t chunk = std::min<std::size_t>(bytes.size(), 1u << 30);
    check(
        BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), static_cast<ULONG>(chunk), 0));
    bytes.remove_prefix(chunk);
  }
  Sha384 digest{};
  check(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
  return digest;
}

}  // namespace kolvanto

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kolvanto {

/** A migration script as stored in src/migrations, embedded byte for byte at build time. */
struct EmbeddedScript {
  std::int64_t version;
  std::string_view fileName;
  const unsigned char* data;
  std::size_t size;
  const unsigned char* checksum;  // SHA-384 of the bytes, 48 of them, taken when the program is built
};

/** In ascending version order (the file names sort that way). */
std::span<const EmbeddedScript> embeddedMigrationScripts();

}  // namespace kolvanto

#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kolvanto {

/** One file of the page, Brotli-compressed; path carries a leading "/" ("/index.html"). */
struct EmbeddedFile {
  std::string_view path;
  const unsigned char* data;
  std::size_t size;
};

/**
 * The page's files stored in the executable. Defined by the code that the page's build
 * step generates (cmake/page.cmake), so only the executables that serve the page link it.
 */
std::span<const EmbeddedFile> embeddedPage();

/** A file ready to serve: its table path, MIME type and decompressed bytes. */
struct Asset {
  std::string path;
  std::string mimeType;
  std::string body;
};

/** Corrupt compressed data. */
class AssetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/**
 * Request path (without query or fragment) to table entry: drops one trailing "/",
 * percent-decodes (invalid UTF-8 becomes U+FFFD), then tries path, path + ".html",
 * path + "/index.html" and finally "index.html". nullptr only when the table has no
 * index.html either.
 */
const EmbeddedFile* findAsset(std::span<const EmbeddedFile> table, std::string_view requestPath);

/** findAsset, then decompression. nullopt when nothing matches; throws AssetError on bad data. */
std::optional<Asset> lookupAsset(std::span<const EmbeddedFile> table, std::string_view requestPath);

/**
 * The Content-Security-Policy every page file is served with, in the window and over HTTP: the
 * page loads and calls its own origin only; images may also be in-memory (the PDF writer's),
 * and nothing may frame it. The page has no inline script or style sheet (its styles are set
 * through the DOM), so none is allowed.
 */
inline constexpr const char* kPageContentPolicy =
    "default-src 'self'; img-src 'self' data: blob:; object-src 'none'; base-uri 'none'; "
    "form-action 'self'; frame-ancestors 'none'";

/**
 * The page's HTML carrying kPageContentPolicy itself, as the head's first element, for a page
 * given to the web view as text rather than served with the policy as a header (the policy
 * covers only what follows it). frame-ancestors is left out: only a header can carry it.
 * nullopt for a text without a head start tag.
 */
std::optional<std::string> htmlWithContentPolicy(std::string_view html);

/** MIME type by extension; "application/octet-stream" for an unknown one. */
std::string_view mimeTypeFor(std::string_view path);

/** Percent-decoding; malformed escapes stay as written, invalid UTF-8 becomes U+FFFD. */
std::string percentDecode(std::string_view text);

/** Brotli stream to bytes. Throws AssetError when the data is not a complete Brotli stream. */
std::string brotliDecompress(const unsigned char* data, std::size_t size);

}  // namespace kolvanto

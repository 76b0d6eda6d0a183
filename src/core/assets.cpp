/*
 * Serves the page's files stored Brotli-compressed in the executable. A request path is
 * percent-decoded, with invalid UTF-8 replaced, and matched against the table, with fallbacks
 * ending at index.html. The matched entry is then decompressed and given a MIME type by its
 * extension. htmlWithContentPolicy puts the page's content policy into the HTML head for a page
 * handed over as text. lookupAsset chains findAsset, mimeTypeFor and brotliDecompress, and bad
 * compressed data surfaces as AssetError.
 */
#include "assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <memory>

namespace kolvanto {

namespace {

// The UTF-8 bytes of U+FFFD, appended once for each invalid subpart.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Returns -1 for a non-hex character, so percentDecode leaves that escape as written.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the well-formed UTF-8 sequence at text[i], or 0 when it is not one.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // Leads C0, C1 and F5 to FF are rejected. The second-byte bounds exclude overlong forms (E0
  // needs A0 or more, F0 needs 90 or more), surrogates (ED up to 9F) and code points above
  // U+10FFFF (F4 up to 8F).
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as invalid.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

// Each maximal invalid subpart becomes one U+FFFD (the usual substitution practice).
std::string replaceInvalidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (std::size_t length = utf8SequenceLength(bytes, i)) {
      out.append(bytes.substr(i, length));
      i += length;
      continue;
    }
    // Skip the lead byte and the continuation bytes that could still have belonged to it.
    unsigned char lead = static_cast<unsigned char>(bytes[i]);
    // Bytes 80 to C1 give 1, so they are replaced alone. For "\xE2\x82A", the continuation 82 is
    // taken (k becomes 2) and 'A' stops the loop, so both bytes become one U+FFFD and 'A' is kept.
    // For "\xE0\x80", k stays 1, so two U+FFFD are produced.
    std::size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
    std::size_t k = 1;
    while (k < expected && i + k < bytes.size()) {
      unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      if (next < 0x80 || next > 0xBF) break;
      // The prefix must stay a possible start of a valid sequence.
      if (k == 1 && ((lead == 0xE0 && next < 0xA0) || (lead == 0xED && next > 0x9F) || (lead == 0xF0 && next < 0x90) ||
                     (lead == 0xF4 && next > 0x8F) || lead > 0xF4)) {
        break;
      }
      ++k;
    }
    out.append(kReplacement);
    i += k;
  }
  return out;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

const EmbeddedFile* findExact(std::span<const EmbeddedFile> table, std::string_view key) {
  for (const auto& file : table) {
    if (file.path == key) return &file;
  }
  return nullptr;
}

}  // namespace

std::string percentDecode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two characters after '%'. So "%4" at the end stays literal, while "%FF"
    // decodes to a lone byte that replaceInvalidUtf8 turns into U+FFFD.
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hexDigit(text[i + 1]);
      int low = hexDigit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return replaceInvalidUtf8(bytes);
}

const EmbeddedFile* findAsset(std::span<const EmbeddedFile> table, std::string_view requestPath) {
  // The slash is dropped before decoding, so "/docs/" tries "/docs", "/docs.html" and then
  // "/docs/index.html". A bare "/" becomes empty and maps to index.html.
  if (!requestPath.empty() && requestPath.back() == '/') requestPath.remove_suffix(1);
  std::string path = percentDecode(requestPath);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  // Each candidate has a single "/" put back in front, so "a" and "/a" both match "/a". The last
  // candidate makes every unmatched path fall back to index.html.
  for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("index.html")}) {
    if (const EmbeddedFile* file = findExact(table, "/" + candidate)) return file;
  }
  return nullptr;
}

std::optional<Asset> lookupAsset(std::span<const EmbeddedFile> table, std::string_view requestPath) {
  const EmbeddedFile* file = findAsset(table, requestPath);
  if (!file) return std::nullopt;
  // Decompresses on every lookup; nothing is cached.
  return Asset{std::string(file->path), std::string(mimeTypeFor(file->path)), brotliDecompress(file->data, file->size)};
}

std::optional<std::string> htmlWithContentPolicy(std::string_view html) {
  std::string lower(html);
  // The lowercased copy keeps the original's length, so positions found in it index the original
  // html too.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  std::size_t head = lower.find("<head");
  // The character after "<head" must be '>' or whitespace, so "<header>" is not taken for the head
  // tag.
  if (head == std::string::npos ||
      (lower[head + 5] != '>' && !std::isspace(static_cast<unsigned char>(lower[head + 5]))))
    return std::nullopt;
  std::size_t afterHead = lower.find('>', head);
  if (afterHead == std::string::npos) return std::nullopt;
  std::string policy;
  std::string_view rest = kPageContentPolicy;
  // Splits the policy at "; " and drops the frame-ancestors directive, leaving "default-src
  // 'self'; img-src 'self' data: blob:; object-src 'none'; base-uri 'none'; form-action 'self'".
  while (!rest.empty()) {
    std::size_t end = rest.find("; ");
    std::string_view directive = rest.substr(0, end);
    if (!directive.starts_with("frame-ancestors ")) policy += (policy.empty() ? "" : "; ") + std::string(directive);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
  }
  // The meta element goes right after the head start tag's '>', built from the original text
  // rather than the lowercased copy.
  std::string out(html.substr(0, afterHead + 1));
  out += R"(<meta http-equiv="Content-Security-Policy" content=")" + policy + R"(">)";
  out += html.substr(afterHead + 1);
  return out;
}

std::string_view mimeTypeFor(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> types{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain"},
  }};
  // Only the last path segment is matched. The name must be longer than the extension, so a file
  // named ".html" gets application/octet-stream.
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (const auto& [extension, type] : types) {
    if (endsWith(name, extension) && name.size() > extension.size()) return type;
  }
  return "application/octet-stream";
}

std::string brotliDecompress(const unsigned char* data, std::size_t size) {
  // The unique_ptr frees the decoder on every exit, thrown errors included.
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) throw AssetError("cannot create a Brotli decoder");
  std::string out;
  std::array<std::uint8_t, 64 * 1024> buffer{};
  const std::uint8_t* next_in = data;
  std::size_t available_in = size;
  for (;;) {
    std::uint8_t* next_out = buffer.data();
    std::size_t available_out = buffer.size();
    BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Output is appended before the result is checked, so bytes from the final call are kept.
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      // Input left over after a complete stream is refused rather than ignored.
      if (available_in != 0) throw AssetError("trailing bytes after the Brotli stream");
      return out;
    }
    // The 64 KiB buffer filled up: loop again with it emptied, keeping the remaining input.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) throw AssetError("truncated Brotli stream");
    throw AssetError(std::string("corrupt Brotli stream: ") +
                     BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
  }
}

}  // namespace kolvanto

/*
 * Tests the embedded page's asset lookup: request paths mapped to files in a table of
 * Brotli-compressed bodies, percent-decoding with invalid UTF-8 replaced, Brotli decompression and
 * its errors, and putting a Content-Security-Policy meta element into the page's head. A small
 * page is built here by compressing each file's own path as its body, so the body a lookup returns
 * shows which file it read. Lookups fall back to /index.html when the table has one; when it has
 * none, an unknown path finds nothing.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "assets.h"

namespace kolvanto {
namespace {

std::vector<unsigned char> compress(std::string_view text) {
  // BrotliEncoderMaxCompressedSize is the worst case for this input; size goes in as the buffer's
  // capacity and comes back as the bytes written, which the resize keeps.
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  bool ok = BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                  reinterpret_cast<const uint8_t*>(text.data()), &size, out.data());
  // A failed compression fails the test that asked for it, yet the buffer is still returned.
  EXPECT_TRUE(ok);
  out.resize(size);
  return out;
}

/** A small page: each file's body is its own path, so the tests see which file was served. */
class PageTable {
 public:
  // bodies_ is filled first, then files_ takes pointers into it, so the table must outlive any
  // span from files() and any lookup made through one.
  explicit PageTable(std::initializer_list<std::string_view> paths) {
    for (std::string_view path : paths) bodies_.push_back(compress(path));
    std::size_t i = 0;
    for (std::string_view path : paths) {
      files_.push_back(EmbeddedFile{path, bodies_[i].data(), bodies_[i].size()});
      ++i;
    }
  }
  std::span<const EmbeddedFile> files() const { return files_; }

 private:
  std::vector<std::vector<unsigned char>> bodies_;
  std::vector<EmbeddedFile> files_;
};

const PageTable& page() {
  // Static, so the compressed bodies live for every test; the list includes a path with an accent
  // and a space, and one named with U+FFFD, the character that invalid escapes decode to.
  static const PageTable table{"/index.html",
                               "/assets/index-aAM5c1MC.css",
                               "/assets/index-DKUTScGS.js",
                               "/icon.svg",
                               "/aide.html",
                               "/guide/index.html",
                               "/é t.json",
                               "/\xEF\xBF\xBD.png",
                               "/fonts/a.woff2",
                               "/data.bin"};
  return table;
}

struct LookupCase {
  const char* request;
  const char* served;
  const char* mime;
};

class AssetLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(AssetLookup, ServesTheFileWithItsType) {
  std::optional<Asset> asset = lookupAsset(page().files(), GetParam().request);
  ASSERT_TRUE(asset);
  EXPECT_EQ(asset->path, GetParam().served);
  EXPECT_EQ(asset->body, GetParam().served);  // decompressed
  EXPECT_EQ(asset->mimeType, GetParam().mime);
}

// Paths with no file fall back to /index.html and trailing slashes are dropped; "/aide" finds
// "/aide.html" and "/guide" finds its index.html. Escapes decode in upper or lower case, and an
// invalid byte or a cut sequence becomes U+FFFD. "/%2", too short to be an escape, and "//" both
// fall back to the page.
INSTANTIATE_TEST_SUITE_P(
    Paths, AssetLookup,
    ::testing::Values(
        LookupCase{"/", "/index.html", "text/html"}, LookupCase{"", "/index.html", "text/html"},
        LookupCase{"/index.html", "/index.html", "text/html"}, LookupCase{"/budgets", "/index.html", "text/html"},
        LookupCase{"/budgets/", "/index.html", "text/html"},
        LookupCase{"/assets/index-aAM5c1MC.css", "/assets/index-aAM5c1MC.css", "text/css"},
        LookupCase{"/assets/index-DKUTScGS.js", "/assets/index-DKUTScGS.js", "text/javascript"},
        LookupCase{"/assets/index-DKUTScGS.js/", "/assets/index-DKUTScGS.js", "text/javascript"},
        LookupCase{"/icon.svg", "/icon.svg", "image/svg+xml"}, LookupCase{"/aide", "/aide.html", "text/html"},
        LookupCase{"/guide", "/guide/index.html", "text/html"}, LookupCase{"/guide/", "/guide/index.html", "text/html"},
        LookupCase{"/%C3%A9%20t.json", "/é t.json", "application/json"},
        LookupCase{"/%c3%a9%20t.json", "/é t.json", "application/json"},
        LookupCase{"/%FF.png", "/\xEF\xBF\xBD.png", "image/png"},
        LookupCase{"/%C3.png", "/\xEF\xBF\xBD.png", "image/png"},
        LookupCase{"/%69con.svg", "/icon.svg", "image/svg+xml"}, LookupCase{"/%2", "/index.html", "text/html"},
        LookupCase{"/fonts/a.woff2", "/fonts/a.woff2", "font/woff2"},
        LookupCase{"/data.bin", "/data.bin", "application/octet-stream"},
        LookupCase{"//", "/index.html", "text/html"}));

TEST(AssetLookup, NothingWithoutAPage) {
  PageTable table{"/icon.svg"};
  // Without /index.html an unknown path gets no fallback, while findAsset still finds an exact
  // path.
  EXPECT_FALSE(lookupAsset(table.files(), "/budgets"));
  EXPECT_EQ(findAsset(table.files(), "/icon.svg")->path, "/icon.svg");
}

struct DecodeCase {
  const char* encoded;
  const char* decoded;
};

class PercentDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PercentDecode, DecodesAndReplacesInvalidUtf8) {
  EXPECT_EQ(percentDecode(GetParam().encoded), GetParam().decoded);
}

// '+' stays '+', not a space, and "%zz%" is kept as it is. A truncated sequence gives one U+FFFD
// and each stray continuation byte gives one more. Three bytes that form no valid character give
// three, while a valid four-byte sequence passes through unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, PercentDecode,
                         ::testing::Values(DecodeCase{"a%20b", "a b"}, DecodeCase{"%E2%80%99", "’"},
                                           DecodeCase{"%zz%", "%zz%"}, DecodeCase{"%e2%80", "\xEF\xBF\xBD"},
                                           DecodeCase{"%80%80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                                           DecodeCase{"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                                           DecodeCase{"%F0%9F%98%80", "\xF0\x9F\x98\x80"}, DecodeCase{"+", "+"}));

TEST(Brotli, CorruptOrTruncatedDataIsAnError) {
  std::vector<unsigned char> good = compress("Kolvanto, le budget de la famille");
  EXPECT_EQ(brotliDecompress(good.data(), good.size()), "Kolvanto, le budget de la famille");
  // Dropping the last byte leaves the stream unfinished, and four 0xFF bytes are no valid stream;
  // both throw AssetError instead of returning partial text.
  EXPECT_THROW(brotliDecompress(good.data(), good.size() - 1), AssetError);
  const unsigned char junk[] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_THROW(brotliDecompress(junk, sizeof junk), AssetError);
}

TEST(Brotli, LargeBodiesDecompressWhole) {
  std::string big;
  // 50,000 numbered lines come to about 590 kB, to check that the whole text comes back and not
  // just a first part.
  for (int i = 0; i < 50000; ++i) big += "ligne " + std::to_string(i) + "\n";
  std::vector<unsigned char> packed = compress(big);
  EXPECT_EQ(brotliDecompress(packed.data(), packed.size()), big);
}

struct PolicyCase {
  const char* name;
  std::string_view html;
  std::optional<std::string> expected;  // with POLICY standing for the meta element
};

class PolicyInPage : public testing::TestWithParam<PolicyCase> {};

TEST_P(PolicyInPage, ComesFirstInTheHead) {
  const std::string meta =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'; img-src 'self' data: blob:; "
      "object-src 'none'; base-uri 'none'; form-action 'self'\">";
  std::optional<std::string> expected = GetParam().expected;
  // find locates the placeholder and 6 is the length of "POLICY"; the nullopt cases expect no page
  // at all.
  if (expected) expected->replace(expected->find("POLICY"), 6, meta);
  EXPECT_EQ(htmlWithContentPolicy(GetParam().html), expected);
}

// The meta element goes right after the '>' of the opening head tag, whatever its case or
// attributes. A page with no head, a header element only, or a head tag never closed gives
// nullopt.
INSTANTIATE_TEST_SUITE_P(
    Cases, PolicyInPage,
    testing::Values(PolicyCase{"built page",
                               "<!doctype html>\n<html lang=\"fr\">\n  <head>\n    <meta charset=\"UTF-8\" />\n"
                               "    <script type=\"module\" src=\"/assets/index.js\"></script>",
                               "<!doctype html>\n<html lang=\"fr\">\n  <head>POLICY\n    <meta charset=\"UTF-8\" />\n"
                               "    <script type=\"module\" src=\"/assets/index.js\"></script>"},
                    PolicyCase{"capitals and attributes", "<HTML><HEAD id=\"h\"><TITLE>K</TITLE>",
                               "<HTML><HEAD id=\"h\">POLICY<TITLE>K</TITLE>"},
                    PolicyCase{"no head", "<html><body><script src=\"/a.js\"></script>", std::nullopt},
                    PolicyCase{"a header is no head", "<html><header>Kolvanto</header>", std::nullopt},
                    PolicyCase{"a head never closed", "<html><head", std::nullopt}),
    [](const testing::TestParamInfo<PolicyCase>& info) {
      // gtest test names allow no spaces, so they become underscores.
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

}  // namespace
}  // namespace kolvanto

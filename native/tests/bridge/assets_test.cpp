/*
 * Checks that embedded Brotli-compressed files are found by request path, unpacked and served with
 * a media type, and that pages also get a content security policy. The fixture compresses small
 * texts into an asset table, and the tests query it through serve_asset.
 */
#include "bridge/assets.h"

#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <vector>

namespace bq::bridge {
namespace {

std::vector<unsigned char> compress(std::string_view text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 64);
  // In and out parameter: it passes the buffer's capacity in and receives the compressed length,
  // to which the buffer is then cut.
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

// Members are initialised in declaration order, so the compressed buffers must stay above the
// asset list, and the list and hashes above the table built from them.
class AssetLookup : public ::testing::Test {
 protected:
  std::vector<unsigned char> page = compress("<!doctype html><title>Brightquill</title>");
  std::vector<unsigned char> news = compress("<!doctype html><title>What's New in Brightquill</title>");
  // Long but highly repetitive, so the unpacked size is far larger than the stored one.
  std::vector<unsigned char> script = compress(std::string(200000, 'x'));
  std::vector<unsigned char> broken = {1, 2, 3};
  std::vector<Asset> assets = {{"/index.html", page},
                               {"/whats-new.html", news},
                               {"/assets/main-AbCd_-12.js", script},
                               {"/assets/broken.css", broken}};
  std::vector<std::string_view> hashes = {"'sha256-one'", "'sha256-two'"};
  AssetTable table{assets, hashes};
};

TEST_F(AssetLookup, ServesDecompressedFilesWithTheirMediaType) {
  // The query is dropped before the lookup; the table holds the bare path.
  auto served = serve_asset(table, "/whats-new.html?check&theme=dark");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->bytes, "<!doctype html><title>What's New in Brightquill</title>");
  EXPECT_EQ(served->media_type, "text/html");
  ASSERT_TRUE(served->policy);
  // The table's script hashes go into script-src in their given order, after the fixed entries.
  EXPECT_EQ(*served->policy,
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-one' 'sha256-two'; style-src 'self' "
            "'unsafe-inline'; img-src 'self' data:; connect-src 'self' ipc:; base-uri 'none'; form-action 'none'");

  auto js = serve_asset(table, "/assets/main-AbCd_-12.js#frag");
  ASSERT_TRUE(js);
  EXPECT_EQ(js->bytes.size(), 200000u);
  EXPECT_EQ(js->media_type, "text/javascript");
  // A script carries no policy, unlike the HTML page above.
  EXPECT_FALSE(js->policy);

  EXPECT_EQ(serve_asset(table, "/")->bytes, serve_asset(table, "/index.html")->bytes);
}

TEST_F(AssetLookup, UnknownOrDamagedFilesAreNotFound) {
  EXPECT_FALSE(serve_asset(table, "/missing.html"));
  // Paths are matched with their letter case.
  EXPECT_FALSE(serve_asset(table, "/INDEX.HTML"));
  // This path is in the table, but its three bytes do not unpack, so the result is the same as for
  // an unknown path.
  EXPECT_FALSE(serve_asset(table, "/assets/broken.css"));
}

TEST(MediaTypes, ByExtension) {
  EXPECT_EQ(media_type_for("/a.html"), "text/html");
  EXPECT_EQ(media_type_for("/assets/a.js?x=1"), "text/javascript");
  EXPECT_EQ(media_type_for("/assets/a.css"), "text/css");
  EXPECT_EQ(media_type_for("/assets/a.png"), "image/png");
  EXPECT_EQ(media_type_for("/assets/icon.ico"), "image/vnd.microsoft.icon");
  EXPECT_EQ(media_type_for("/assets/engine.wasm"), "application/wasm");
}

}  // namespace
}  // namespace bq::bridge

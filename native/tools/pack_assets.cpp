// Build step: compresses every file of the web build into one blob and writes
// the asset table (paths, offsets, script hashes) that the executable serves.
//   pack_assets <dist folder> <output folder>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The encoder reads `size` as the buffer's capacity and overwrites it with the number of bytes
// written, so the string is trimmed to it afterwards. A failure ends the whole process with status
// 1, so callers never get a partial result.
std::string compress(const std::string& data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 1024, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    std::fprintf(stderr, "pack_assets: compression failed\n");
    std::exit(1);
  }
  out.resize(size);
  return out;
}

// Returns a hash source as Content-Security-Policy spells it, single quotes included. The 32-byte
// digest encodes to 44 base64 characters plus a terminating NUL, which fits in 64 bytes; `n`
// leaves the NUL out.
std::string script_hash(const std::string& data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  unsigned char b64[64];
  int n = EVP_EncodeBlock(b64, digest, sizeof digest);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), n) + "'";
}

std::string cpp_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pack_assets <dist> <out>\n");
    return 2;
  }
  fs::path dist = argv[1], out = argv[2];
  fs::create_directories(out);
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  // Directory iteration order is unspecified, so sorting keeps offsets and table order the same
  // from run to run. Paths compare element by element, not as plain text: `a/x` comes before
  // `a-b/x`.
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "pack_assets: %s holds no files\n", argv[1]);
    return 1;
  }

  std::string blob;
  std::string table =
      "#include \"bridge/assets.h\"\n\nextern \"C\" const unsigned char bq_assets_blob[];\n\n"
      "namespace bq::bridge {\nnamespace {\nconst Asset assets[] = {\n";
  std::string hashes = "const std::string_view script_hashes[] = {\n";
  std::size_t scripts = 0;
  for (const auto& file : files) {
    std::string data = read_file(file);
    std::string packed = compress(data);
    // With dist `web`, the file `web/js/app.js` gets the key `/js/app.js`; generic_string keeps
    // the separators as forward slashes.
    std::string key = "/" + fs::relative(file, dist).generic_string();
    // The offset is the blob's size before this file is appended, so this must run ahead of the
    // append. If the first two files pack to 300 and 120 bytes, their entries are {0, 300} and
    // {300, 120}.
    table += "    {" + cpp_string(key) + ", {bq_assets_blob + " + std::to_string(blob.size()) + ", " +
             std::to_string(packed.size()) + "}},\n";
    blob += packed;
    // The hash covers the original bytes, not the packed ones, because browsers check a script
    // after decoding it.
    if (file.extension() == ".js" || file.extension() == ".mjs") {
      hashes += "    " + cpp_string(script_hash(data)) + ",\n";
      ++scripts;
    }
  }
  // An array can't be empty in C++, so a placeholder goes in; the span emitted below still gets
  // length 0 and hides it.
  if (scripts == 0) hashes += "    \"\",\n";
  table += "};\n" + hashes + "};\n}  // namespace\n\n";
  table += "const AssetTable& embedded_assets() {\n  static const AssetTable table{assets, std::span(script_hashes, " +
           std::to_string(scripts) + ")};\n  return table;\n}\n\n}  // namespace bq::bridge\n";

  std::ofstream(out / "assets_blob.bin", std::ios::binary) << blob;
  std::ofstream(out / "assets_table.cpp") << table;
  // The label must match the extern "C" name declared in the table. The trailing zero byte lies
  // outside every recorded size, and the last section marks the stack as non-executable.
  std::ofstream(out / "assets_blob.S") << ".section .rodata\n.global bq_assets_blob\n.type bq_assets_blob, @object\n"
                                          ".balign 16\nbq_assets_blob:\n.incbin \""
                                       << (out / "assets_blob.bin").string()
                                       << "\"\n.byte 0\n.section .note.GNU-stack,\"\",@progbits\n";
  std::printf("pack_assets: %zu files, %zu scripts, %zu bytes compressed\n", files.size(), scripts, blob.size());
  return 0;
}

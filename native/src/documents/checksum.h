// Checksums (MD5, CRC-32, SHA-1, SHA-256) and the content hash.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "documents/encoding.h"
#include "platform/file_system.h"

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace bq::documents {

enum class Algorithm : std::uint8_t { Md5, Crc32, Sha1, Sha256 };

inline constexpr std::array<Algorithm, 4> all_algorithms = {Algorithm::Md5, Algorithm::Crc32, Algorithm::Sha1,
                                                            Algorithm::Sha256};
std::string_view algorithm_name(Algorithm algorithm);  // "md5", "crc32", "sha1", "sha256"

struct HashDigest {
  Algorithm algorithm;
  std::string value;  // lower-case hexadecimal
};

// The running state of one digest.
class Hasher {
 public:
  static std::expected<Hasher, std::string> create(Algorithm algorithm);
  Hasher(Hasher&& other) noexcept;
  Hasher& operator=(Hasher&&) = delete;
  Hasher(const Hasher&) = delete;
  ~Hasher();

  std::expected<void, std::string> update(std::span<const unsigned char> bytes);
  // The digest text; the hasher is spent afterwards.
  std::expected<std::string, std::string> finish();
  Algorithm algorithm() const { return algorithm_; }

 private:
  explicit Hasher(Algorithm algorithm) : algorithm_(algorithm) {}
  Algorithm algorithm_;
  EVP_MD_CTX* context_ = nullptr;
  std::uint32_t crc_ = 0;
};

// SHA-256 of the bytes in one update, lower-case hexadecimal.
std::expected<std::string, std::string> sha256_hex(std::span<const unsigned char> bytes);
// SHA-256 of at most `limit` bytes read from the file's current position.
std::expected<std::string, std::string> hash_stream(const platform::File& file, std::uint64_t limit);

// The digests of a file, read once for all of them, in the order given. A
// link, FIFO or device is refused with "Choose a regular file to hash.".
std::expected<std::vector<HashDigest>, std::string> hash_file(const std::string& path,
                                                              std::span<const Algorithm> algorithms);
std::expected<std::vector<HashDigest>, std::string> hash_bytes(std::span<const unsigned char> bytes,
                                                               std::span<const Algorithm> algorithms);

// The digests of a text as encode_text stores it in `encoding`; without
// `include_bom` the byte-order mark the encoding writes is left out.
std::expected<std::vector<HashDigest>, std::string> hash_text(std::string_view text, Encoding encoding,
                                                              bool include_bom, std::span<const Algorithm> algorithms);

}  // namespace bq::documents

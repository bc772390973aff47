/*
 * Computes MD5, CRC-32, SHA-1 and SHA-256 digests of files, byte spans and encoded text, with
 * OpenSSL doing the message digests and zlib the CRC. A Hasher holds the running state of one
 * algorithm and is used in the order create, update as often as needed, finish. Whole files go
 * through feed_file, which reads them once: directly into a single hasher, or through a BlockRing
 * with one thread for each hasher when there are several. Failures travel back as text in the
 * expected result, and one failing hasher fails the whole request.
 */
#include "documents/checksum.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "documents/file_stamp.h"
#include "platform/errors.h"
#include "platform/facility_names.h"

namespace bq::documents {
namespace {

// The unit of reading and hashing, and also the size of one ring slot, so a BlockRing allocates 8
// * 128 KiB = 1 MiB.
constexpr std::size_t block_size = 128 * 1024;
constexpr const char* not_regular_to_hash = "Choose a regular file to hash.";

// Takes the oldest entry off OpenSSL's error queue. That queue belongs to the calling thread, so
// this must run on the thread whose call failed. The mask keeps the eight-digit form where
// unsigned long has 64 bits.
std::unexpected<std::string> hashing_failed() {
  unsigned long code = ERR_get_error();
  return std::unexpected(
      fmt::format("{} hashing failed (0x{:08X}).", platform::hashing_library_name, code & 0xFFFFFFFFul));
}

// Null for CRC-32, which OpenSSL does not compute here; Hasher::create returns before asking for
// it.
const EVP_MD* digest_of(Algorithm algorithm) {
  switch (algorithm) {
    case Algorithm::Md5: return EVP_md5();
    case Algorithm::Sha1: return EVP_sha1();
    case Algorithm::Sha256: return EVP_sha256();
    case Algorithm::Crc32: break;
  }
  return nullptr;
}

// Two digits a byte, high half first, so 0xAF becomes "af".
std::string hex(std::span<const unsigned char> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// One hasher for each entry in the order given, so a repeated algorithm is computed and answered
// twice. The first failure gives up the whole list, and the hashers already made free their
// contexts.
std::expected<std::vector<Hasher>, std::string> make_hashers(std::span<const Algorithm> algorithms) {
  std::vector<Hasher> hashers;
  hashers.reserve(algorithms.size());
  for (Algorithm algorithm : algorithms) {
    auto hasher = Hasher::create(algorithm);
    if (!hasher) return std::unexpected(hasher.error());
    hashers.push_back(std::move(*hasher));
  }
  return hashers;
}

// Keeps the order of the hashers, which is the order the caller asked for. It spends them, so it
// can run only once on a list.
std::expected<std::vector<HashDigest>, std::string> finish_all(std::vector<Hasher>& hashers) {
  std::vector<HashDigest> out;
  for (Hasher& hasher : hashers) {
    auto value = hasher.finish();
    if (!value) return std::unexpected(value.error());
    out.push_back({hasher.algorithm(), std::move(*value)});
  }
  return out;
}

// One reader fills a ring of blocks; each hasher runs on its own thread over
// the same blocks, so the file is read once and the digests run side by side.
class BlockRing {
 public:
  static constexpr std::size_t slots = 8;
  // Set in published_ when no more blocks will come; the lower 63 bits stay the count of published
  // blocks.
  static constexpr std::uint64_t end_bit = std::uint64_t(1) << 63;

  explicit BlockRing(std::size_t consumers)
      : storage_(slots * block_size),
        done_(std::make_unique<std::atomic<std::uint64_t>[]>(consumers)),
        consumers_(consumers) {
    for (std::size_t i = 0; i < consumers; ++i) done_[i] = 0;
  }

  // Reads the file into the ring until its end; answers the failure of a read.
  std::optional<platform::SystemError> produce(const platform::File& file) {
    std::optional<platform::SystemError> failure;
    std::uint64_t block = 0;
    for (;; ++block) {
      // Block n reuses the slot of block n - 8, so every consumer must have finished that older
      // block first. For block 8 the wait lasts while a consumer's count is 0, since 0 + 8 <= 8,
      // and ends at 1. The acquire load pairs with the release store in consume, so the slot is
      // overwritten only after its last reader is done.
      for (std::size_t c = 0; c < consumers_; ++c) {
        for (std::uint64_t seen = done_[c].load(std::memory_order_acquire); seen + slots <= block;
             seen = done_[c].load(std::memory_order_acquire))
          done_[c].wait(seen, std::memory_order_acquire);
      }
      std::span<unsigned char> slot(storage_.data() + (block % slots) * block_size, block_size);
      auto got = platform::read_some(file, slot);
      if (!got) {
        failure = got.error();
        break;
      }
      if (*got == 0) break;
      // A read may return less than a full block, so the length is kept with the slot. It must be
      // written before the release store below, which is what makes the bytes and the length
      // visible to the consumers.
      lengths_[block % slots] = *got;
      published_.store(block + 1, std::memory_order_release);
      published_.notify_all();
    }
    // Reached at the end of the file and after a failed read alike; without it the consumers would
    // wait for ever and feed_file could not join them. After three blocks the value is 3 with the
    // end bit set.
    published_.store(block | end_bit, std::memory_order_release);
    published_.notify_all();
    return failure;
  }

  // Feeds every published block to `hasher`; answers its first failure.
  std::optional<std::string> consume(std::size_t consumer, Hasher& hasher) {
    std::optional<std::string> failure;
    for (std::uint64_t block = 0;; ++block) {
      std::uint64_t state = published_.load(std::memory_order_acquire);
      // Sleeps only while this block is unpublished and the end is not yet announced. The state is
      // loaded again after each wake, because the count may have moved by several blocks.
      while ((state & ~end_bit) <= block && (state & end_bit) == 0) {
        published_.wait(state, std::memory_order_acquire);
        state = published_.load(std::memory_order_acquire);
      }
      // The count is compared before leaving, so blocks published ahead of the end bit are still
      // hashed.
      if ((state & ~end_bit) <= block) break;
      // After a failure the loop goes on without hashing but still counts blocks as done. Leaving
      // early would stall produce as soon as the ring was full.
      if (!failure) {
        std::span<const unsigned char> slot(storage_.data() + (block % slots) * block_size, lengths_[block % slots]);
        if (auto updated = hasher.update(slot); !updated) failure = updated.error();
      }
      // From here on the reader may refill the slot, so nothing may touch it after this store.
      done_[consumer].store(block + 1, std::memory_order_release);
      done_[consumer].notify_all();
    }
    return failure;
  }

 private:
  std::vector<unsigned char> storage_;
  // Plain values without a lock: a slot and its length belong to the reader until published_
  // passes the block, then to the consumers until their done_ counts pass it.
  std::array<std::size_t, slots> lengths_{};
  std::atomic<std::uint64_t> published_{0};
  // For each consumer, the number of blocks it has finished. Only that consumer writes its count
  // after construction.
  std::unique_ptr<std::atomic<std::uint64_t>[]> done_;
  std::size_t consumers_;
};

// Feeds the whole file to every hasher; answers a read or hasher failure.
std::optional<std::string> feed_file(const platform::File& file, std::vector<Hasher>& hashers) {
  // A single hasher gains nothing from the ring, so it runs on the calling thread. An empty list
  // takes the ring path with no consumers, and the file is just read to its end.
  if (hashers.size() == 1) {
    std::vector<unsigned char> buffer(block_size);
    for (;;) {
      auto got = platform::read_some(file, buffer);
      if (!got) return platform::os_error_text(got.error());
      if (*got == 0) return std::nullopt;
      if (auto updated = hashers[0].update(std::span(buffer).first(*got)); !updated) return updated.error();
    }
  }
  BlockRing ring(hashers.size());
  // Each thread writes only its own element, and the elements are read after the joins, so no lock
  // is needed.
  std::vector<std::optional<std::string>> failures(hashers.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < hashers.size(); ++i)
    threads.emplace_back([&, i] { failures[i] = ring.consume(i, hashers[i]); });
  std::optional<platform::SystemError> read_failure = ring.produce(file);
  // The threads refer to the ring, the failures and the hashers, so all must have ended before any
  // return below.
  for (std::thread& thread : threads) thread.join();
  if (read_failure) return platform::os_error_text(*read_failure);
  for (auto& failure : failures)
    if (failure) return failure;
  return std::nullopt;
}

}  // namespace

// The final return serves only a value outside the enumeration.
std::string_view algorithm_name(Algorithm algorithm) {
  switch (algorithm) {
    case Algorithm::Md5: return "md5";
    case Algorithm::Crc32: return "crc32";
    case Algorithm::Sha1: return "sha1";
    case Algorithm::Sha256: return "sha256";
  }
  return "md5";
}

std::expected<Hasher, std::string> Hasher::create(Algorithm algorithm) {
  Hasher hasher(algorithm);
  if (algorithm == Algorithm::Crc32) {
    hasher.crc_ = static_cast<std::uint32_t>(crc32_z(0, nullptr, 0));
    return hasher;
  }
  // If a step below fails, the destructor of the local hasher frees the context.
  hasher.context_ = EVP_MD_CTX_new();
  if (hasher.context_ == nullptr) return hashing_failed();
  if (EVP_DigestInit_ex(hasher.context_, digest_of(algorithm), nullptr) != 1) return hashing_failed();
  return hasher;
}

// The source gives up its context, so that the two destructors do not free it twice. make_hashers
// relies on this when it moves hashers into its vector.
Hasher::Hasher(Hasher&& other) noexcept : algorithm_(other.algorithm_), context_(other.context_), crc_(other.crc_) {
  other.context_ = nullptr;
}

// Freeing null does nothing, which covers CRC-32, moved-from and finished hashers.
Hasher::~Hasher() { EVP_MD_CTX_free(context_); }

std::expected<void, std::string> Hasher::update(std::span<const unsigned char> bytes) {
  if (algorithm_ == Algorithm::Crc32) {
    crc_ = static_cast<std::uint32_t>(crc32_z(crc_, bytes.data(), bytes.size()));
    return {};
  }
  if (EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1) return hashing_failed();
  return {};
}

std::expected<std::string, std::string> Hasher::finish() {
  // Padded to eight digits, so a CRC of 0x1a reads "0000001a".
  if (algorithm_ == Algorithm::Crc32) return fmt::format("{:08x}", crc_);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_, digest, &length) != 1) return hashing_failed();
  // Freed early and set to null so the destructor has nothing left to free; update must not follow
  // for these algorithms.
  EVP_MD_CTX_free(context_);
  context_ = nullptr;
  return hex(std::span<const unsigned char>(digest, length));
}

std::expected<std::string, std::string> sha256_hex(std::span<const unsigned char> bytes) {
  auto hasher = Hasher::create(Algorithm::Sha256);
  if (!hasher) return std::unexpected(hasher.error());
  if (auto updated = hasher->update(bytes); !updated) return std::unexpected(updated.error());
  return hasher->finish();
}

std::expected<std::string, std::string> hash_stream(const platform::File& file, std::uint64_t limit) {
  auto hasher = Hasher::create(Algorithm::Sha256);
  if (!hasher) return std::unexpected(hasher.error());
  std::vector<unsigned char> buffer(block_size);
  while (limit > 0) {
    // The last read is cut to what the limit still allows: 200 KiB is read as at most 128 KiB,
    // then the rest. A limit of 0 reads nothing and yields the digest of empty input, and a file
    // that ends sooner is no error.
    std::size_t want = limit < block_size ? static_cast<std::size_t>(limit) : block_size;
    auto got = platform::read_some(file, std::span(buffer).first(want));
    if (!got) return std::unexpected(platform::os_error_text(got.error()));
    if (*got == 0) break;
    if (auto updated = hasher->update(std::span(buffer).first(*got)); !updated) return std::unexpected(updated.error());
    limit -= *got;
  }
  return hasher->finish();
}

std::expected<std::vector<HashDigest>, std::string> hash_file(const std::string& path,
                                                              std::span<const Algorithm> algorithms) {
  // A symbolic link is refused, not followed.
  auto file = platform::open_for_reading(path, false);
  if (!file && platform::error_kind(file.error()) == platform::ErrorKind::IsLink) {
    return std::unexpected(std::string(not_regular_to_hash));
  }
  if (!file) return std::unexpected(platform::os_error_text(file.error()));
  // Both this and the later query use the open handle, so they describe the file being read even
  // if its path is replaced meanwhile.
  auto before = platform::file_info(*file);
  if (!before) return std::unexpected(platform::os_error_text(before.error()));
  if (!is_regular_file(*before)) return std::unexpected(std::string(not_regular_to_hash));

  auto hashers = make_hashers(algorithms);
  if (!hashers) return std::unexpected(hashers.error());
  if (auto failure = feed_file(*file, *hashers)) return std::unexpected(*failure);
  auto digests = finish_all(*hashers);
  if (!digests) return digests;

  auto after = platform::file_info(*file);
  if (!after) return std::unexpected(platform::os_error_text(after.error()));
  // A different size or modification time means the digests may mix old and new content, so they
  // are dropped.
  if (after->size != before->size || after->modified_seconds != before->modified_seconds ||
      after->modified_nanoseconds != before->modified_nanoseconds)
    return std::unexpected(std::string("The file changed while computing its hash."));
  return digests;
}

std::expected<std::vector<HashDigest>, std::string> hash_bytes(std::span<const unsigned char> bytes,
                                                               std::span<const Algorithm> algorithms) {
  auto hashers = make_hashers(algorithms);
  if (!hashers) return std::unexpected(hashers.error());
  // Each block passes through every hasher before the next one. Empty input skips the loop and
  // gives the digests of no bytes.
  for (std::size_t start = 0; start < bytes.size(); start += block_size) {
    auto block = bytes.subspan(start, std::min(block_size, bytes.size() - start));
    for (Hasher& hasher : *hashers)
      if (auto updated = hasher.update(block); !updated) return std::unexpected(updated.error());
  }
  return finish_all(*hashers);
}

std::expected<std::vector<HashDigest>, std::string> hash_text(std::string_view text, Encoding encoding,
                                                              bool include_bom, std::span<const Algorithm> algorithms) {
  auto bytes = encode_text(text, encoding);
  if (!bytes) return std::unexpected(bytes.error());
  std::span<const unsigned char> hashed(*bytes);
  // The smaller of the two lengths keeps subspan within the bytes when there are fewer than the
  // mark would take.
  if (!include_bom) hashed = hashed.subspan(std::min(bom_length(encoding), hashed.size()));
  return hash_bytes(hashed, algorithms);
}

}  // namespace bq::documents

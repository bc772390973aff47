/*
 * Compares digests of files, streams, text and the compute_hashes command with independent
 * results: the system's checksum programs, the CRC that gzip stores, and fixed values for "abc".
 * Two helpers get the expected digests through the shell, and as_pairs turns the code's own
 * results into name and value pairs so that both sides compare directly. The other tests cover
 * refused sources, a file that grows while it is read, and the exact error texts.
 */
#include "documents/checksum.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "documents/file_test_support.h"

namespace bq::documents {
namespace {

using testing::shell;
using testing::shell_quoted;
using testing::TempFolder;
using testing::write_file;

// The programs print the digest, a space and the path, so everything before the first space is the
// digest.
std::string digest_by_program(const std::string& program, const std::string& path) {
  auto out = shell(program + " " + shell_quoted(path)).output;
  return out.substr(0, out.find(' '));
}

// CRC-32 from the gzip trailer: its first four bytes, little-endian.
std::string crc32_by_gzip(const std::string& path) {
  // The last eight bytes hold the CRC and then the length; -N4 keeps the CRC alone, printed as
  // four separate hex bytes.
  auto trailer = shell("gzip -c " + shell_quoted(path) + " | tail -c 8 | od -An -tx1 -N4").output;
  unsigned b[4];
  EXPECT_EQ(std::sscanf(trailer.c_str(), "%x %x %x %x", &b[0], &b[1], &b[2], &b[3]), 4);
  char text[9];
  // Printed from last to first: the bytes c2 41 24 35 become 352441c2. Eight digits and the
  // terminator fill text exactly.
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x", b[3], b[2], b[1], b[0]);
  return text;
}

// The order is kept, so comparing two lists also checks the order of the algorithms.
std::vector<std::pair<std::string, std::string>> as_pairs(const std::vector<HashDigest>& digests) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& d : digests) out.emplace_back(algorithm_name(d.algorithm), d.value);
  return out;
}

TEST(Checksums, RealFilesAgainstTheSystemTools) {
  TempFolder dir;
  // The fixed seed gives the same content in every run, so a failure can be repeated.
  std::mt19937_64 random(7);
  // The empty file and the single byte are the smallest inputs; 131,072 is 128 KiB, and its
  // neighbours would show a mistake at a block edge there.
  for (std::size_t size : {0ul, 1ul, 131'071ul, 131'072ul, 131'073ul, 3'000'001ul}) {
    std::string content(size, '\0');
    for (char& c : content) c = static_cast<char>(random());
    std::string path = dir / ("f" + std::to_string(size));
    write_file(path, content);
    // Must list the algorithms in the order of all_algorithms, because expected[i] is matched with
    // all_algorithms[i] below.
    std::vector<std::pair<std::string, std::string>> expected = {
        {"md5", digest_by_program("md5sum", path)},
        {"crc32", crc32_by_gzip(path)},
        {"sha1", digest_by_program("sha1sum", path)},
        {"sha256", digest_by_program("sha256sum", path)},
    };
    auto all = hash_file(path, all_algorithms);
    ASSERT_TRUE(all) << all.error();
    EXPECT_EQ(as_pairs(*all), expected) << size << " bytes";
    // Each algorithm asked for alone must give the value it gave when all were computed together.
    for (std::size_t i = 0; i < all_algorithms.size(); ++i) {
      Algorithm one[] = {all_algorithms[i]};
      auto single = hash_file(path, one);
      ASSERT_TRUE(single) << single.error();
      EXPECT_EQ(as_pairs(*single), decltype(expected){expected[i]}) << size << " bytes";
    }
  }
  // The CRC of no bytes is zero, and it must still be padded to eight digits.
  EXPECT_EQ(as_pairs(*hash_file(dir / "f0", all_algorithms))[1].second, "00000000");
}

TEST(Checksums, ContentHash) {
  TempFolder dir;
  std::string content = "The quick brown fox";
  write_file(dir / "f", content + content);
  std::string expected = digest_by_program("sha256sum", dir / "f");
  std::string doubled = content + content;
  EXPECT_EQ(sha256_hex(testing::bytes_of(doubled)), expected);
  auto file = platform::open_for_reading(dir / "f");
  ASSERT_TRUE(file);
  // The limit is far above the 38 bytes of the file, so reading stops at its end.
  EXPECT_EQ(hash_stream(*file, 1'000'000), expected);
  // The first stream has been read to its end, so the file is opened again. A limit of 19 bytes
  // covers just the first of the two copies.
  auto again = platform::open_for_reading(dir / "f");
  EXPECT_EQ(hash_stream(*again, content.size()), sha256_hex(testing::bytes_of(content))) << "at most `limit` bytes";
}

TEST(Checksums, RefusedSources) {
  TempFolder dir;
  // Opening a pipe for reading normally waits for a writer, and none ever comes here; a hash_file
  // that opened it that way would hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  write_file(dir / "file", "abc");
  ASSERT_EQ(::symlink((dir / "file").c_str(), (dir / "link").c_str()), 0);
  EXPECT_EQ(hash_file(dir.path(), all_algorithms).error(), "Is a directory (os error 21)");
  EXPECT_EQ(hash_file(dir / "fifo", all_algorithms).error(), "Choose a regular file to hash.");
  EXPECT_EQ(hash_file(dir / "missing", all_algorithms).error(), "No such file or directory (os error 2)");
  // The link leads to the regular file that is hashed on the next line, so it is refused for being
  // a link and not for its target.
  EXPECT_EQ(hash_file(dir / "link", all_algorithms).error(), "Choose a regular file to hash.");
  EXPECT_TRUE(hash_file(dir / "file", all_algorithms));
}

TEST(Checksums, AFileThatGrowsWhileHashed) {
  TempFolder dir;
  std::string path = dir / "growing";
  // 64 MiB keeps the hashing busy long enough for some of the appends to fall inside it.
  write_file(path, std::string(64 * 1024 * 1024, 'g'));
  // Atomic because the writer thread reads it while the test thread sets it.
  std::atomic<bool> stop = false;
  std::thread writer([&] {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    while (!stop) {
      out << 'x' << std::flush;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  // Gives the writer time to open the file and begin appending before the hash starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto result = hash_file(path, all_algorithms);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stop = true;
  // The thread uses path and stop by reference, and destroying a thread that was not joined ends
  // the process, so it is joined before the check.
  writer.join();
  EXPECT_EQ(result.error(), "The file changed while computing its hash.");
}

TEST(Checksums, TextSources) {
  // After a failure it returns an empty list, so the comparison fails too instead of reading a
  // missing value.
  auto pairs = [](std::string_view text, Encoding encoding, bool bom) {
    auto digests = hash_text(text, encoding, bom, all_algorithms);
    EXPECT_TRUE(digests) << digests.error();
    return digests ? as_pairs(*digests) : decltype(as_pairs({})){};
  };
  auto of_bytes = [](std::string_view bytes) {
    return as_pairs(*hash_bytes(testing::bytes_of(bytes), all_algorithms));
  };
  using namespace std::string_view_literals;
  // The sv suffix keeps the zero bytes; a plain literal would be cut at the first one.
  EXPECT_EQ(pairs("abc", Encoding::Utf16Le, false), of_bytes("a\0b\0c\0"sv));
  // The literal is split after \xfe because the following a would otherwise be read as another hex
  // digit. The same holds for \xbf below.
  EXPECT_EQ(pairs("abc", Encoding::Utf16Le, true), of_bytes("\xff\xfe"
                                                            "a\0b\0c\0"sv));
  EXPECT_EQ(pairs("abc", Encoding::Utf8Bom, true), of_bytes("\xef\xbb\xbf"
                                                            "abc"sv));
  // The flag decides about the mark, not the encoding's name: without it Utf8Bom hashes just the
  // three letters.
  EXPECT_EQ(pairs("abc", Encoding::Utf8Bom, false), of_bytes("abc"));
  // No text and no mark means no bytes, even with four bytes per character.
  EXPECT_EQ(pairs("", Encoding::Utf32Be, false), of_bytes(""));
  // The reference digests of "abc" from the system tools.
  EXPECT_EQ(pairs("abc", Encoding::Utf8, true)[0].second, "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(pairs("abc", Encoding::Utf8, true)[1].second, "352441c2");
  EXPECT_EQ(hash_text("\u20ac", Encoding::Latin1, false, all_algorithms).error(),
            "ISO-8859-1 cannot represent '\u20ac'. Choose a Unicode encoding.");
}

TEST(Checksums, ThroughTheDispatcher) {
  TempFolder dir;
  write_file(dir / "f", "abc");
  // No algorithm is named, so all four come back in their fixed order.
  auto all = testing::call_command(R"({"command":"compute_hashes","args":{"source":{"kind":"file","path":")" +
                                   (dir / "f") + R"("}}})");
  ASSERT_TRUE(all) << all.error();
  EXPECT_EQ(all->dump(),
            R"([{"algorithm":"md5","value":"900150983cd24fb0d6963f7d28e17f72"},)"
            R"({"algorithm":"crc32","value":"352441c2"},)"
            R"({"algorithm":"sha1","value":"a9993e364706816aba3e25717850c26c9cd0d89d"},)"
            R"({"algorithm":"sha256","value":"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}])");
  // A named algorithm gives an array of one, and the unknown field "other" is ignored.
  auto one = testing::call_command(
      R"({"command":"compute_hashes","args":{"source":{"kind":"text","text":"abc","encoding":"utf16-le","includeBom":false,"other":1},"algorithm":"sha1"}})");
  ASSERT_TRUE(one) << one.error();
  EXPECT_EQ(one->dump(), R"([{"algorithm":"sha1","value":")" +
                             shell("printf 'a\\0b\\0c\\0' | sha1sum").output.substr(0, 40) + R"("}])");

  struct Case {
    std::string args;
    std::string expected;
  };
  const std::string prefix = "invalid args `";
  // Variant names are matched by exact case, and a repeated path is refused rather than the last
  // one winning. The folder case is well formed and fails only when the source is opened.
  const Case cases[] = {
      {R"({"source":{"kind":"file","path":"/x"},"algorithm":"SHA256"})",
       "invalid args `algorithm` for command `compute_hashes`: unknown variant `SHA256`, expected one of `md5`, "
       "`crc32`, `sha1`, `sha256`"},
      {R"({"source":{"path":"/x"}})", "invalid args `source` for command `compute_hashes`: missing field `kind`"},
      {R"({"source":{"kind":"folder"}})",
       "invalid args `source` for command `compute_hashes`: unknown variant `folder`, expected `file` or `text`"},
      {R"({"source":{"kind":"file"}})", "invalid args `source` for command `compute_hashes`: missing field `path`"},
      {R"({"source":{"kind":"text","text":"a","encoding":"utf8"}})",
       "invalid args `source` for command `compute_hashes`: missing field `includeBom`"},
      {R"({"source":{"kind":"file","path":"/x","path":"/y"}})",
       "invalid args `source` for command `compute_hashes`: duplicate field `path`"},
      {R"({"source":{"kind":"file","path":")" + dir.path() + R"("}})", "Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    // The arguments are spliced in as text because a Json object could not hold the repeated key
    // of the duplicate case.
    auto reply = testing::call_command(R"({"command":"compute_hashes","args":)" + c.args + "}");
    ASSERT_FALSE(reply) << c.args;
    EXPECT_EQ(reply.error(), c.expected) << c.args;
  }
}

}  // namespace
}  // namespace bq::documents

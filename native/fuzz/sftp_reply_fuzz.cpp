// The SFTP client against any server bytes: the input is what the server
// sends, in pieces of the sizes its first bytes give. The client starts, then
// asks for attributes, a canonical path, a folder listing, a file's bytes and
// a write, whatever it is answered. Checked: every call answers a value or a
// failure text, and a read never holds more than the limit plus one byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "remote/sftp_client.h"

namespace {

class Replay : public bq::remote::SftpStream {
 public:
  Replay(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  Written write(std::span<const unsigned char>, std::chrono::milliseconds) override { return Written::All; }
  int read(std::span<unsigned char> buffer, std::chrono::milliseconds) override {
    if (at_ >= size_) return -1;
    std::size_t piece = 1 + (data_[at_] % 64) * 97;
    std::size_t n = std::min(std::min(piece, buffer.size()), size_ - at_);
    std::copy(data_ + at_, data_ + at_ + n, buffer.data());
    at_ += n;
    return static_cast<int>(n);
  }
  std::string error() override { return "closed"; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "sftp reply fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Replay stream(data, size);
  bq::remote::SftpClient client(stream, std::chrono::milliseconds(1));
  if (!client.start()) return 0;
  (void)client.stat("/a");
  (void)client.realpath(".");
  if (auto folder = client.opendir("/"); folder) {
    for (int i = 0; i < 8; ++i) {
      auto names = client.readdir(*folder);
      if (!names || !*names) break;
    }
  }
  constexpr std::uint64_t limit = 1 << 20;
  if (auto file = client.open("/f", bq::remote::sftp_read); file) {
    auto bytes = client.read_all(*file, limit);
    check(!bytes || bytes->size() <= limit + 1, "a read beyond its limit");
    (void)client.close(*file);
  }
  std::string payload(100000, 'x');
  (void)client.write_all("h", std::span(reinterpret_cast<const unsigned char*>(payload.data()), payload.size()));
  (void)client.posix_rename("/a", "/b");
  return 0;
}

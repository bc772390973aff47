// The signature file of a downloaded release: the input is the detached DER
// signature of a fixed file, checked against a pinned certificate made for
// this target (the seed corpus holds signatures its key made). Checked: the
// check answers a verified file or a reason, and a verified one names the
// pinned signer and the file's own SHA-256.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include "documents/checksum.h"
#include "updates/signature.h"

namespace {

namespace fs = std::filesystem;

// A self-signed code-signing certificate of a throw-away key.
constexpr std::string_view pinned =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIB4jCCAYigAwIBAgIUNIg0eLwhgScJ8YSxhg3DAWwHv+cwCgYIKoZIzj0EAwIw\n"
    "OzEjMCEGA1UEAwwaQnJpZ2h0cXVpbGwgZnV6eiBwdWJsaXNoZXIxFDASBgNVBAoM\n"
    "C0JyaWdodHF1aWxsMCAXDTI2MTIyNzA5MjkzMloYDzIxMjYxMjAzMDkyOTMyWjA7\n"
    "MSMwIQYDVQQDDBpCcmlnaHRxdWlsbCBmdXp6IHB1Ymxpc2hlcjEUMBIGA1UECgwL\n"
    "QnJpZ2h0cXVpbGwwWTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAAQMcs1wc/rcR2r/\n"
    "bOkRoLhHavQbtOL+P6TGTI2dfE0JFn7eQZcq1QajAJJFdmCDMDfItYtcpThvPokj\n"
    "QGZX0LwVo2gwZjAdBgNVHQ4EFgQU5vTVq71dq1IBrnnNmqFxsJ7PyI4wHwYDVR0j\n"
    "BBgwFoAU5vTVq71dq1IBrnnNmqFxsJ7PyI4wDwYDVR0TAQH/BAUwAwEB/zATBgNV\n"
    "HSUEDDAKBggrBgEFBQcDAzAKBggqhkjOPQQDAgNIADBFAiEA+2yV9xt/v2uP3nDA\n"
    "m+zg57W8cR507udbjkd/LvZrUnQCIEURtMzlYf/VIoqzqlAvsn9KGy8u/VA45M/W\n"
    "m9DSX9fJ\n"
    "-----END CERTIFICATE-----\n";

constexpr std::string_view content = "release bytes\n";

void check(bool holds, const char* what, const std::string& detail = {}) {
  if (holds) return;
  std::fprintf(stderr, "update signature fuzz: %s %s\n", what, detail.c_str());
  std::abort();
}

const fs::path& folder() {
  static const fs::path made = [] {
    std::string pattern = (fs::temp_directory_path() / "bq-signature-fuzz-XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr, "no temporary folder");
    std::ofstream(fs::path(pattern) / "release", std::ios::binary) << content;
    return fs::path(pattern);
  }();
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path signature = folder() / "release.p7s";
  {
    std::ofstream out(signature, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  auto verified = bq::updates::verify_signature((folder() / "release").string(), signature.string(), pinned);
  if (!verified) {
    check(!verified.error().empty(), "a refusal without its reason");
    return 0;
  }
  check(verified->subject == "O=Brightquill, CN=Brightquill fuzz publisher", "another signer", verified->subject);
  auto digest =
      bq::documents::sha256_hex(std::span(reinterpret_cast<const unsigned char*>(content.data()), content.size()));
  check(digest && verified->sha256 == *digest, "another digest", verified->sha256);
  return 0;
}

/*
 * Checks how server details are validated, in a table of inputs with the sentence expected for
 * each, and how the trimming and lower-casing helpers treat text beyond ASCII.
 */
#include "remote/records.h"

#include <gtest/gtest.h>

namespace bq::remote {
namespace {

TEST(ValidateServer, ChecksHostThenUserThenPort) {
  const std::string host_sentence = "Enter the server's name or address, such as server.example.com.";
  struct Case {
    std::string host;
    std::string user;
    std::uint16_t port;
    std::optional<std::string> expected;
  };
  // nullopt means the server is accepted. Rows with several bad fields pin the order: an empty
  // host, empty user and port 0 give the host sentence, and with a good host the user sentence
  // comes before the port's.
  const Case cases[] = {
      {"build-01", "ann", 22, std::nullopt},
      {"  build-01\u3000", " ann ", 1, std::nullopt},
      {"build\t01", "ann", 22, std::nullopt},  // only the space character is refused inside
      {"", "ann", 22, host_sentence},
      {"   ", "ann", 22, host_sentence},
      {"\u2003", "ann", 22, host_sentence},
      {"build 01", "ann", 22, host_sentence},
      {"build/01", "ann", 22, host_sentence},
      {"ann@build", "ann", 22, host_sentence},
      {"build\\01", "ann", 22, host_sentence},
      {"", "", 0, host_sentence},
      {"build-01", " \t", 22, "Enter the user name for the server."},
      {"build-01", "", 0, "Enter the user name for the server."},
      {"build-01", "ann", 0, "Enter a port from 1 to 65535."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validate_server({Protocol::Sftp, c.host, c.port, c.user, std::nullopt}), c.expected)
        << "host [" << c.host << "] user [" << c.user << "] port " << c.port;
  }
}

TEST(ValidateServer, TrimsAndFoldsInTheUnicodeSense) {
  EXPECT_EQ(trim_space("\u00a0 Build-01\n\u2028"), "Build-01");
  EXPECT_EQ(trim_space(" \t "), "");
  // É takes two bytes in UTF-8, so lowering byte by byte as ASCII would miss it.
  EXPECT_EQ(lower_case("ÉCOLE.Example"), "école.example");
  EXPECT_EQ(lower_case("İ"), "i\u0307");  // the full mapping, not one code point for one
}

}  // namespace
}  // namespace bq::remote

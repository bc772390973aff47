/*
 * Checks that the FTPS client ends with a precise error when a server answers too much, too slowly
 * or wrongly. The first tests feed text straight to the reply reader and the port parsers. The
 * others start a scripted server whose lambda plays one side of the conversation, run a real
 * client call against it and compare the sentence the user would see. A script has to keep its
 * connection open after its last move where the client's own limit is to end the call, as a closed
 * connection would give another error.
 */
#include "remote/ftp_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <variant>

#include "remote/ftp_files.h"
#include "remote/remote_commands.h"
#include "remote/support/scripted_ftps.h"
#include "remote/support/servers.h"
#include "support/temp_folder.h"

namespace bq::remote {
namespace {

using testing::drip;
using testing::hold;
using testing::ScriptedFtps;
using Session = ScriptedFtps::Session;

TEST(FtpReplies, WholeRepliesFromAnyPiecesAndNothingPastTheLimit) {
  // With "220 " before it and the line end after it, this makes a reply of exactly the limit: 4 +
  // (limit - 6) + 2. One more character takes it over.
  const std::string long_line(reply_byte_limit - 6, 'x');
  struct Case {
    std::vector<std::string> pieces;
    std::vector<std::string> replies;  // each reply's text, or the failure's
  };
  // Many short lines that together pass the limit, without the closing "220 " line that would end
  // the reply.
  std::string many_lines = "220-";
  while (many_lines.size() <= reply_byte_limit) many_lines += std::string(60, 'x') + "\r\n";
  // A reply of several lines ends at the line that starts with its code and a space; an indented "
  // 230 not yet" does not count. The "yzz" case has no line end at all, so the limit has to apply
  // before a line is complete.
  const Case cases[] = {
      {{"220 hi\r\n"}, {"220 hi"}},
      {{"2", "20 h", "i\r", "\n"}, {"220 hi"}},
      {{"230-first\r\nsecond\r\n 230 not yet\r\n230 end\r\n"}, {"230-first\nsecond\n 230 not yet\n230 end"}},
      {{"150 go\r\n226 done\r\n"}, {"150 go", "226 done"}},
      {{"123\r\n"}, {"123"}},
      {{"hello\r\n"}, {std::string(malformed_reply)}},
      {{"22\r\n"}, {std::string(malformed_reply)}},
      {{"220 " + long_line + "\r\n"}, {"220 " + long_line}},
      {{"220 " + long_line + "y\r\n"}, {std::string(overlong_reply)}},
      {{"220 " + long_line + "yzz"}, {std::string(overlong_reply)}},
      {{many_lines}, {std::string(overlong_reply)}},
  };
  for (const Case& c : cases) {
    ReplyReader reader;
    std::vector<std::string> got;
    for (const std::string& piece : c.pieces) {
      reader.add(piece);
      // One piece may complete no reply or several, so the reader is drained after each. An empty
      // result means that more bytes are needed, a failure that the stream can't be read any
      // further.
      while (auto reply = reader.next()) {
        if (!*reply) {
          got.push_back(reply->error().text);
          break;
        }
        got.push_back((*reply)->text);
        // The code is the number in the first three characters, also when a reply has several
        // lines.
        EXPECT_EQ((*reply)->code, std::stoi((*reply)->text.substr(0, 3)));
      }
    }
    EXPECT_EQ(got, c.replies) << c.pieces.front().substr(0, 40);
  }
}

TEST(FtpReplies, PassivePortsAreScannedInLinearTime) {
  // A scan that started again at each digit would take time with the square of this length.
  const std::string digits(60'000, '1');
  struct Case {
    std::string reply;
    std::optional<std::uint16_t> port;
  };
  // The last two of six numbers make the port: 4 * 256 + 1 = 1025 and 39 * 256 + 16 = 10000.
  // Numbers above 255, fewer than six numbers and port 0 give no port. The brackets may be
  // missing, and "1,2 and then" is passed over.
  const Case passive[] = {
      {"227 Entering Passive Mode (127,0,0,1,4,1)", 1025},
      {"227 Entering Passive Mode 127,0,0,1,4,1", 1025},
      {"227 =10,0,0,1,255,255", 65535},
      {"227 ports 1,2 and then (10,0,0,1,39,16).", 10000},
      {"227 (127,0,0,1,0,0)", std::nullopt},
      {"227 (127,0,0,1,256,1)", std::nullopt},
      {"227 (127,0,0,1,1000,1)", std::nullopt},
      {"227 (1,2,3,4,5)", std::nullopt},
      {"227 (1,2,3,4,5,)", std::nullopt},
      {"227 Entering Passive Mode (" + digits + ")", std::nullopt},
      {"227 Entering Passive Mode (" + digits + ",1,1,1,1,1)", std::nullopt},
  };
  for (const Case& c : passive) EXPECT_EQ(passive_port(c.reply), c.port) << c.reply.substr(0, 60);
  // Whatever character follows the bracket is the separator, so "!" works like "|", but a digit is
  // refused as it could not be told from the port. Ports run from 1 to 65535, and "(x)" is passed
  // over for the later bracket.
  const Case extended[] = {
      {"229 Entering Extended Passive Mode (|||6446|)", 6446},
      {"229 Entering Extended Passive Mode (!!!1025!)", 1025},
      {"229 (x) (|||21|)", 21},
      {"229 (|||65535|)", 65535},
      {"229 (|||65536|)", std::nullopt},
      {"229 (|||0|)", std::nullopt},
      {"229 (||21|)", std::nullopt},
      {"229 (|||12a|)", std::nullopt},
      {"229 (1112111)", std::nullopt},
      {"229 (|||21|", std::nullopt},
      {"229 Entering Extended Passive Mode (|||" + digits + "|)", std::nullopt},
  };
  for (const Case& c : extended) EXPECT_EQ(extended_passive_port(c.reply), c.port) << c.reply.substr(0, 60);
}

// The scripted server's certificate is pinned, so every session is one connection.
class HostileFtps : public ::testing::Test {
 protected:
  // The bus address leads nowhere, which keeps the tests off the desktop's session bus. The
  // certificates have to exist before serve and login name their files.
  HostileFtps() {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    testing::make_certificates(temp_.path());
  }

  std::unique_ptr<ScriptedFtps> serve(ScriptedFtps::Script script, const std::string& address = "127.0.0.1") {
    return std::make_unique<ScriptedFtps>(temp_ / "self.pem", temp_ / "self.key", std::move(script), address);
  }

  Login login(const ScriptedFtps& server, const std::string& host = "127.0.0.1") const {
    return testing::scripted_login(server, temp_ / "self.pem", host);
  }

  testing::TempFolder temp_{"bq-ftps-hostile"};
  // XDG_CONFIG_HOME has to be set before the fixture is built, since a std::string can't be made
  // from a null pointer.
  ConfigFolder config_ = std::string(std::getenv("XDG_CONFIG_HOME")) + "/com.brightquill.editor";
};

TEST_F(HostileFtps, AGreetingWithoutEndIsCutOffAsAnOverlongReply) {
  const std::string overlong = "Could not open a secure connection to 127.0.0.1: " + std::string(overlong_reply);
  const ScriptedFtps::Script scripts[] = {
      // 12 MB of continuation lines, then silence.
      [](Session& s) {
        const std::string line = "220-" + std::string(60'000, 'x') + "\r\n";
        // The send fails once the client has hung up, which ends the loop early.
        for (int i = 0; i < 200 && s.send(line); ++i) {
        }
        hold(s);
      },
      // One byte every 20 ms, for longer than a reply may take.
      [](Session& s) {
        if (s.send("220-") && drip(s, 'x', std::chrono::seconds(45))) hold(s);
      },
  };
  for (const auto& script : scripts) {
    auto server = serve(script);
    auto listed = remote_list(config_, login(*server), "");
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(), overlong);
    // No command at all arrived, so the client did not go on to AUTH after the broken greeting.
    EXPECT_TRUE(server->commands().empty()) << "the connection ended at the greeting";
  }
}

TEST_F(HostileFtps, APassiveReplyOf60000DigitsIsAMalformedReply) {
  struct Case {
    std::string address;
    std::string verb;
    std::string reply;
  };
  const std::string digits(60'000, '1');
  // An IPv4 server is asked with PASV and an IPv6 server with EPSV, so the address picks the
  // parser under test.
  const Case cases[] = {
      {"127.0.0.1", "PASV", "227 Entering Passive Mode (" + digits + ")\r\n"},
      {"::1", "EPSV", "229 Entering Extended Passive Mode (|||" + digits + "|)\r\n"},
  };
  for (const Case& c : cases) {
    auto server = serve(
        [&](Session& s) {
          if (!s.send("220 ready\r\n")) return;
          // The other commands up to the verb are answered as usual; the loop gives the same reply
          // again if the client repeats it.
          while (auto line = s.serve_until({c.verb})) {
            if (!s.send(c.reply)) return;
          }
        },
        c.address);
    auto listed = remote_list(config_, login(*server, c.address), "");
    ASSERT_FALSE(listed) << c.verb;
    EXPECT_EQ(listed.error(), malformed_reply) << c.verb;
  }
}

TEST_F(HostileFtps, TlsFailuresSayWhatHappened) {
  const std::string secure = "Could not open a secure connection to 127.0.0.1: ";
  struct Case {
    ScriptedFtps::Script script;
    std::string error;
  };
  // Greets, reads the client's first command and leaves the answer to the case, which puts the
  // failure right at the start of TLS.
  auto at_auth = [](std::function<void(Session&)> then) {
    return [then](Session& s) {
      if (s.send("220 ready\r\n") && s.line()) then(s);
    };
  };
  // Lets TLS and the sign-in succeed, then closes at PWD. Both ways of closing must read the same
  // to the user.
  auto at_pwd = [](bool notify) {
    return [notify](Session& s) {
      if (s.send("220 ready\r\n") && s.serve_until({"PWD"})) s.close(notify);
    };
  };
  const Case cases[] = {
      {at_auth([](Session& s) { s.send("234 go ahead\r\n"); }),
       secure + "The server closed the connection during the TLS negotiation."},
      {at_auth([](Session& s) {
         if (s.send("234 go ahead\r\n")) hold(s);
       }),
       secure + "The TLS negotiation timed out."},
      {at_auth([](Session& s) {
         if (!s.send("234 go ahead\r\n")) return;
         // The pause lets the client take the 234 by itself, so the text reaches the TLS
         // handshake. Sent together with the 234, as in the next case, it counts as a malformed
         // reply instead.
         std::this_thread::sleep_for(std::chrono::milliseconds(300));
         if (s.send("this is not TLS at all\r\n")) hold(s);
       }),
       secure + "The TLS negotiation failed: wrong version number."},
      // A reply after 234 but before the handshake would read as protected.
      {at_auth([](Session& s) {
         if (s.send("234 go ahead\r\n230 signed in, say\r\n")) hold(s);
       }),
       secure + std::string(malformed_reply)},
      {at_pwd(false), "The server closed the connection."},
      {at_pwd(true), "The server closed the connection."},
  };
  for (const Case& c : cases) {
    auto server = serve(c.script);
    auto listed = remote_list(config_, login(*server), "");
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(), c.error);
  }
}

TEST_F(HostileFtps, ADownloadThatDripsStopsBelowTheSlowestPace) {
  auto server = serve([](Session& s) {
    if (!s.send("220 ready\r\n") || !s.serve_until({"RETR"}) || !s.send("150 here\r\n")) return;
    auto data = s.accept_data();
    // False once the client has hung up, and the script then ends without its 226.
    if (!data || !drip(*data, 'x', std::chrono::seconds(45))) return;
    data->close();
    if (s.send("226 done\r\n")) hold(s);
  });
  // A byte every 20 ms is about 50 bytes a second, far below 16 * 1024, so the transfer is stopped
  // soon after the one second of grace instead of lasting 45.
  auto ftp = connect_ftps(config_, login(*server), {.grace = std::chrono::seconds(1), .bytes_per_second = 16 * 1024});
  ASSERT_TRUE(ftp) << ftp.error();
  auto bytes = ftp_read_file(**ftp, "/srv/slow.txt");
  ASSERT_FALSE(bytes);
  EXPECT_EQ(
      bytes.error(),
      "Could not download the file: The server was slower than 16 KB a second, so Brightquill stopped the transfer.");
}

TEST_F(HostileFtps, AnUploadTheServerStopsTakingSaysSo) {
  auto server = serve([](Session& s) {
    if (!s.send("220 ready\r\n") || !s.serve_until({"STOR"}) || !s.send("150 send it\r\n")) return;
    // The socket buffers fill up and the client's writes stall.
    auto data = s.accept_data();  // and never read from it
    hold(s);
  });
  // The largest size allowed: too much for the buffers to swallow, yet not refused for its size.
  auto saved = remote_save(config_, login(*server), "/srv/big.txt", std::string(remote_file_limit, 'x'),
                           documents::Encoding::Utf8, std::nullopt, true);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Could not save the file: The server did not take the data in time.");
}

}  // namespace
}  // namespace bq::remote

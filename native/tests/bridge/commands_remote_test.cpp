/*
 * Checks how the remote commands read their server and login arguments, and which fault they
 * report first. Two helpers splice a JSON fragment into a message, send it through the dispatcher
 * and flatten the reply into one string, so a table can hold answers and errors side by side. Each
 * test first points DBUS_SESSION_BUS_ADDRESS at a path that does not exist, which has to happen
 * before the call that might look for a keyring. The expected answers come from reading,
 * validation or encoding, so the tests need no server.
 */
#include "bridge/commands_remote.h"

#include <gtest/gtest.h>

#include "bridge/support/dispatch_call.h"
#include "support/temp_folder.h"

namespace bq::bridge {
namespace {

// What remote_has_password answers or fails with for `server` (no keyring
// answers here, so every readable server answers false).
std::string has_password(const std::string& server) {
  // The server goes in unquoted, so a case can pass an object, an array or a bare JSON string.
  Reply reply = dispatch_message(R"({"command":"remote_has_password","args":{"server":)" + server + "}}");
  return reply ? reply->dump() : reply.error();
}

std::string list_with(const std::string& login) {
  Reply reply = dispatch_message(R"({"command":"remote_list","args":{"path":"","login":)" + login + "}}");
  return reply ? reply->dump() : reply.error();
}

TEST(RemoteReaders, ServerInBothFormsWithItsFaults) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
  const std::string bad = "invalid args `server` for command `remote_has_password`: ";
  struct Case {
    std::string server;
    std::string answer;
  };
  // An object may leave out keyFile or carry an unknown key such as folder, but an array needs its
  // five elements, with null for no key file. Port 0 reads well here because it fits a u16; 65536
  // and -1 do not, and each has its own text. When several keys are missing, as with user alone,
  // protocol is the one named.
  const Case cases[] = {
      {R"({"protocol":"sftp","host":"h","port":22,"user":"u"})", "false"},
      {R"({"protocol":{"ftps":null},"host":"h","port":0,"user":"u","keyFile":null,"folder":"/x"})", "false"},
      {R"(["sftp","h",22,"u",null])", "false"},
      {R"(["sftp","h",22,"u"])", bad + "invalid length 4, expected struct Server with 5 elements"},
      {R"(["sftp","h",22,"u",null,1])", bad + "invalid length 6, expected fewer elements in array"},
      {R"({"protocol":"SFTP","host":"h","port":22,"user":"u"})",
       bad + "unknown variant `SFTP`, expected `sftp` or `ftps`"},
      {R"({"protocol":"sftp","host":"h","port":65536,"user":"u"})", bad + "number too large to fit in target type"},
      {R"({"protocol":"sftp","host":"h","port":-1,"user":"u"})", bad + "invalid value: integer `-1`, expected u16"},
      {R"({"protocol":"sftp","port":22,"user":"u"})", bad + "missing field `host`"},
      {R"({"user":"u"})", bad + "missing field `protocol`"},
      {R"("sftp://h")", bad + "invalid type: string \"sftp://h\", expected struct Server"},
  };
  for (const Case& c : cases) EXPECT_EQ(has_password(c.server), c.answer) << c.server;
}

TEST(RemoteReaders, LoginFieldsAndValidationBeforeAnyConnection) {
  bq::testing::TempFolder temp("bq-remote-readers");
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
  const std::string bad = "invalid args `login` for command `remote_list`: ";
  const std::string server = R"({"protocol":"sftp","host":"h","port":0,"user":"u"})";
  struct Case {
    std::string login;
    std::string answer;
  };
  // An object may leave out remember but may not set it to null, and an array needs its four
  // elements. A numeric password is refused as a number, without its digits in the message. In the
  // last two cases a single space counts as blank, and a blank host is reported before an empty
  // user.
  const Case cases[] = {
      // Readable logins reach validate_server, which refuses port 0 before connecting.
      {R"({"server":)" + server + "}", "Enter a port from 1 to 65535."},
      {R"({"server":)" + server + R"(,"password":null,"trustKey":null,"remember":true})",
       "Enter a port from 1 to 65535."},
      {"[" + server + ",null,false,null]", "Enter a port from 1 to 65535."},
      {R"({"server":)" + server + R"(,"remember":null})", bad + "invalid type: null, expected a boolean"},
      {"[" + server + ",null,null,null]", bad + "invalid type: null, expected a boolean"},
      {"[" + server + ",null,false]", bad + "invalid length 3, expected struct Login with 4 elements"},
      {R"({"password":"p"})", bad + "missing field `server`"},
      {R"({"server":)" + server + R"(,"password":12345678})", bad + "invalid type: number, expected a string"},
      {R"({"server":{"protocol":"sftp","host":" ","port":22,"user":""}})",
       "Enter the server's name or address, such as server.example.com."},
      {R"({"server":{"protocol":"sftp","host":"h","port":22,"user":" "}})", "Enter the user name for the server."},
  };
  for (const Case& c : cases) EXPECT_EQ(list_with(c.login), c.answer) << c.login;
}

// A remote save encodes before it connects, so an unpaired surrogate from the
// page gets the encoder's sentence, not a reader text and no connection.
TEST(RemoteSave, AnUnpairedSurrogateFailsWithTheEncodingSentence) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
  // The login leaves out password, trustKey and remember, which the reader allows, so the text is
  // the one fault and the call gets as far as the encoder.
  Reply reply = dispatch_message(
      R"({"command":"remote_save","args":{"login":{"server":{"protocol":"sftp","host":"h","port":22,"user":"u"}},)"
      R"("path":"/a.txt","text":"ok \ud800","encoding":"utf8","force":true}})");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(),
            "The text holds '\\u{d800}', half of a surrogate pair, which no encoding can represent. Delete it and try "
            "again.");
}

}  // namespace
}  // namespace bq::bridge

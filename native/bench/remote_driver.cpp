// A whole-process driver of the SFTP commands, so that the benchmark script
// times them the way it times sftp, scp and ssh:
//   remote_driver fingerprint <port>                                  the host key's "SHA256:" text
//   remote_driver connect <port> <user> <key file> <fingerprint>      connect and sign in only
//   remote_driver open <port> <user> <key file> <fingerprint> <path>  remote_open; prints size and stamp
//   remote_driver save <port> <user> <key file> <fingerprint> <path> <local file>  a forced remote_save
//   remote_driver ftps-open|ftps-save ...  the same over FTPS, with a password in place of the key
//   file and the certificate's fingerprint
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "remote/remote_commands.h"
#include "remote/remote_errors.h"
#include "remote/ssh_connection.h"

namespace {

int fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return 1;
}

bq::remote::Login login_of(char** argv, int argc) {
  bq::remote::Login login;
  login.server = {bq::remote::Protocol::Sftp, "127.0.0.1", static_cast<std::uint16_t>(std::atoi(argv[2])),
                  argc > 3 ? argv[3] : "", std::nullopt};
  if (argc > 4) login.server.key_file = argv[4];
  if (argc > 5) login.trust_key = argv[5];
  return login;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return fail("usage: remote_driver fingerprint|connect|open|save <port> ...");
  const std::string mode = argv[1];
  // A folder of its own for the trusted-server store: the fingerprint comes as trustKey.
  const std::string folder = "/tmp/bq-remote-driver-" + std::to_string(::getpid());
  bq::remote::ConfigFolder config = folder;
  auto done = [&](int status) {
    std::remove((folder + "/remote-hosts.json").c_str());
    std::remove((folder + "/remote-hosts.json.new").c_str());
    std::remove(folder.c_str());
    return status;
  };
  bq::remote::Login login = login_of(argv, argc);
  std::string mode_name = mode;
  if (mode.starts_with("ftps-")) {
    login.server.protocol = bq::remote::Protocol::Ftps;
    login.password = login.server.key_file;
    login.server.key_file.reset();
    mode_name = mode.substr(5);
  }
  if (mode == "fingerprint") {
    login.server.user = "nobody";
    auto session = bq::remote::connect_sftp(config, login);
    std::string text = bq::remote::export_remote_error(session ? std::string() : std::move(session.error()));
    const std::string prefix = "brightquill-remote:host-key-unknown:";
    if (!text.starts_with(prefix)) return done(fail(text));
    std::printf("%s\n", text.substr(prefix.size()).c_str());
    return done(0);
  }
  if (argc < 6) return done(fail("missing arguments"));
  if (mode == "connect") {
    auto session = bq::remote::connect_sftp(config, login);
    if (!session) return done(fail(bq::remote::export_remote_error(std::move(session.error()))));
    return done(0);
  }
  if (mode_name == "open" && argc == 7) {
    auto file = bq::remote::remote_open(config, login, argv[6], std::nullopt);
    if (!file) return done(fail(file.error()));
    std::printf("%llu %s\n", static_cast<unsigned long long>(file->size), file->stamp.c_str());
    return done(0);
  }
  if (mode_name == "save" && argc == 8) {
    std::ifstream in(argv[7], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto stamp =
        bq::remote::remote_save(config, login, argv[6], text.str(), bq::documents::Encoding::Utf8, std::nullopt, true);
    if (!stamp) return done(fail(stamp.error()));
    std::printf("%s\n", stamp->c_str());
    return done(0);
  }
  return done(fail("unknown mode " + mode));
}

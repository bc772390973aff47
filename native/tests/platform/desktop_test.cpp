// Showing a file goes to the file manager's D-Bus interface: a private
// session bus (a real dbus-daemon) with a stand-in file manager that records
// the items it was asked to show.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/links.h"
#include "platform/desktop.h"
#include "support/temp_folder.h"

// Runs one test of app::show_in_folder against a message bus that belongs to the test alone. The
// fixture starts dbus-daemon in a temporary folder, waits until its socket takes connections and
// publishes the address in the environment. The test then puts FileManager on that bus before
// asking for a file to be shown. The request is handled on FileManager's loop thread, which adds
// the URIs to a list guarded by a mutex, and the test thread reads a copy of that list.
extern char** environ;

namespace bq::platform {
namespace {

namespace fs = std::filesystem;

bool accepts_connections(const std::string& socket_path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // copy adds no terminator; the zeroed address and the byte held back keep the path
  // null-terminated.
  socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
  bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// on_call unpacks the arguments as "(as&s)", so the types declared here have to agree with that
// format.
constexpr const char* interface_xml =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' name='uris' direction='in'/>"
    "<arg type='s' name='startup_id' direction='in'/></method>"
    "</interface></node>";

// The stand-in file manager: owns org.freedesktop.FileManager1 on its own
// connection and answers on its own thread.
class FileManager {
 public:
  explicit FileManager(const std::string& address) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    // GDBus delivers calls to a registered object in the context that was the thread's default at
    // registration. Making context_ the default here sends them to the loop thread started below,
    // not to the test's thread.
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    EXPECT_NE(connection_, nullptr) << (error ? error->message : "");
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interface_xml, nullptr);
    static const GDBusInterfaceVTable vtable{&FileManager::on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(connection_, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // The name is requested after the object is registered, so a caller that finds the name also
    // finds the object. The call waits up to five seconds for the bus to answer.
    GVariant* owned = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    EXPECT_NE(owned, nullptr) << (error ? error->message : "");
    if (owned) g_variant_unref(owned);
    g_main_context_pop_thread_default(context_);
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
  }
  ~FileManager() {
    g_main_loop_quit(loop_);
    // The loop thread uses the context and may still be in on_call, so it has to end before
    // anything is released.
    thread_.join();
    if (connection_) g_object_unref(connection_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  std::vector<std::string> shown() {
    std::lock_guard hold(lock_);
    return shown_;
  }

 private:
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
                      GDBusMethodInvocation* invocation, gpointer self) {
    auto* manager = static_cast<FileManager*>(self);
    if (std::string(method) == "ShowItems") {
      GVariantIter* uris = nullptr;
      const char* startup = nullptr;
      // The iterator is allocated by this call and freed below, while the strings are only
      // borrowed from parameters; emplace_back makes the copies that outlive the call.
      g_variant_get(parameters, "(as&s)", &uris, &startup);
      const char* uri = nullptr;
      std::lock_guard hold(manager->lock_);
      while (g_variant_iter_next(uris, "&s", &uri)) manager->shown_.emplace_back(uri);
      g_variant_iter_free(uris);
    }
    // Replying after the list is filled means that a caller waiting for the answer finds its items
    // recorded.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  GMainContext* context_;
  GMainLoop* loop_;
  GDBusConnection* connection_ = nullptr;
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::string> shown_;
};

class FileManagerBus : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = bq::testing::make_temp_folder("bq-fm");
    bq::testing::isolate_user_folders(root_, {.system_folders = true});
    std::string socket = root_ + "/bus";
    std::ofstream(root_ + "/bus.conf") << "<busconfig><type>session</type><listen>unix:path=" << socket
                                       << "</listen><auth>EXTERNAL</auth>"
                                       << "<policy context='default'><allow send_destination='*' eavesdrop='true'/>"
                                       << "<allow eavesdrop='true'/><allow own='*'/></policy></busconfig>";
    std::string config = "--config-file=" + root_ + "/bus.conf";
    // --nofork keeps the daemon in the spawned process, so daemon_ is the pid that TearDown has to
    // signal and reap.
    const char* argv[] = {"dbus-daemon", config.c_str(), "--nofork", "--nopidfile", nullptr};
    ASSERT_EQ(posix_spawnp(&daemon_, "dbus-daemon", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    // The socket file appears when the daemon binds it, a moment before it listens.
    bool listening = false;
    for (int i = 0; i < 200 && !listening; ++i) {
      listening = accepts_connections(socket);
      if (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(listening);
    address_ = "unix:path=" + socket;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  void TearDown() override {
    // daemon_ is -1 until a daemon is spawned, and kill with -1 would signal every process this
    // user may signal.
    if (daemon_ > 0) {
      ::kill(daemon_, SIGTERM);
      ::waitpid(daemon_, nullptr, 0);
    }
    fs::remove_all(root_);
  }

  std::string root_, address_;
  pid_t daemon_ = -1;
};

TEST_F(FileManagerBus, ShowInFolderAsksTheFileManagerToShowTheItem) {
  FileManager manager(address_);
  fs::create_directory(root_ + "/docs");
  std::string file = root_ + "/docs/the notes.txt";
  std::ofstream(file) << "x";
  ASSERT_TRUE(app::show_in_folder(file));
  // Read as soon as show_in_folder returns, so the item must have been recorded by then. The space
  // in the name arrives as %20.
  EXPECT_EQ(manager.shown(), std::vector<std::string>{"file://" + root_ + "/docs/the%20notes.txt"});
}

}  // namespace
}  // namespace bq::platform

/*
 * Connects to the session bus without blocking, subscribes to the portal's change signal and then
 * asks for the current setting. The watch and the pending call share one state object, so a late
 * answer still finds valid memory after the watch is gone. The destructor marks that state dead,
 * cancels the call and drops the subscription.
 */
#include "platform/appearance.h"

#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace bq::platform {
namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* settings_interface = "org.freedesktop.portal.Settings";
constexpr const char* appearance_namespace = "org.freedesktop.appearance";
constexpr const char* scheme_key = "color-scheme";

// The portal wraps the value in one or two variants, by its version.
bool read_scheme(GVariant* value, unsigned& out) {
  // An own reference lets the loop release every level alike while the caller keeps its value. A
  // uint32 1 inside two variants is reached after two rounds; any other inner type leaves `out`
  // untouched.
  GVariant* inner = g_variant_ref(value);
  while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  bool ok = g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32);
  if (ok) out = g_variant_get_uint32(inner);
  g_variant_unref(inner);
  return ok;
}

// A bus GIO can reach without starting one of its own.
bool session_bus_known() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && address[0] != '\0')
    return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ignored;
  // The overload with an error code does not throw, so a path that cannot be examined counts as no
  // bus.
  return runtime != nullptr && std::filesystem::exists(std::string(runtime) + "/bus", ignored);
}

}  // namespace

ColorScheme color_scheme_from_portal(unsigned value) {
  if (value == 1) return ColorScheme::Dark;
  if (value == 2) return ColorScheme::Light;
  return ColorScheme::NoPreference;
}

// Owned by the watch and, while a call is pending, also by a heap-allocated shared_ptr that
// travels as the callback's user data.
struct ColorSchemeWatch::State {
  std::function<void(ColorScheme)> changed;
  GCancellable* cancellable = g_cancellable_new();
  GDBusConnection* bus = nullptr;
  guint subscription = 0;
  bool alive = true;

  ~State() {
    // Unsubscribing needs the connection, so it comes before the reference to it is dropped.
    if (bus != nullptr && subscription != 0) g_dbus_connection_signal_unsubscribe(bus, subscription);
    if (bus != nullptr) g_object_unref(bus);
    g_object_unref(cancellable);
  }

  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        gpointer data) {
    // This is a bare pointer without ownership, valid only as long as the subscription; `alive` is
    // not consulted here.
    auto* state = static_cast<State*>(data);
    const gchar* space = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    // The two strings are borrowed from `parameters`, while `value` is a new reference that has to
    // be released below.
    g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
    unsigned scheme = 0;
    if (std::string(space) == appearance_namespace && std::string(key) == scheme_key && read_scheme(value, scheme)) {
      state->changed(color_scheme_from_portal(scheme));
    }
    g_variant_unref(value);
  }

  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    auto* holder = static_cast<std::shared_ptr<State>*>(data);
    // The local copy keeps the state alive to the end of this function once the holder is deleted.
    std::shared_ptr<State> state = *holder;
    delete holder;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (error != nullptr) g_error_free(error);
    if (reply == nullptr || !state->alive) {
      if (reply != nullptr) g_variant_unref(reply);
      return;
    }
    unsigned scheme = 0;
    if (read_scheme(reply, scheme)) state->changed(color_scheme_from_portal(scheme));
    g_variant_unref(reply);
  }

  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    auto* holder = static_cast<std::shared_ptr<State>*>(data);
    // The holder is not deleted yet: it is either passed on to the read call or freed on the early
    // return.
    std::shared_ptr<State> state = *holder;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (error != nullptr) g_error_free(error);
    if (bus == nullptr || !state->alive) {
      if (bus != nullptr) g_object_unref(bus);
      delete holder;
      return;
    }
    state->bus = bus;
    // Subscribing before the read leaves no gap in which a change could go unnoticed.
    state->subscription = g_dbus_connection_signal_subscribe(bus, portal_name, settings_interface, "SettingChanged",
                                                             portal_path, appearance_namespace,
                                                             G_DBUS_SIGNAL_FLAGS_NONE, on_signal, state.get(), nullptr);
    g_dbus_connection_call(bus, portal_name, portal_path, settings_interface, "Read",
                           g_variant_new("(ss)", appearance_namespace, scheme_key), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, 5000, state->cancellable, on_read, holder);
  }
};

ColorSchemeWatch::ColorSchemeWatch(std::function<void(ColorScheme)> changed) : state_(std::make_shared<State>()) {
  state_->changed = std::move(changed);
  if (!session_bus_known()) return;
  g_bus_get(G_BUS_TYPE_SESSION, state_->cancellable, State::on_bus, new std::shared_ptr<State>(state_));
}

ColorSchemeWatch::~ColorSchemeWatch() {
  // Cancelling does not suppress the callback, which still runs later and frees its holder; this
  // flag tells it to do nothing else.
  state_->alive = false;
  g_cancellable_cancel(state_->cancellable);
  // A pending call can keep the state alive beyond this point, so the signal is cut off here and
  // not left to the state's destructor. Zeroing the id stops that destructor from unsubscribing a
  // second time.
  if (state_->bus != nullptr && state_->subscription != 0) {
    g_dbus_connection_signal_unsubscribe(state_->bus, state_->subscription);
    state_->subscription = 0;
  }
}

}  // namespace bq::platform

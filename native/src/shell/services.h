// The services the shell answers itself (window operations, events, application
// information, clipboard text and file dialogs): one row each.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/permissions.h"
#include "shell/gtk_shell.h"

namespace bq::shell {

// One permitted call of a service, from the window that made it.
struct ServiceCall {
  GtkShell& shell;
  GtkShell::Window& window;
  const bridge::Args& args;
  GtkShell::Answer& answer;

  void done(bridge::Json value) { answer(std::move(value)); }
  // The next scripted dialog answer under automation.
  std::optional<std::string> next_dialog_answer() { return shell.next_dialog_answer(); }
  bool automation() const { return shell.options_.automation; }
  static GtkShell::Window* find(GtkShell& shell, std::string_view label) { return shell.find(label); }
};

// Answers the call, now or later on the main thread; a service that reads
// arguments is wrapped to read its generated record first.
using ServiceHandler = void (*)(ServiceCall& call);

struct Service {
  std::string_view name;
  ServiceHandler handler;
  bridge::Capability granted;
};

const Service* find_service(std::string_view name);

// Fails when a row's grant differs from the permission manifest's for its name.
std::expected<void, std::string> check_service_grants();

}  // namespace bq::shell

// The application handle every command and hook reaches the shared state through.
#pragma once

#include "app/config.h"
#include "app/runtime.h"
#include "app/shell_port.h"
#include "app/state.h"

namespace bq::app {

struct Application {
  SharedState state;
  Runtime runtime;
  ShellPort* shell = nullptr;  // set once the shell exists
  updates::UpdateSettings update_settings = app::update_settings(false);
};

}  // namespace bq::app

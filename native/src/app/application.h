// The application handle every command and hook reaches the shared state through.
#pragma once

#include "app/runtime.h"
#include "app/shell_port.h"
#include "app/state.h"

namespace bq::app {

struct Application {
  SharedState state;
  Runtime runtime;
  ShellPort* shell = nullptr;  // set once the shell exists
};

}  // namespace bq::app

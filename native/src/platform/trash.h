// Moving a file to the desktop's trash, where it can be restored from.
#pragma once

#include <expected>
#include <string>

namespace bq::platform {

struct TrashFailure {
  enum class Kind {
    NotLocal,  // a network file system, or one without a trash
    Aborted,   // the operation was canceled
    Failed,    // any other failure; `code` holds the service's error code
  };
  Kind kind;
  int code = 0;
  std::string message;  // the service's own text, for logs and tests
};

// Moves `path` (a link itself, not its target) into the trash of its file system.
std::expected<void, TrashFailure> move_to_trash(const std::string& path);

}  // namespace bq::platform

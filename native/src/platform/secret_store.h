// Secrets kept for the user by the system's keyring (the Secret Service), one
// text per target name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bq::platform {

// The secret stored under `target`; none when there is none, when it is not
// UTF-8, or when no keyring answers.
std::optional<std::string> read_secret(std::string_view target);
// Stores `secret` under `target` (labelled with the target) in the default
// collection, replacing an older one. False when the keyring refused it.
bool write_secret(std::string_view target, std::string_view secret);
// Deletes the secret under `target`; a missing one or a refusal is ignored.
void delete_secret(std::string_view target);

}  // namespace bq::platform

// Names of system facilities that appear in user-facing sentences, kept in
// one place so another platform can put its own names here.
#pragma once

namespace bq::platform {

inline constexpr const char* file_manager_name = "the file manager";
inline constexpr const char* hashing_library_name = "OpenSSL";
inline constexpr const char* trash_name = "Trash";
inline constexpr const char* trash_owner_name = "The system";
// Where remembered passwords live, as a sentence starts with it.
inline constexpr const char* keyring_name = "The system keyring";

}  // namespace bq::platform

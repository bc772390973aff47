// Names of system facilities that appear in user-facing sentences, kept in
// one place so another platform can put its own names here.
#pragma once

namespace bq::platform {

inline constexpr const char* file_manager_name = "the file manager";
inline constexpr const char* hashing_library_name = "OpenSSL";
inline constexpr const char* trash_name = "Trash";
inline constexpr const char* trash_owner_name = "The system";
// Who refuses a signature whose certificate does not chain to the pinned one.
inline constexpr const char* signature_checker_name = "Brightquill";
// Who cannot change files in a folder it may not write to.
inline constexpr const char* folder_refuser_name = "the system";

}  // namespace bq::platform

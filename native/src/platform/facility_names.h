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

// External tools: the program check and the command-line limits.
inline constexpr const char* choose_program_text = "Choose an existing program with a full path.";
inline constexpr const char* tool_arguments_limit_text = "The tool arguments exceed the command-line limit.";
inline constexpr const char* command_line_limit_text = "Enter one command within the command-line limit.";
// The interpreter that runs one command line, and the switch before the line.
inline constexpr const char* command_interpreter_path = "/bin/sh";
inline constexpr const char* command_interpreter_switch = "-c";
// Where remembered passwords live, as a sentence starts with it.
inline constexpr const char* keyring_name = "The system keyring";

}  // namespace bq::platform

// Reads at a chosen place in an open file, for callers that page through
// files too large to load: positioned reads and moving the file position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/file_system.h"

namespace bq::platform {

// Reads at `offset` until `buffer` is full or the file ends; answers the count.
// The file position does not move.
Sys<std::size_t> read_at(const File& file, std::uint64_t offset, std::span<unsigned char> buffer);
// Reads from the file position until `buffer` is full or the file ends.
Sys<std::size_t> read_up_to(const File& file, std::span<unsigned char> buffer);
// Moves the file position to `offset` from the start.
Sys<void> seek_to(const File& file, std::uint64_t offset);
// Tells the system the file will be read from start to end, so it reads
// ahead further. Only a hint: nothing fails.
void advise_sequential(const File& file);

}  // namespace bq::platform

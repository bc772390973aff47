// Random bytes from the system's generator.
#pragma once

#include <span>

namespace bq::platform {

// Fills `out`; throws only when the system offers no random source.
void random_bytes(std::span<unsigned char> out);

}  // namespace bq::platform

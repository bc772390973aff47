// Reads a stretch of a file in order, in pieces that grow from a first size
// to a largest one, while helper threads read the next pieces ahead; the
// caller works on one piece while the following ones are being read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "platform/threads.h"

namespace bq::large {

struct ReadAheadPlan {
  std::uint64_t start = 0;  // the pieces cover [start, end)
  std::uint64_t end = 0;
  std::size_t first = 65536;  // the first piece; each next one is twice as long, up to `largest`
  std::size_t largest = 1 << 20;
  std::size_t headroom = 0;     // writable bytes before each piece, for the caller's use
  std::uint64_t ahead_end = 0;  // helpers read only pieces that start before this
  unsigned readers = 0;         // helper threads at most (none reads in the caller alone)
};

struct ReadPiece {
  std::uint64_t offset = 0;
  std::uint8_t* data = nullptr;  // `headroom` writable bytes lie before it
  std::size_t size = 0;
  bool utf8 = false;  // the piece alone is valid UTF-8, checked by whoever read it
};

class ReadAhead {
 public:
  // Nothing is read until `next`; the helpers start with the second piece.
  ReadAhead(const platform::File& file, const ReadAheadPlan& plan, const platform::Helpers& helpers);
  // Stops the helpers and waits until none touches the file any more.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next piece in order, none after the last. A piece stays valid until
  // `next` has been called twice more. A failed read answers the system's
  // text, a piece the file no longer holds the conflict sentence.
  std::expected<std::optional<ReadPiece>, std::string> next();

  struct State;

 private:
  std::shared_ptr<State> state_;
  platform::Helpers helpers_;
  std::uint64_t taken_ = 0;  // pieces handed out so far
  bool started_ = false;
};

}  // namespace bq::large

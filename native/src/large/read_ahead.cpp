#include "large/read_ahead.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "documents/safe_write.h"
#include "documents/utf8.h"
#include "platform/errors.h"
#include "platform/file_reads.h"

namespace bq::large {

// Piece k goes to slot k % depth. A helper may take piece k only while the
// caller has let go of piece k - depth; pieces are taken strictly in order,
// by the helpers or, when none took it yet, by the caller itself, so a
// helper that starts late or never is no wait.
struct ReadAhead::State {
  struct Slot {
    std::unique_ptr<std::uint8_t[]> buffer;  // headroom, then the piece
    std::string error;                       // empty when the read succeeded
    bool utf8 = false;
    std::atomic<std::uint32_t> mark{0};  // low bits of (piece + 1) once read
  };

  const platform::File* file = nullptr;
  ReadAheadPlan plan;
  std::vector<std::uint64_t> ramp;  // offsets of the pieces shorter than the largest
  std::uint64_t ramp_end = 0;
  std::uint64_t count = 0;
  std::vector<Slot> slots;

  std::atomic<std::uint64_t> claimed{0};   // pieces taken by anyone
  std::atomic<std::uint64_t> released{0};  // pieces the caller let go of
  std::atomic<std::uint32_t> space{0};     // bumped by each release and the close; helpers sleep on it
  std::atomic<int> sleepers{0};
  std::atomic<bool> caller_waits{false};
  std::atomic<bool> closed{false};
  std::atomic<std::uint32_t> active{0};  // helpers inside serve(); the closer sleeps on it

  static std::uint32_t mark_of(std::uint64_t piece) { return static_cast<std::uint32_t>(piece + 1); }

  std::uint64_t offset_of(std::uint64_t piece) const {
    if (piece < ramp.size()) return ramp[piece];
    return ramp_end + (piece - ramp.size()) * plan.largest;
  }

  std::size_t size_of(std::uint64_t piece) const {
    return static_cast<std::size_t>(std::min(offset_of(piece + 1), plan.end) - offset_of(piece));
  }

  void read_piece(std::uint64_t piece) {
    Slot& slot = slots[piece % slots.size()];
    const std::size_t size = size_of(piece);
    auto got = platform::read_at(*file, offset_of(piece), {slot.buffer.get() + plan.headroom, size});
    if (!got) {
      slot.error = platform::os_error_text(got.error());
    } else if (*got != size) {
      slot.error = documents::conflict_text;
    } else {
      slot.error.clear();
      slot.utf8 = !documents::validate_utf8(std::span<const std::uint8_t>(slot.buffer.get() + plan.headroom, size));
    }
    slot.mark.store(mark_of(piece));
    if (caller_waits.load()) platform::wake_waiters(slot.mark, 0);
  }

  void serve() {
    active.fetch_add(1);
    while (!closed.load()) {
      std::uint64_t piece = claimed.load();
      if (piece >= count || offset_of(piece) >= plan.ahead_end) break;
      const std::uint32_t seen = space.load();
      if (piece >= released.load() + slots.size()) {
        sleepers.fetch_add(1);
        if (piece >= released.load() + slots.size() && !closed.load()) platform::wait_while_equal(space, seen);
        sleepers.fetch_sub(1);
        continue;
      }
      if (claimed.compare_exchange_weak(piece, piece + 1)) read_piece(piece);
    }
    if (active.fetch_sub(1) == 1) platform::wake_waiters(active, 0);
  }

  void release_below(std::uint64_t piece) {
    released.store(piece);
    space.fetch_add(1);
    if (sleepers.load() > 0) platform::wake_waiters(space, 0);
  }

  void close() {
    closed.store(true);
    space.fetch_add(1);
    platform::wake_waiters(space, 0);
    for (std::uint32_t left = active.load(); left != 0; left = active.load()) platform::wait_while_equal(active, left);
  }
};

ReadAhead::ReadAhead(const platform::File& file, const ReadAheadPlan& plan, const platform::Helpers& helpers)
    : state_(std::make_shared<State>()), helpers_(helpers) {
  State& s = *state_;
  s.file = &file;
  s.plan = plan;
  s.plan.largest = std::max<std::size_t>(plan.largest, 1);
  std::uint64_t at = plan.start;
  std::size_t size = std::clamp<std::size_t>(plan.first, 1, s.plan.largest);
  while (size < s.plan.largest && at < plan.end) {
    s.ramp.push_back(at);
    at += size;
    size = std::min(size * 2, s.plan.largest);
  }
  s.ramp_end = at;
  s.count = s.ramp.size();
  if (at < plan.end) s.count += (plan.end - at + s.plan.largest - 1) / s.plan.largest;
  const unsigned readers = helpers.spawn ? std::min(plan.readers, helpers.count) : 0;
  // The caller holds two pieces; each helper may be two ahead.
  s.slots = std::vector<State::Slot>(2 + 2 * static_cast<std::size_t>(readers));
  const std::size_t piece_room = static_cast<std::size_t>(
      std::min<std::uint64_t>(s.plan.largest, std::max<std::uint64_t>(plan.end - std::min(plan.end, plan.start), 1)));
  for (State::Slot& slot : s.slots) slot.buffer.reset(new std::uint8_t[plan.headroom + piece_room]);
  s.plan.readers = readers;
}

ReadAhead::~ReadAhead() {
  if (started_) state_->close();
}

std::expected<std::optional<ReadPiece>, std::string> ReadAhead::next() {
  State& s = *state_;
  const std::uint64_t piece = taken_;
  if (piece >= s.count) return std::nullopt;
  if (piece >= 1) s.release_below(piece - 1);
  if (piece == 1 && s.plan.readers > 0 && s.count > 2) {
    started_ = true;
    for (unsigned i = 0; i < s.plan.readers; ++i) helpers_.spawn([state = state_] { state->serve(); });
  }
  State::Slot& slot = s.slots[piece % s.slots.size()];
  std::uint64_t claimed = s.claimed.load();
  if (claimed <= piece && s.claimed.compare_exchange_strong(claimed, piece + 1)) {
    s.read_piece(piece);
  } else {
    const std::uint32_t want = State::mark_of(piece);
    for (std::uint32_t seen = slot.mark.load(); seen != want; seen = slot.mark.load()) {
      s.caller_waits.store(true);
      platform::wait_while_equal(slot.mark, seen);
      s.caller_waits.store(false);
    }
  }
  ++taken_;
  if (!slot.error.empty()) return std::unexpected(slot.error);
  return ReadPiece{s.offset_of(piece), slot.buffer.get() + s.plan.headroom, s.size_of(piece), slot.utf8};
}

}  // namespace bq::large

// One direction of a modem line on machine time: bytes follow one another at the line's bit
// rate, ten bits a byte (start bit, eight data bits, stop bit), as a modem carries them. Bytes
// that were waiting go back to back on an exact schedule counted from the start of the burst,
// so a poll that comes late delivers everything the line would have carried by then, and the
// average rate is the line's on the host clock as on the simulated one.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

class PacedLine {
 public:
  struct Byte {
    uint8_t value;
    uint32_t bps;  // the rate it travels at; 0: it arrives at once
  };

  // Moves bytes along the line up to `now`. `next()` gives the byte to put on the line next
  // (std::nullopt when there is none); `deliver(b)` hands over a byte that has arrived and
  // returns false when the far end cannot take it yet (the byte then waits at the end of the
  // line and the line stays busy).
  template <class Next, class Deliver>
  void Run(uint64_t now, Next&& next, Deliver&& deliver) {
    for (;;) {
      if (on_line_) {
        if (now < due_) return;
        if (!deliver(value_)) {
          stalled_ = true;
          return;
        }
        on_line_ = false;
        free_at_ = due_;
        if (stalled_) {
          // The far end held the line up: it carries on from now, not from the old schedule.
          stalled_ = false;
          free_at_ = now;
          restart_ = true;
        }
      }
      std::optional<Byte> b = next();
      if (!b) {
        idle_seen_at_ = now;
        return;
      }
      Start(now, *b);
    }
  }

  // Machine time at which the byte on the line arrives; UINT64_MAX when the line is idle or
  // the far end is full (its reader, not time, frees it).
  uint64_t NextDeadline() const { return on_line_ && !stalled_ ? due_ : UINT64_MAX; }
  bool Busy() const { return on_line_; }
  // The byte on the line is lost and the line is idle (the call ended).
  void Reset() { *this = PacedLine{}; }

 private:
  void Start(uint64_t now, const Byte& b);

  bool on_line_ = false, stalled_ = false, restart_ = true;
  uint8_t value_ = 0;
  uint64_t due_ = 0;           // when the byte on the line has arrived
  uint64_t free_at_ = 0;       // when the line last came free
  uint64_t idle_seen_at_ = 0;  // last time the source was found empty
  uint64_t burst_start_ = 0;   // the first byte of the current burst started then
  uint64_t burst_bytes_ = 0;   // bytes of the burst so far
  uint32_t bps_ = 0;
};

}  // namespace platform

#include "platform/hayes/paced_line.h"

#include <algorithm>

namespace platform {

void PacedLine::Start(uint64_t now, const Byte& b) {
  value_ = b.value;
  on_line_ = true;
  if (b.bps == 0) {
    due_ = now;
    restart_ = true;
    return;
  }
  // A byte found only after the line was seen idle starts now; one that was already waiting
  // when the previous byte arrived follows it back to back.
  bool waiting = idle_seen_at_ < free_at_;
  if (restart_ || !waiting || b.bps != bps_) {
    burst_start_ = waiting ? free_at_ : std::max(now, free_at_);
    burst_bytes_ = 0;
    bps_ = b.bps;
    restart_ = false;
  }
  ++burst_bytes_;
  due_ = burst_start_ + (burst_bytes_ * 10000000ull + bps_ - 1) / bps_;
}

}  // namespace platform

/*
 * Emulates a PC's real-mode memory as one flat byte array, with its I/O ports and interrupt
 * vectors in tables beside it. A segment and offset become a linear address, wrapped to the
 * array's size, which then leads straight to the array or, within A0000h-AFFFFh, to the installed
 * planar handlers. Block operations cut their range at the same borders, so they can use bulk
 * calls and still take the route each byte would take. Writes to video memory raise one shared
 * counter, a sign of change rather than a count of bytes.
 */
#include "platform/machine/memory.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <vector>

namespace platform {
namespace {

// The highest address a segment and offset can form, FFFFh:FFFFh, is 10FFEFh and still fits, so
// only a run of bytes can pass the end and wrap to 0.
constexpr uint32_t kMemSize = 0x110000;  // 1 MiB plus the high memory area
constexpr uint32_t kPlanarStart = 0xA0000, kPlanarEnd = 0xB0000, kVideoEnd = 0xC0000;

alignas(64) uint8_t mem[kMemSize];

PlanarWindow planar;

// Only a difference between two readings means something: Write16 to video adds 2, while a Fill of
// any length adds 1.
uint64_t& VideoWrites() {
  static uint64_t n = 0;
  return n;
}

struct PortRange {
  uint16_t first, last;
  PortReader in;
  PortWriter out;
};
std::vector<PortRange> port_ranges;
std::vector<PortRange>& Ports() {
  return port_ranges;
}

std::array<IntHandler, 256>& Vectors() {
  static std::array<IntHandler, 256> v{};
  return v;
}

inline uint32_t Wrap(uint32_t lin) {
  return lin % kMemSize;
}
inline bool IsPlanar(uint32_t lin) {
  return lin >= kPlanarStart && lin < kPlanarEnd;
}
inline bool IsVideo(uint32_t lin) {
  return lin >= kPlanarStart && lin < kVideoEnd;
}

// The array bytes beneath the planar window are not read here, even with no handler installed.
uint8_t ReadLin(uint32_t lin) {
  lin = Wrap(lin);
  if (IsPlanar(lin)) return planar.read ? planar.read(uint16_t(lin - kPlanarStart)) : 0xFF;
  return mem[lin];
}

// A write to the planar window counts as a video write even when no handler takes it.
void WriteLin(uint32_t lin, uint8_t v) {
  lin = Wrap(lin);
  if (IsPlanar(lin)) {
    if (planar.write) planar.write(uint16_t(lin - kPlanarStart), v);
    ++VideoWrites();
    return;
  }
  if (IsVideo(lin)) ++VideoWrites();
  mem[lin] = v;
}

// A linear range cut where the per-byte path changes its way: at the end of memory (where
// addresses wrap) and at the edges of the planar window. `piece` gets (start, count, planar)
// for each part in address order.
template <typename Piece>
void ForEachPiece(uint32_t lin, uint32_t count, Piece piece) {
  // For example, 20h bytes from 9FFF0h give (9FFF0h, 10h, false) and then (A0000h, 10h, true). A
  // count of 0 gives no piece.
  while (count > 0) {
    lin = Wrap(lin);
    uint32_t end = kMemSize;
    if (lin < kPlanarStart)
      end = kPlanarStart;
    else if (lin < kPlanarEnd)
      end = kPlanarEnd;
    const uint32_t n = std::min(count, end - lin);
    piece(lin, n, IsPlanar(lin));
    lin += n;
    count -= n;
  }
}

inline bool TouchesVideo(uint32_t lin, uint32_t n) {
  // Both ends are half-open: a run that stops exactly at A0000h does not touch video. The range
  // must not wrap, which holds for the pieces of ForEachPiece.
  return lin < kVideoEnd && lin + n > kPlanarStart;
}

}  // namespace

uint8_t Read8(uint16_t seg, uint16_t off) {
  return ReadLin(Linear(seg, off));
}
void Write8(uint16_t seg, uint16_t off, uint8_t v) {
  WriteLin(Linear(seg, off), v);
}
uint16_t Read16(uint16_t seg, uint16_t off) {
  // The offset wraps within the segment: a word at FFFFh takes its high byte from offset 0 of the
  // same segment.
  return uint16_t(Read8(seg, off) | (Read8(seg, uint16_t(off + 1)) << 8));
}
void Write16(uint16_t seg, uint16_t off, uint16_t v) {
  Write8(seg, off, uint8_t(v));
  Write8(seg, uint16_t(off + 1), uint8_t(v >> 8));
}
uint32_t Read32(uint16_t seg, uint16_t off) {
  return Read16(seg, off) | (uint32_t(Read16(seg, uint16_t(off + 2))) << 16);
}
void Write32(uint16_t seg, uint16_t off, uint32_t v) {
  Write16(seg, off, uint16_t(v));
  Write16(seg, uint16_t(off + 2), uint16_t(v >> 16));
}

// Unlike Write16, a block runs on past offset FFFFh into the following linear addresses. The
// counter goes up once at the end, however many pieces there were.
void Fill(uint16_t seg, uint16_t off, uint8_t v, uint32_t count) {
  bool video = false;
  ForEachPiece(Linear(seg, off), count, [&](uint32_t lin, uint32_t n, bool is_planar) {
    if (is_planar) {
      if (planar.fill) planar.fill(uint16_t(lin - kPlanarStart), v, n);
      video = true;
      return;
    }
    std::memset(mem + lin, v, n);
    video = video || TouchesVideo(lin, n);
  });
  if (video) ++VideoWrites();
}

void CopyOut(uint16_t seg, uint16_t off, void* dst, uint32_t count) {
  auto* d = static_cast<uint8_t*>(dst);
  ForEachPiece(Linear(seg, off), count, [&](uint32_t lin, uint32_t n, bool is_planar) {
    if (is_planar) {
      if (planar.read_run)
        planar.read_run(uint16_t(lin - kPlanarStart), d, n);
      else
        std::memset(d, 0xFF, n);
    } else {
      std::memcpy(d, mem + lin, n);
    }
    // The buffer moves on by the piece's length on either route, so the next piece lands right
    // behind it.
    d += n;
  });
}

void CopyIn(uint16_t seg, uint16_t off, const void* src, uint32_t count) {
  auto* s = static_cast<const uint8_t*>(src);
  bool video = false;
  ForEachPiece(Linear(seg, off), count, [&](uint32_t lin, uint32_t n, bool is_planar) {
    if (is_planar) {
      if (planar.write_run) planar.write_run(uint16_t(lin - kPlanarStart), s, n);
      video = true;
    } else {
      std::memcpy(mem + lin, s, n);
      video = video || TouchesVideo(lin, n);
    }
    // Source bytes meant for a window without a handler are skipped, not kept for the next piece.
    s += n;
  });
  if (video) ++VideoWrites();
}

uint8_t* PlainVideo(uint16_t seg) {
  // The 16 bytes let a short run that starts at offset FFFFh stay inside the array. Segment B800h
  // passes, while 9000h gives null because its reach, A0010h, enters the planar window.
  const uint32_t base = Linear(seg, 0), reach = base + 0x10000u + 16u;
  if (reach > kMemSize || (base < kPlanarEnd && reach > kPlanarStart)) return nullptr;
  return mem + base;
}

void WriteRows(uint16_t seg, const uint16_t* offsets, int rows, const uint8_t* data, int width) {
  if (width <= 0 || rows <= 0) return;
  const uint32_t base = Linear(seg, 0);
  // With the whole segment plus one row checked here, no single offset needs a check in the loops
  // below.
  const uint32_t reach = base + 0x10000u + uint32_t(width);  // past the furthest byte
  if (reach <= kMemSize && !(base < kPlanarEnd && reach > kPlanarStart)) {
    // Every row lies in plain memory (CGA, MCGA and Hercules video among it): straight
    // stores, and one note that video memory changed.
    uint8_t* seg_mem = mem + base;
    if (width == 2) {
      for (int r = 0; r < rows; ++r) std::memcpy(seg_mem + offsets[r], data + 2 * r, 2);
      if (TouchesVideo(base, reach - base)) ++VideoWrites();
      return;
    }
    for (int r = 0; r < rows; ++r) {
      uint8_t* dst = seg_mem + offsets[r];
      const uint8_t* src = data + size_t(r) * size_t(width);
      switch (width) {
        case 1:
          dst[0] = src[0];
          break;
        case 2:
          dst[0] = src[0];
          dst[1] = src[1];
          break;
        default:
          std::memcpy(dst, src, size_t(width));
          break;
      }
    }
    if (TouchesVideo(base, reach - base)) ++VideoWrites();
    return;
  }
  // Rows are written in order, so where two overlap the later one stays.
  for (int r = 0; r < rows; ++r)
    CopyIn(seg, offsets[r], data + size_t(r) * size_t(width), uint32_t(width));
}

void Move(uint16_t src_seg, uint16_t src_off, uint16_t dst_seg, uint16_t dst_off, uint32_t count) {
  if (count == 0) return;
  uint32_t src = Linear(src_seg, src_off), dst = Linear(dst_seg, dst_off);
  auto touches_planar = [](uint32_t lin, uint32_t n) {
    return lin < kPlanarEnd && lin + n > kPlanarStart;
  };
  // Neither range may wrap or touch the window, since memmove knows nothing of either. It does
  // handle source and destination that overlap.
  if (src + count <= kMemSize && dst + count <= kMemSize && !touches_planar(src, count) &&
      !touches_planar(dst, count)) {
    // Ordinary memory (CGA and Hercules video included): one block move, no allocation.
    std::memmove(mem + dst, mem + src, count);
    if (TouchesVideo(dst, count)) ++VideoWrites();
    return;
  }
  // Through the planar window: every byte is read (the latches follow the reads), then every
  // byte written.
  std::vector<uint8_t> tmp(count);
  CopyOut(src_seg, src_off, tmp.data(), count);
  CopyIn(dst_seg, dst_off, tmp.data(), count);
}

uint8_t* FlatPtr(uint32_t linear) {
  return mem + Wrap(linear);
}

void SetPlanarWindow(const PlanarWindow& w) {
  planar = w;
}
// The write handler alone decides, so a window with only a read handler counts as closed.
bool PlanarWindowOpen() {
  return planar.write != nullptr;
}

uint64_t VideoWriteCount() {
  return VideoWrites();
}
void NoteVideoWrite() {
  ++VideoWrites();
}

uint8_t PortIn(uint16_t port) {
  // Ranges are tried in the order they were registered, and one without a reader is passed over so
  // that a later one can answer for the port.
  for (auto& r : Ports())
    if (port >= r.first && port <= r.last && r.in) return r.in(port);
  return 0xFF;  // nothing on the bus
}

void PortOut(uint16_t port, uint8_t v) {
  // The range of the last write first: a drawer writes one card's registers many times.
  static size_t last = 0;
  auto& ports = Ports();
  // RegisterPorts and ResetMemory can shift or empty the table, so the remembered index is tested
  // again for size, port and handler.
  if (last < ports.size()) {
    PortRange& r = ports[last];
    if (port >= r.first && port <= r.last && r.out) {
      r.out(port, v);
      return;
    }
  }
  for (size_t i = 0; i < ports.size(); ++i) {
    PortRange& r = ports[i];
    if (port >= r.first && port <= r.last && r.out) {
      last = i;
      r.out(port, v);
      return;
    }
  }
}

void PortOut16(uint16_t port, uint16_t v) {
  // The low byte goes first: 0F02h written to 3C4h selects register 2 there and then sends 0Fh to
  // 3C5h.
  PortOut(port, uint8_t(v));
  PortOut(uint16_t(port + 1), uint8_t(v >> 8));
}

void RegisterPorts(uint16_t first, uint16_t last, PortReader in, PortWriter out) {
  auto& ports = Ports();
  // Only a range with exactly the same bounds is replaced. One that merely overlaps stays, and as
  // the older entry it is found first in a search.
  for (auto it = ports.begin(); it != ports.end();) {
    if (it->first == first && it->last == last)
      it = ports.erase(it);
    else
      ++it;
  }
  ports.push_back({first, last, std::move(in), std::move(out)});
}

void Intr(uint8_t n, Regs& r) {
  // An empty vector does nothing and leaves the registers as they were.
  if (IntHandler h = Vectors()[n]) h(r);
}
IntHandler GetIntVec(uint8_t n) {
  return Vectors()[n];
}
void SetIntVec(uint8_t n, IntHandler h) {
  Vectors()[n] = h;
}

// Ports, vectors and the planar window must be installed again afterwards. The video write counter
// is not set back.
void ResetMemory() {
  std::memset(mem, 0, sizeof mem);
  Ports().clear();
  Vectors().fill(nullptr);
  planar = {};
}

}  // namespace platform

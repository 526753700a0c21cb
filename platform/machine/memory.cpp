#include "platform/machine/memory.h"

#include <array>
#include <cstring>
#include <map>
#include <vector>

namespace platform {
namespace {

constexpr uint32_t kMemSize = 0x110000;  // 1 MiB plus the high memory area
constexpr uint32_t kPlanarStart = 0xA0000, kPlanarEnd = 0xB0000, kVideoEnd = 0xC0000;

std::vector<uint8_t>& Mem() {
  static std::vector<uint8_t> mem(kMemSize, 0);
  return mem;
}

PlanarWindow& Planar() {
  static PlanarWindow w;
  return w;
}

PlanarReadFn fast_read = nullptr;
PlanarWriteFn fast_write = nullptr;

uint64_t& VideoWrites() {
  static uint64_t n = 0;
  return n;
}

struct PortRange {
  uint16_t first, last;
  PortReader in;
  PortWriter out;
};
std::vector<PortRange>& Ports() {
  static std::vector<PortRange> ports;
  return ports;
}

std::array<IntHandler, 256>& Vectors() {
  static std::array<IntHandler, 256> v{};
  return v;
}

inline uint32_t Wrap(uint32_t lin) { return lin % kMemSize; }
inline bool IsPlanar(uint32_t lin) { return lin >= kPlanarStart && lin < kPlanarEnd; }
inline bool IsVideo(uint32_t lin) { return lin >= kPlanarStart && lin < kVideoEnd; }

uint8_t ReadLin(uint32_t lin) {
  lin = Wrap(lin);
  if (IsPlanar(lin)) {
    if (fast_read) return fast_read(uint16_t(lin - kPlanarStart));
    auto& p = Planar();
    return p.read ? p.read(uint16_t(lin - kPlanarStart)) : 0xFF;
  }
  return Mem()[lin];
}

void WriteLin(uint32_t lin, uint8_t v) {
  lin = Wrap(lin);
  if (IsPlanar(lin)) {
    if (fast_write) {
      fast_write(uint16_t(lin - kPlanarStart), v);
      ++VideoWrites();
      return;
    }
    auto& p = Planar();
    if (p.write) p.write(uint16_t(lin - kPlanarStart), v);
    ++VideoWrites();
    return;
  }
  if (IsVideo(lin)) ++VideoWrites();
  Mem()[lin] = v;
}

}  // namespace

uint8_t Read8(uint16_t seg, uint16_t off) { return ReadLin(Linear(seg, off)); }
void Write8(uint16_t seg, uint16_t off, uint8_t v) { WriteLin(Linear(seg, off), v); }
uint16_t Read16(uint16_t seg, uint16_t off) {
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

void Fill(uint16_t seg, uint16_t off, uint8_t v, uint32_t count) {
  uint32_t lin = Linear(seg, off);
  if (!IsVideo(lin) && !IsVideo(lin + count - 1) && lin + count <= kMemSize &&
      !(lin < kPlanarStart && lin + count > kPlanarStart)) {
    std::memset(Mem().data() + lin, v, count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) WriteLin(lin + i, v);
}

void CopyOut(uint16_t seg, uint16_t off, void* dst, uint32_t count) {
  uint32_t lin = Linear(seg, off);
  auto* d = static_cast<uint8_t*>(dst);
  for (uint32_t i = 0; i < count; ++i) d[i] = ReadLin(lin + i);
}

void CopyIn(uint16_t seg, uint16_t off, const void* src, uint32_t count) {
  uint32_t lin = Linear(seg, off);
  auto* s = static_cast<const uint8_t*>(src);
  for (uint32_t i = 0; i < count; ++i) WriteLin(lin + i, s[i]);
}

void Move(uint16_t src_seg, uint16_t src_off, uint16_t dst_seg, uint16_t dst_off,
          uint32_t count) {
  if (count == 0) return;
  uint32_t src = Linear(src_seg, src_off), dst = Linear(dst_seg, dst_off);
  auto touches_planar = [](uint32_t lin, uint32_t n) {
    return lin < kPlanarEnd && lin + n > kPlanarStart;
  };
  if (src + count <= kMemSize && dst + count <= kMemSize && !touches_planar(src, count) &&
      !touches_planar(dst, count)) {
    // Ordinary memory (CGA and Hercules video included): one block move, no allocation.
    std::memmove(Mem().data() + dst, Mem().data() + src, count);
    if (dst < kVideoEnd && dst + count > kPlanarStart) ++VideoWrites();
    return;
  }
  std::vector<uint8_t> tmp(count);
  CopyOut(src_seg, src_off, tmp.data(), count);
  CopyIn(dst_seg, dst_off, tmp.data(), count);
}

uint8_t* FlatPtr(uint32_t linear) { return Mem().data() + Wrap(linear); }

void SetPlanarWindow(PlanarWindow w) {
  Planar() = std::move(w);
  fast_read = nullptr;
  fast_write = nullptr;
}

void SetPlanarFast(PlanarReadFn read, PlanarWriteFn write) {
  Planar() = {};
  fast_read = read;
  fast_write = write;
}

uint64_t VideoWriteCount() { return VideoWrites(); }
void NoteVideoWrite() { ++VideoWrites(); }

uint8_t PortIn(uint16_t port) {
  for (auto& r : Ports())
    if (port >= r.first && port <= r.last && r.in) return r.in(port);
  return 0xFF;  // nothing on the bus
}

void PortOut(uint16_t port, uint8_t v) {
  for (auto& r : Ports())
    if (port >= r.first && port <= r.last && r.out) {
      r.out(port, v);
      return;
    }
}

void PortOut16(uint16_t port, uint16_t v) {
  PortOut(port, uint8_t(v));
  PortOut(uint16_t(port + 1), uint8_t(v >> 8));
}

void RegisterPorts(uint16_t first, uint16_t last, PortReader in, PortWriter out) {
  auto& ports = Ports();
  for (auto it = ports.begin(); it != ports.end();) {
    if (it->first == first && it->last == last)
      it = ports.erase(it);
    else
      ++it;
  }
  ports.push_back({first, last, std::move(in), std::move(out)});
}

void Intr(uint8_t n, Regs& r) {
  if (IntHandler h = Vectors()[n]) h(r);
}
IntHandler GetIntVec(uint8_t n) { return Vectors()[n]; }
void SetIntVec(uint8_t n, IntHandler h) { Vectors()[n] = h; }

void ResetMemory() {
  std::fill(Mem().begin(), Mem().end(), 0);
  Ports().clear();
  Vectors().fill(nullptr);
  Planar() = {};
  fast_read = nullptr;
  fast_write = nullptr;
}

}  // namespace platform

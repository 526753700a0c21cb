// The emulated PC's real-mode address space and I/O ports. Video memory lives in it; the
// EGA/VGA window at A000h goes through the graphics controller, so it is reached only through
// Read8/Write8 and the block operations (Fill, CopyIn, CopyOut, Move, WriteRows), never
// through a flat pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform {

constexpr uint32_t Linear(uint16_t seg, uint16_t off) {
  return (uint32_t(seg) << 4) + off;
}

uint8_t Read8(uint16_t seg, uint16_t off);
void Write8(uint16_t seg, uint16_t off, uint8_t v);
uint16_t Read16(uint16_t seg, uint16_t off);  // little-endian
void Write16(uint16_t seg, uint16_t off, uint16_t v);
uint32_t Read32(uint16_t seg, uint16_t off);
void Write32(uint16_t seg, uint16_t off, uint32_t v);
void Fill(uint16_t seg, uint16_t off, uint8_t v, uint32_t count);
void CopyOut(uint16_t seg, uint16_t off, void* dst, uint32_t count);
void CopyIn(uint16_t seg, uint16_t off, const void* src, uint32_t count);
// Move within emulated memory (handles overlap, goes through the planar window if needed).
void Move(uint16_t src_seg, uint16_t src_off, uint16_t dst_seg, uint16_t dst_off, uint32_t count);

// Flat view of ordinary memory (not A0000h-AFFFFh). For the machine's own pieces.
uint8_t* FlatPtr(uint32_t linear);

// The planar window A0000h-AFFFFh: the EGA/VGA piece installs its handlers while a planar
// mode is set; with none installed the window reads FFh and takes no writes. The run handlers
// are bulk forms of the single-byte ones: a run does exactly what the same processor accesses
// one byte at a time would (offsets count up from off), at memory speed.
struct PlanarWindow {
  uint8_t (*read)(uint16_t off) = nullptr;
  void (*write)(uint16_t off, uint8_t v) = nullptr;
  void (*fill)(uint16_t off, uint8_t v, uint32_t count) = nullptr;
  void (*write_run)(uint16_t off, const uint8_t* src, uint32_t count) = nullptr;
  void (*read_run)(uint16_t off, uint8_t* dst, uint32_t count) = nullptr;
};
void SetPlanarWindow(const PlanarWindow& w);
bool PlanarWindowOpen();

// Plain video memory (CGA, MCGA and Hercules) for a drawer that writes it straight: seg:0 as a
// pointer when seg:0 to seg:FFFFh (and a few bytes past) is ordinary memory with no planar
// window in it, else null. Whoever writes through it calls NoteVideoWrite afterwards.
uint8_t* PlainVideo(uint16_t seg);

// Glyph rows: `rows` runs of `width` bytes from data (row after row), run r written at
// seg:offsets[r]. The same as Write8 of every byte in that order, at memory speed.
void WriteRows(uint16_t seg, const uint16_t* offsets, int rows, const uint8_t* data, int width);

// Counts writes to video memory (A0000h-BFFFFh) so front ends know when to redraw.
uint64_t VideoWriteCount();
void NoteVideoWrite();

// I/O ports.
uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t v);
void PortOut16(uint16_t port, uint16_t v);  // low byte to port, high byte to port + 1
using PortReader = std::function<uint8_t(uint16_t port)>;
using PortWriter = std::function<void(uint16_t port, uint8_t v)>;
void RegisterPorts(uint16_t first, uint16_t last, PortReader in, PortWriter out);

// BIOS data area (segment 40h) offsets the program and the machine share.
namespace bda {
constexpr uint16_t kComTable = 0x00;    // 4 words
constexpr uint16_t kLptTable = 0x08;    // 3 words
constexpr uint16_t kShiftState = 0x17;  // bit 6 Caps Lock
constexpr uint16_t kVideoMode = 0x49;
constexpr uint16_t kColumns = 0x4A;
constexpr uint16_t kCursorPos = 0x50;    // 8 words, page 0 first: low col, high row
constexpr uint16_t kCursorShape = 0x60;  // word: low end line, high start line
constexpr uint16_t kActivePage = 0x62;
constexpr uint16_t kCrtcPort = 0x63;   // word
constexpr uint16_t kTickCount = 0x6C;  // dword
constexpr uint16_t kRows = 0x84;       // text rows - 1
}  // namespace bda

// Registers of a software interrupt call.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
  bool carry = false;
  uint8_t ah() const { return ax >> 8; }
  uint8_t al() const { return ax & 0xFF; }
  uint8_t bh() const { return bx >> 8; }
  uint8_t bl() const { return bx & 0xFF; }
  uint8_t ch() const { return cx >> 8; }
  uint8_t cl() const { return cx & 0xFF; }
  uint8_t dh() const { return dx >> 8; }
  uint8_t dl() const { return dx & 0xFF; }
  void set_ah(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }
  void set_al(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = uint16_t((bx & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
  void set_ch(uint8_t v) { cx = uint16_t((cx & 0x00FF) | (v << 8)); }
  void set_cl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = uint16_t((dx & 0x00FF) | (v << 8)); }
  void set_dl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }
};

// Software interrupts: int 10h video, 14h serial, 16h keyboard, 17h printer, 05h print screen,
// 66h the serial driver. A vector is an opaque handler; GetIntVec/SetIntVec let the program
// save and restore one the way it would on DOS.
using IntHandler = void (*)(Regs&);
void Intr(uint8_t n, Regs& r);
IntHandler GetIntVec(uint8_t n);
void SetIntVec(uint8_t n, IntHandler h);

// Resets memory, ports and vectors to power-on state (tests use it between cases).
void ResetMemory();

}  // namespace platform

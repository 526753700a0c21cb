/*
 * Emulates the card at register level: one static state block is changed by the port handlers that
 * Reset registers and by the window functions that OpenWindow hands to the memory layer. Port
 * writes draw nothing; they store values, some of which steer later window accesses. A planar read
 * loads the four latches and a planar write may mix them into its result, so the read before a
 * write matters. The bulk functions and PaintMaskedRect take shortcuts but must leave the planes
 * and latches as single accesses would. The pixel functions go straight to the planes and ignore
 * the registers.
 */
#include "platform/video/ega.h"

#include <algorithm>
#include <cstring>

#include "platform/machine/memory.h"
#include "platform/video/video.h"

namespace platform::ega {
namespace {

// Shared by every function here and handed out by Ega(). Reset clears it with memset, so EgaState
// has to stay a plain struct without constructors or owning members.
EgaState state;

// Spreads bit p of a colour over a whole byte, because one plane byte holds the same colour bit of
// eight neighbouring pixels. Expand(0x05, 2) is FFh and Expand(0x05, 1) is 00h.
inline uint8_t Expand(uint8_t bits, int p) {
  return (bits >> p) & 1 ? 0xFF : 0x00;
}

// Rotates right; callers mask n to 0-7. Rotate(0x01, 1) gives 80h.
inline uint8_t Rotate(uint8_t v, int n) {
  return n ? uint8_t((v >> n) | (v << (8 - n))) : v;
}

// Combines new data with the latch, not with the byte now in the plane. A program that wants XOR
// with the screen therefore has to read the address first.
inline uint8_t Alu(uint8_t d, uint8_t latch, int fn) {
  switch (fn) {
    case 1:
      return d & latch;
    case 2:
      return d | latch;
    case 3:
      return d ^ latch;
    default:
      return d;
  }
}

// Gates all ports outside 3C6h-3C9h, so on MCGA the sequencer and graphics controller registers
// can't be changed through the ports either.
bool HasAttributeController() {
  Adapter a = Video().adapter;
  return a == Adapter::Ega || a == Adapter::Vga;
}

bool HasDac() {
  Adapter a = Video().adapter;
  return a == Adapter::Vga || a == Adapter::Mcga;
}

// One port takes both index and data, told apart by the flip-flop: writing 10h and then 01h sets
// attr_mode to 1. The flip-flop turns even for register numbers without storage, which keeps index
// and data in step. ResetAttrFlipFlop puts it back to expecting an index.
void WriteAttr(uint8_t v) {
  auto& e = state;
  if (!e.attr_data_next) {
    e.attr_index = v & 0x3F;
    e.attr_data_next = true;
    return;
  }
  e.attr_data_next = false;
  // Bit 5 stays in attr_index for reading back at 3C0h but takes no part in choosing the register.
  uint8_t reg = e.attr_index & 0x1F;
  if (reg < 16)
    Video().palette[reg] = v & 0x3F;
  else if (reg == 0x10)
    e.attr_mode = v;
  else if (reg == 0x11)
    Video().palette[16] = v;
  else if (reg == 0x12)
    e.attr_plane_enable = v & 0x0F;
  else if (reg == 0x13)
    e.attr_pan = v & 0x0F;
  else if (reg == 0x14)
    e.attr_colour_select = v & 0x0F;
}

// Reading leaves the flip-flop alone, so a read through 3C1h doesn't change whether the next 3C0h
// write is an index or data.
uint8_t ReadAttr() {
  auto& e = state;
  uint8_t reg = e.attr_index & 0x1F;
  if (reg < 16) return Video().palette[reg];
  switch (reg) {
    case 0x10:
      return e.attr_mode;
    case 0x11:
      return Video().palette[16];
    case 0x12:
      return e.attr_plane_enable;
    case 0x13:
      return e.attr_pan;
    case 0x14:
      return e.attr_colour_select;
    default:
      return 0;
  }
}

// The components collect in dac_latch and reach the table together on the third write, so an entry
// never shows a half-changed colour. The 8-bit index then moves on, wrapping from 255 to 0, which
// lets a program stream many entries after setting the index once.
void WriteDac(uint8_t v) {
  auto& e = state;
  e.dac_latch[e.dac_step] = v & 0x3F;
  if (++e.dac_step == 3) {
    std::memcpy(Video().dac[e.dac_write_index], e.dac_latch, 3);
    ++e.dac_write_index;
    e.dac_step = 0;
  }
  e.dac_reading = false;
}

// Shares dac_step with WriteDac. Writing either index port sets the step back to 0; switching
// between reading and writing without that would carry on in the middle of an entry.
uint8_t ReadDac() {
  auto& e = state;
  uint8_t v = Video().dac[e.dac_read_index][e.dac_step];
  if (++e.dac_step == 3) {
    ++e.dac_read_index;
    e.dac_step = 0;
  }
  return v;
}

void PortWrite(uint16_t port, uint8_t v) {
  auto& e = state;
  // The DAC range comes first because MCGA has a DAC but fails the attribute controller test
  // below.
  if (port >= 0x3C6 && port <= 0x3C9) {
    if (!HasDac()) return;
    switch (port) {
      case 0x3C6:
        e.dac_mask = v;
        break;
      case 0x3C7:
        e.dac_read_index = v;
        e.dac_step = 0;
        e.dac_reading = true;
        break;
      case 0x3C8:
        e.dac_write_index = v;
        e.dac_step = 0;
        e.dac_reading = false;
        break;
      case 0x3C9:
        WriteDac(v);
        break;
    }
    return;
  }
  if (!HasAttributeController()) return;
  switch (port) {
    case 0x3C0:
      WriteAttr(v);
      break;
    case 0x3C2:
      e.misc_output = v;
      break;
    case 0x3C4:
      e.seq_index = v;
      break;
    case 0x3C5:
      // The index is stored as written, without a mask, so this test is what keeps an index of 5
      // or more from writing past the array. The graphics controller has the same guard at 9.
      if (e.seq_index < 5) e.seq[e.seq_index] = v;
      break;
    case 0x3CE:
      e.gc_index = v;
      break;
    case 0x3CF:
      if (e.gc_index < 9) e.gc[e.gc_index] = v;
      break;
    default:
      break;
  }
}

uint8_t PortRead(uint16_t port) {
  auto& e = state;
  if (port >= 0x3C6 && port <= 0x3C9) {
    if (!HasDac()) return 0xFF;
    switch (port) {
      case 0x3C6:
        return e.dac_mask;
      case 0x3C7:
        // Tells the direction last chosen: 3 after a write to 3C7h, 0 after a write to 3C8h or
        // 3C9h.
        return e.dac_reading ? 0x03 : 0x00;
      case 0x3C8:
        return e.dac_write_index;
      default:
        return ReadDac();
    }
  }
  if (!HasAttributeController()) return 0xFF;
  switch (port) {
    case 0x3C0:
      return e.attr_index;
    case 0x3C1:
      return ReadAttr();
    case 0x3C4:
      return e.seq_index;
    case 0x3C5:
      return e.seq_index < 5 ? e.seq[e.seq_index] : 0xFF;
    case 0x3CC:
      return e.misc_output;
    case 0x3CE:
      return e.gc_index;
    case 0x3CF:
      return e.gc_index < 9 ? e.gc[e.gc_index] : 0xFF;
    default:
      return 0xFF;
  }
}

}  // namespace

EgaState& Ega() {
  return state;
}

uint8_t ReadWindow(uint16_t off) {
  auto& e = state;
  // The low two address bits pick the plane while the offset stays whole, so offset 5 is plane 1,
  // byte 5. GetPixel256 and PutPixel256 use the same layout. This path leaves the latches
  // untouched.
  if (e.seq[4] & 0x08) return e.plane[off & 3][off];  // chain-4: one byte per pixel
  // All four latches load whichever plane the read returns; write mode 1 and the bit mask depend
  // on that.
  e.latch[0] = e.plane[0][off];
  e.latch[1] = e.plane[1][off];
  e.latch[2] = e.plane[2][off];
  e.latch[3] = e.plane[3][off];
  if (!(e.gc[kMode] & 0x08)) return e.latch[e.gc[kReadMapSelect] & 3];
  // Read mode 1: a bit is set where every plane that counts matches the compare colour.
  uint8_t cc = e.gc[kColourCompare], care = e.gc[kColourDontCare];
  // Collects the mismatches of the planes that count, then inverts them. With compare colour 05h
  // and all planes counting, a pixel with bits set in planes 0 and 2 alone gives a 1. With no
  // plane counting the result is FFh.
  uint8_t diff = 0;
  for (int p = 0; p < 4; ++p)
    if ((care >> p) & 1) diff |= uint8_t(e.latch[p] ^ Expand(cc, p));
  return uint8_t(~diff);
}

namespace {

// What a processor write of v does to each plane (non-chain-4), for the registers and latches
// as they stand: out[p] for the planes of the map mask. The result never depends on what the
// plane held before, only on v, the registers and the latches.
inline void PlaneWrite(uint8_t v, uint8_t out[4]) {
  auto& e = state;
  const uint8_t mask = e.gc[kBitMask];
  const int fn = (e.gc[kDataRotate] >> 3) & 3;
  switch (e.gc[kMode] & 3) {
    case 0: {
      const uint8_t r = Rotate(v, e.gc[kDataRotate] & 7);
      const uint8_t esr = e.gc[kEnableSetReset], sr = e.gc[kSetReset];
      for (int p = 0; p < 4; ++p) {
        // Set/reset is chosen plane by plane: an enabled plane gets its solid colour bit, the
        // others the rotated processor byte.
        uint8_t d = (esr >> p) & 1 ? Expand(sr, p) : r;
        d = Alu(d, e.latch[p], fn);
        // Bits outside the mask come from the latch. With mask F0h, d FFh and latch 3Ch the plane
        // gets FCh.
        out[p] = uint8_t((d & mask) | (e.latch[p] & ~mask));
      }
      break;
    }
    case 1:
      // Copies the latches and ignores v, the bit mask and the function, so one read and one write
      // move four planes' worth of pixels.
      for (int p = 0; p < 4; ++p) out[p] = e.latch[p];
      break;
    case 2:
      for (int p = 0; p < 4; ++p) {
        // Here v is a colour, not a pattern: its bits 0-3 each fill one plane, and the bit mask
        // alone picks the pixels.
        const uint8_t d = Alu(Expand(v, p), e.latch[p], fn);
        out[p] = uint8_t((d & mask) | (e.latch[p] & ~mask));
      }
      break;
    default: {
      // The rotated byte narrows the bit mask and the colour comes from set/reset, whether or not
      // it is enabled. For v F0h, no rotation and mask 3Ch, just the bits of 30h change.
      const uint8_t m = Rotate(v, e.gc[kDataRotate] & 7) & mask;
      const uint8_t sr = e.gc[kSetReset];
      for (int p = 0; p < 4; ++p) {
        const uint8_t d = Alu(Expand(sr, p), e.latch[p], fn);
        out[p] = uint8_t((d & m) | (e.latch[p] & ~m));
      }
      break;
    }
  }
}

// A write of v is the byte itself in every plane of the map mask: write mode 0 with no
// set/reset on those planes, no rotation, function copy and every bit let through.
bool PlainWrites() {
  auto& e = state;
  const uint8_t map = e.seq[2] & 0x0F;
  // Comparing the whole rotate register with 0 covers both the count and the function. Set/reset
  // on a plane outside the map mask doesn't matter, since that plane isn't written.
  return (e.gc[kMode] & 3) == 0 && (e.gc[kEnableSetReset] & map) == 0 && e.gc[kDataRotate] == 0 &&
         e.gc[kBitMask] == 0xFF;
}

// Kept in step with SetPlanarWindow by OpenWindow and CloseWindow. PaintMaskedRect needs it,
// because its shortcut may stand in for memory accesses only while those would reach these planes.
bool window_open = false;

}  // namespace

// Chain-4 writes skip the latches and the data path, but the map mask still applies. Neither path
// changes the latches.
void WriteWindow(uint16_t off, uint8_t v) {
  auto& e = state;
  const uint8_t map = e.seq[2] & 0x0F;
  if (e.seq[4] & 0x08) {
    const int p = off & 3;
    if ((map >> p) & 1) e.plane[p][off] = v;
    return;
  }
  uint8_t out[4];
  PlaneWrite(v, out);
  for (int p = 0; p < 4; ++p)
    if ((map >> p) & 1) e.plane[p][off] = out[p];
}

void FillWindow(uint16_t off, uint8_t v, uint32_t count) {
  auto& e = state;
  const uint8_t map = e.seq[2] & 0x0F;
  while (count > 0) {
    // Cuts the run at the end of the window. From FFF0h, a count of 20h becomes 10h bytes there
    // and 10h more from offset 0.
    const uint32_t n = std::min<uint32_t>(count, 0x10000u - off);
    if (e.seq[4] & 0x08) {
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t o = off + i;
        if ((map >> (o & 3)) & 1) e.plane[o & 3][o] = v;
      }
    } else {
      uint8_t out[4];
      // Worked out once for the whole piece: writes leave the latches alone, so every byte of a
      // fill gets the same four plane values.
      PlaneWrite(v, out);
      for (int p = 0; p < 4; ++p)
        if ((map >> p) & 1) std::memset(e.plane[p] + off, out[p], n);
    }
    count -= n;
    off = uint16_t(off + n);
  }
}

void WriteWindowRun(uint16_t off, const uint8_t* src, uint32_t count) {
  auto& e = state;
  const uint8_t map = e.seq[2] & 0x0F;
  const bool chain4 = e.seq[4] & 0x08;
  // Tested once, as nothing in the loop changes the registers. Each enabled plane then takes the
  // source bytes unchanged; memcpy requires that src doesn't overlap the planes.
  const bool plain = !chain4 && PlainWrites();
  while (count > 0) {
    const uint32_t n = std::min<uint32_t>(count, 0x10000u - off);
    if (plain) {
      for (int p = 0; p < 4; ++p)
        if ((map >> p) & 1) std::memcpy(e.plane[p] + off, src, n);
    } else if (chain4) {
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t o = off + i;
        if ((map >> (o & 3)) & 1) e.plane[o & 3][o] = src[i];
      }
    } else {
      uint8_t out[4];
      for (uint32_t i = 0; i < n; ++i) {
        PlaneWrite(src[i], out);
        for (int p = 0; p < 4; ++p)
          if ((map >> p) & 1) e.plane[p][off + i] = out[p];
      }
    }
    src += n;
    count -= n;
    off = uint16_t(off + n);
  }
}

void ReadWindowRun(uint16_t off, uint8_t* dst, uint32_t count) {
  auto& e = state;
  // No access means no latch load. Without this return, last would come out as off - 1 and the
  // latches would take that byte.
  if (count == 0) return;
  if (e.seq[4] & 0x08) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint16_t o = uint16_t(off + i);
      dst[i] = e.plane[o & 3][o];
    }
    return;
  }
  // Taken before the loop below moves off and count. After single reads the latches would hold the
  // last byte read, so the end of this function reloads them from here.
  const uint16_t last = uint16_t(off + count - 1);
  if (!(e.gc[kMode] & 0x08)) {
    const uint8_t* plane = e.plane[e.gc[kReadMapSelect] & 3];
    while (count > 0) {
      const uint32_t n = std::min<uint32_t>(count, 0x10000u - off);
      std::memcpy(dst, plane + off, n);
      dst += n;
      count -= n;
      off = uint16_t(off + n);
    }
  } else {
    const uint8_t cc = e.gc[kColourCompare], care = e.gc[kColourDontCare];
    for (uint32_t i = 0; i < count; ++i) {
      const uint16_t o = uint16_t(off + i);
      uint8_t diff = 0;
      for (int p = 0; p < 4; ++p)
        if ((care >> p) & 1) diff |= uint8_t(e.plane[p][o] ^ Expand(cc, p));
      dst[i] = uint8_t(~diff);
    }
  }
  for (int p = 0; p < 4; ++p) e.latch[p] = e.plane[p][last];
}

void SelectGcRegister(uint8_t index) {
  // The ports answer on EGA, VGA and MCGA (Reset registers them there); the index register
  // exists only where there is a graphics controller.
  if (HasAttributeController()) state.gc_index = index;
}

// The shortcut holds only if the port and memory sequence would do what it assumes: the data port
// must reach the bit mask, and the writes must be write mode 2 with plain copy. Any other state
// takes the slow sequence, which is right by construction.
void PaintMaskedRect(uint16_t off, int width, int height, int pitch, const uint8_t* masks,
                     uint8_t fg, uint8_t bg) {
  auto& e = state;
  if (width <= 0 || height <= 0) return;
  const bool fast = window_open && HasAttributeController() && e.gc_index == kBitMask &&
                    !(e.seq[4] & 0x08) && (e.gc[kMode] & 3) == 2 &&
                    ((e.gc[kDataRotate] >> 3) & 3) == 0;
  if (!fast) {
    // The processor's own sequence, one access at a time.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint16_t o = uint16_t(off + y * pitch + x);
        const uint8_t m = masks[y * width + x];
        PortOut(0x3CF, m);
        (void)Read8(0xA000, o);
        Write8(0xA000, o, fg);
        PortOut(0x3CF, uint8_t(~m));
        (void)Read8(0xA000, o);
        Write8(0xA000, o, bg);
      }
    return;
  }
  // Write mode 2, function copy: the first write gives the mask bits the foreground and keeps
  // the rest (latched from the plane); the second gives the other bits the background and
  // keeps the mask bits just written. So each plane ends as fg where the mask is set and bg
  // elsewhere, and the latches hold what the first write left at the last byte.
  const uint8_t map = e.seq[2] & 0x0F;
  const int last = (height - 1) * width + (width - 1);
  const uint16_t last_off = uint16_t(off + (height - 1) * pitch + (width - 1));
  const uint8_t last_mask = masks[last];
  // True if no byte of the rectangle is visited twice: rows don't overlap and the whole height
  // fits in 64 KB. Otherwise a later byte can see what an earlier one wrote.
  const bool distinct = width <= pitch && uint32_t(height) * uint32_t(pitch) <= 0x10000u;
  uint8_t first_write[4];
  // Has to run before painting, because it needs the old contents of the last byte, which the
  // final latch values are made from.
  for (int p = 0; p < 4; ++p) {
    const uint8_t f = Expand(fg, p);
    first_write[p] = uint8_t((f & last_mask) | (e.plane[p][last_off] & ~last_mask));
  }
  if (!distinct) {
    // The rectangle wraps onto itself: byte after byte, as the processor goes.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint16_t o = uint16_t(off + y * pitch + x);
        const uint8_t m = masks[y * width + x];
        for (int p = 0; p < 4; ++p) {
          // An earlier pass may have repainted the last byte's address, so its value is taken
          // again from the plane as it stands now.
          if (y * width + x == last)
            first_write[p] = uint8_t((Expand(fg, p) & m) | (e.plane[p][o] & ~m));
          if ((map >> p) & 1) e.plane[p][o] = uint8_t((Expand(fg, p) & m) | (Expand(bg, p) & ~m));
        }
      }
  } else if (width == 2 && map == 0x0F &&
             uint32_t(off) + uint32_t(height - 1) * uint32_t(pitch) + 2 <= 0x10000u) {
    // A wide glyph row is one 16-bit store per plane; the four planes' values are worked out
    // at once, a 16-bit lane each of one 64-bit word.
    uint64_t keep = 0, flip = 0;
    // keep is FFh where the colours differ in this plane and flip is the background bit, so (mask
    // & keep) ^ flip gives the mask, its complement, 00h or FFh. Multiplying by 0101h repeats that
    // for both bytes of the row.
    for (int p = 0; p < 4; ++p) {
      const uint8_t f = Expand(fg, p), b = Expand(bg, p);
      keep |= uint64_t(uint16_t((f ^ b) * 0x0101)) << (16 * p);
      flip |= uint64_t(uint16_t(b * 0x0101)) << (16 * p);
    }
    // The four planes lie one after the other: plane p at base + p * 64 KB.
    uint8_t* base = reinterpret_cast<uint8_t*>(&e.plane) + off;
    for (int y = 0; y < height; ++y) {
      uint16_t m;
      std::memcpy(&m, masks + 2 * y, 2);
      // The multiplication copies the two mask bytes into each lane with no carry between lanes.
      // They are loaded and stored by memcpy in the same byte order, so the result doesn't depend
      // on the host's.
      const uint64_t v = ((uint64_t(m) * 0x0001000100010001ull) & keep) ^ flip;
      uint8_t* dst = base + size_t(y) * size_t(pitch);
      const uint16_t v0 = uint16_t(v), v1 = uint16_t(v >> 16), v2 = uint16_t(v >> 32),
                     v3 = uint16_t(v >> 48);
      std::memcpy(dst, &v0, 2);
      std::memcpy(dst + 0x10000, &v1, 2);
      std::memcpy(dst + 0x20000, &v2, 2);
      std::memcpy(dst + 0x30000, &v3, 2);
    }
  } else if (map == 0x0F &&
             uint32_t(off) + uint32_t(height - 1) * uint32_t(pitch) + uint32_t(width) <= 0x10000u) {
    // Narrow and double-width rows: each mask byte to all four planes at once, the planes'
    // values a byte lane each of one 32-bit word.
    uint32_t keep = 0, flip = 0;
    for (int p = 0; p < 4; ++p) {
      const uint8_t f = Expand(fg, p), b = Expand(bg, p);
      keep |= uint32_t(uint8_t(f ^ b)) << (8 * p);
      flip |= uint32_t(b) << (8 * p);
    }
    uint8_t* base = reinterpret_cast<uint8_t*>(&e.plane) + off;  // plane p at + p * 64 KB
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = masks + y * width;
      uint8_t* dst = base + size_t(y) * size_t(pitch);
      for (int x = 0; x < width; ++x) {
        // For fg 4 and bg 1, keep is 00FF00FFh and flip 000000FFh. Mask 3Ch then gives 003C00C3h:
        // plane 0 gets C3h, plane 2 gets 3Ch, planes 1 and 3 get 0.
        const uint32_t v = ((uint32_t(row[x]) * 0x01010101u) & keep) ^ flip;
        dst[x] = uint8_t(v);
        dst[x + 0x10000] = uint8_t(v >> 8);
        dst[x + 0x20000] = uint8_t(v >> 16);
        dst[x + 0x30000] = uint8_t(v >> 24);
      }
    }
  } else {
    // Handles what the joined stores can't: a map mask that leaves planes out, or a rectangle that
    // runs past the end of the window.
    for (int p = 0; p < 4; ++p) {
      if (!((map >> p) & 1)) continue;
      const uint8_t f = Expand(fg, p), b = Expand(bg, p);
      uint8_t* plane = e.plane[p];
      // Per plane the byte is the mask, its complement, or all zeros or ones.
      const uint8_t keep = uint8_t(f ^ b), flip = b;
      for (int y = 0; y < height; ++y) {
        const uint8_t* row = masks + y * width;
        const uint16_t base = uint16_t(off + y * pitch);
        // The wrap is tested per row, so only a row that crosses the end of the plane pays for
        // wrapping each offset.
        if (uint32_t(base) + uint32_t(width) <= 0x10000u) {
          uint8_t* dst = plane + base;
          if (width == 2) {
            dst[0] = uint8_t((row[0] & keep) ^ flip);
            dst[1] = uint8_t((row[1] & keep) ^ flip);
          } else {
            for (int x = 0; x < width; ++x) dst[x] = uint8_t((row[x] & keep) ^ flip);
          }
        } else {
          for (int x = 0; x < width; ++x)
            plane[uint16_t(base + x)] = uint8_t((row[x] & keep) ^ flip);
        }
      }
    }
  }
  // These are the values the second read of the last byte would load: the first write's result in
  // enabled planes, the untouched byte in the others.
  for (int p = 0; p < 4; ++p) e.latch[p] = (map >> p) & 1 ? first_write[p] : e.plane[p][last_off];
  // The last data port write of the sequence was NOT mask, so a final mask of F0h leaves 0Fh here.
  e.gc[kBitMask] = uint8_t(~last_mask);
  NoteVideoWrite();
}

// Sets registers only: the planes, latches, palette and DAC stay as they are, and the window needs
// a separate OpenWindow. Without chain-4 the values satisfy PlainWrites, so block copies take the
// quick path.
void SetGraphicsRegisters(bool chain4) {
  auto& e = state;
  e.seq[0] = 0x03;
  e.seq[1] = 0x01;
  e.seq[2] = 0x0F;
  e.seq[3] = 0x00;
  e.seq[4] = chain4 ? 0x0E : 0x06;
  std::memset(e.gc, 0, sizeof e.gc);
  e.gc[kMode] = chain4 ? 0x40 : 0x00;
  e.gc[kMisc] = 0x05;  // graphics, A000h for 64 KB
  e.gc[kColourDontCare] = 0x0F;
  e.gc[kBitMask] = 0xFF;
  e.attr_mode = chain4 ? 0x41 : 0x01;
  e.attr_plane_enable = 0x0F;
  e.attr_pan = 0;
  e.attr_colour_select = 0;
  e.start_address = 0;
  e.attr_data_next = false;
}

// Unlike its graphics counterpart this also closes the window, so A000h accesses no longer go to
// the planes.
void SetTextRegisters() {
  auto& e = state;
  e.seq[0] = 0x03;
  e.seq[1] = 0x00;
  e.seq[2] = 0x03;
  e.seq[3] = 0x00;
  e.seq[4] = 0x02;
  std::memset(e.gc, 0, sizeof e.gc);
  e.gc[kMode] = 0x10;  // odd/even
  e.gc[kMisc] = 0x0E;  // B800h for 32 KB, chained
  e.gc[kColourDontCare] = 0x00;
  e.gc[kBitMask] = 0xFF;
  e.attr_mode = 0x0C;
  e.attr_plane_enable = 0x0F;
  e.attr_pan = 0x08;
  e.attr_colour_select = 0;
  e.start_address = 0;
  e.attr_data_next = false;
  CloseWindow();
}

// Hands over the single and bulk forms together; they must agree, since the memory layer may use
// either for the same access.
void OpenWindow() {
  PlanarWindow w;
  w.read = &ReadWindow;
  w.write = &WriteWindow;
  w.fill = &FillWindow;
  w.write_run = &WriteWindowRun;
  w.read_run = &ReadWindowRun;
  SetPlanarWindow(w);
  window_open = true;
}
// An empty set of handlers takes the planes off the bus. Their contents stay in the state.
void CloseWindow() {
  SetPlanarWindow(PlanarWindow{});
  window_open = false;
}

void ClearPlanes() {
  std::memset(state.plane, 0, sizeof state.plane);
}

// Bit 7 is the leftmost pixel. For x 10, y 2 and pitch 80 the byte is 161 and the shift 5; bit p
// of the result comes from plane p. The latches aren't loaded.
uint8_t GetPixel(int x, int y, int pitch, uint16_t base) {
  uint16_t off = uint16_t(base + y * pitch + (x >> 3));
  int shift = 7 - (x & 7);
  uint8_t c = 0;
  for (int p = 0; p < 4; ++p) c |= uint8_t(((state.plane[p][off] >> shift) & 1) << p);
  return c;
}

// Visits all four planes whatever the map mask says. Without XOR, planes whose colour bit is 0 are
// cleared, so the old colour is fully replaced; with XOR they are left alone.
void PutPixel(int x, int y, int pitch, uint16_t base, uint8_t colour, bool xor_mode) {
  uint16_t off = uint16_t(base + y * pitch + (x >> 3));
  uint8_t bit = uint8_t(0x80 >> (x & 7));
  for (int p = 0; p < 4; ++p) {
    uint8_t& b = state.plane[p][off];
    bool on = (colour >> p) & 1;
    if (xor_mode) {
      if (on) b ^= bit;
    } else {
      b = on ? uint8_t(b | bit) : uint8_t(b & ~bit);
    }
  }
  NoteVideoWrite();
}

// Pixel (5, 1) is offset 325, which lies in plane 1.
uint8_t GetPixel256(int x, int y) {
  uint16_t off = uint16_t(y * 320 + x);
  return state.plane[off & 3][off];
}

void PutPixel256(int x, int y, uint8_t colour, bool xor_mode) {
  uint16_t off = uint16_t(y * 320 + x);
  uint8_t& b = state.plane[off & 3][off];
  b = xor_mode ? uint8_t(b ^ colour) : colour;
  NoteVideoWrite();
}

void ResetAttrFlipFlop() {
  state.attr_data_next = false;
}

// The strong bit adds AAh and the weak one 55h, so both give FFh. Colour 14h has strong red and
// weak green: 00AA5500h, brown.
uint32_t EgaColour(uint8_t v) {
  auto comp = [v](int hi, int lo) { return ((v >> hi) & 1) * 0xAA + ((v >> lo) & 1) * 0x55; };
  return uint32_t(comp(2, 5) << 16 | comp(1, 4) << 8 | comp(0, 3));
}

// Scales 0-63 to 0-255, with 31 added to round to nearest. 21, 42 and 63 become 85, 170 and 255,
// the same levels EgaColour uses.
uint32_t DacColour(const uint8_t rgb[3]) {
  auto c = [](uint8_t x) { return uint32_t(((x & 0x3F) * 255 + 31) / 63); };
  return c(rgb[0]) << 16 | c(rgb[1]) << 8 | c(rgb[2]);
}

void LoadDefaultDac(bool mode13) {
  auto& dac = Video().dac;
  auto set = [&dac](int i, int r, int g, int b) {
    dac[i][0] = uint8_t(r);
    dac[i][1] = uint8_t(g);
    dac[i][2] = uint8_t(b);
  };
  // Clears the whole table first; entries the chosen set doesn't reach, 64-255 without mode13 and
  // 248-255 with it, stay black.
  std::memset(dac, 0, sizeof dac);
  if (!mode13) {
    // The 64 colours of an EGA: two bits per component.
    for (int i = 0; i < 64; ++i) {
      auto comp = [i](int hi, int lo) { return ((i >> hi) & 1) * 42 + ((i >> lo) & 1) * 21; };
      set(i, comp(2, 5), comp(1, 4), comp(0, 3));
    }
    return;
  }
  static const uint8_t kCga[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                   0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  // The first 16 entries are the usual text colours, looked up as 6-bit EGA codes: entry 6 uses
  // 14h and becomes (42, 21, 0).
  for (int i = 0; i < 16; ++i) {
    auto comp = [v = kCga[i]](int hi, int lo) {
      return ((v >> hi) & 1) * 42 + ((v >> lo) & 1) * 21;
    };
    set(i, comp(2, 5), comp(1, 4), comp(0, 3));
  }
  static const uint8_t kGrey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) set(16 + i, kGrey[i], kGrey[i], kGrey[i]);
  // Nine rings of 24 hues: three brightnesses, each at three saturations.
  static const uint8_t kRamps[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  int n = 32;
  for (const auto& r : kRamps) {
    for (int i = 0; i < 24; ++i, ++n) {
      // Each ring starts at blue and passes magenta, red, yellow, green and cyan. In a segment one
      // component moves along the ramp while the other two rest at its ends. In the first ring, i
      // = 6 is segment 1, step 2: (63, 0, 31).
      int seg = i / 4, k = i % 4;
      switch (seg) {
        case 0:
          set(n, r[k], r[0], r[4]);
          break;
        case 1:
          set(n, r[4], r[0], r[4 - k]);
          break;
        case 2:
          set(n, r[4], r[k], r[0]);
          break;
        case 3:
          set(n, r[4 - k], r[4], r[0]);
          break;
        case 4:
          set(n, r[0], r[4], r[k]);
          break;
        default:
          set(n, r[0], r[4 - k], r[4]);
          break;
      }
    }
  }
}

// Reads the adapter, so that has to be chosen beforehand. The clearing must come before the
// register values, which it would otherwise wipe out.
void Reset() {
  std::memset(&state, 0, sizeof state);
  state.misc_output = 0x67;
  state.dac_mask = 0xFF;
  SetTextRegisters();
  Adapter a = Video().adapter;
  if (a == Adapter::Ega || a == Adapter::Vga || a == Adapter::Mcga)
    RegisterPorts(0x3C0, 0x3CF, &PortRead, &PortWrite);
}

}  // namespace platform::ega

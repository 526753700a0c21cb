// The bulk paths of video memory (fills, copies, glyph rows, the write-mode-2 cell sequence)
// against the same accesses made one byte at a time, on random register states and runs: the
// planes, the latches, the registers and plain memory must end byte for byte the same.
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/video/ega.h"
#include "tests/platform/video/machine_fixture.h"

namespace {

using namespace kolvane_test;
using platform::ega::Ega;
using platform::ega::EgaState;

// Everything the two paths may change: the EGA/VGA state and plain memory from A000h to the
// end of the video area (plus a little before, for runs that start below the window).
struct Snapshot {
  // Held on the heap because the four planes alone take 256 KB, and Compare keeps three snapshots
  // at once.
  std::unique_ptr<EgaState> ega = std::make_unique<EgaState>();
  std::vector<uint8_t> flat;

  // The start matches the lowest segment RandomPlace can pick, 9F00h.
  static constexpr uint32_t kFlatStart = 0x9F000, kFlatEnd = 0xD0000;

  void Take() {
    *ega = Ega();
    const uint8_t* m = platform::FlatPtr(0);
    flat.assign(m + kFlatStart, m + kFlatEnd);
  }
  // Only these two areas are rolled back. Other machine state carries over from the byte-by-byte
  // run into the bulk run.
  void Put() const {
    Ega() = *ega;
    std::memcpy(platform::FlatPtr(kFlatStart), flat.data(), flat.size());
  }
};

// A failed ASSERT leaves only this function, so the caller has to check HasFatalFailure before it
// goes on.
void ExpectSame(const Snapshot& a, const Snapshot& b, const std::string& what) {
  for (int p = 0; p < 4; ++p)
    ASSERT_EQ(std::memcmp(a.ega->plane[p], b.ega->plane[p], 0x10000), 0)
        << what << ": plane " << p << " differs";
  ASSERT_EQ(std::memcmp(a.ega->latch, b.ega->latch, 4), 0) << what << ": latches differ";
  ASSERT_EQ(std::memcmp(a.ega->gc, b.ega->gc, sizeof a.ega->gc), 0) << what << ": registers";
  ASSERT_EQ(std::memcmp(a.ega->seq, b.ega->seq, sizeof a.ega->seq), 0) << what << ": sequencer";
  ASSERT_EQ(a.ega->gc_index, b.ega->gc_index) << what;
  ASSERT_TRUE(a.flat == b.flat) << what << ": plain memory differs";
}

class BulkPathsTest : public MachineTest, public ::testing::WithParamInterface<platform::Adapter> {
 protected:
  // The adapter is powered on first, because the mode is then set through its BIOS. MCGA takes the
  // CGA branch, so it is tested on memory at B800h and not on the planar window.
  void SetUp() override {
    PowerOnWith(GetParam());
    if (GetParam() == platform::Adapter::Ega || GetParam() == platform::Adapter::Vga)
      Int10(0x0010);  // 640x350x16: the planar window is open
    else
      Int10(0x0004);  // 320x200x4 (CGA memory at B800h)
  }

  // Random register state of the graphics controller and sequencer, random latches, and
  // random bytes in the planes and in plain video memory.
  void Randomise(std::mt19937& rng) {
    auto& e = Ega();
    auto byte = [&] { return uint8_t(rng()); };
    for (auto& plane : e.plane)
      for (int i = 0; i < 0x10000; i += 4) {
        // One draw fills four bytes, which makes 16384 draws for a plane instead of 65536.
        const uint32_t v = rng();
        std::memcpy(plane + i, &v, 4);
      }
    for (auto& l : e.latch) l = byte();
    for (uint8_t& r : e.gc) r = byte();
    // 0Bh keeps bits 0-1, the write mode, and bit 3, the read mode.
    e.gc[platform::ega::kMode] &= 0x0B;  // write mode, read mode (odd/even left off)
    e.seq[2] = byte() & 0x0F;
    e.seq[4] = (rng() % 4 == 0) ? 0x0E : 0x06;  // chain-4 now and then
    // The index mostly stays on the bit mask, which the masked cell test writes through port 3CFh.
    // In the other cases that port reaches whatever register is selected, and the bulk path has to
    // do the same.
    e.gc_index = (rng() % 3 == 0) ? byte() % 10 : platform::ega::kBitMask;
    uint8_t* flat = platform::FlatPtr(0xB0000);
    for (int i = 0; i < 0x10000; ++i) flat[i] = byte();
    // Now and then the controller as a page drawer leaves it (the fast paths).
    if (rng() % 3 == 0) {
      // 0Ah is write mode 2 with read mode 1. The map mask in seq[2] stays random, so the fast
      // path still has to leave disabled planes alone.
      e.gc[platform::ega::kMode] = 0x0A;
      e.gc[platform::ega::kDataRotate] = 0;
      e.gc[platform::ega::kColourDontCare] = 0;
      e.seq[4] = 0x06;
      e.gc_index = platform::ega::kBitMask;
    } else if (rng() % 2 == 0) {
      // Write mode 0 with no set/reset, no rotation and a full bit mask stores the byte unchanged
      // in each enabled plane. This branch and the one above take about a third of the cases each;
      // the rest stay fully random.
      e.gc[platform::ega::kMode] = 0;
      e.gc[platform::ega::kEnableSetReset] = 0;
      e.gc[platform::ega::kDataRotate] = 0;
      e.gc[platform::ega::kBitMask] = 0xFF;
      e.seq[4] = 0x06;
    }
  }

  // Runs `bytewise` and `bulk` from the same random state and compares what they leave.
  template <typename A, typename B>
  void Compare(int cases, uint32_t seed, A bytewise, B bulk, const char* what) {
    // The fixed seed makes a failing case number repeatable.
    std::mt19937 rng(seed);
    Snapshot start, after_bytes, after_bulk;
    for (int c = 0; c < cases; ++c) {
      Randomise(rng);
      // Both generators start from this one draw, so the two callables see the same numbers. That
      // holds only while they draw the same things in the same order; a draw added to one must be
      // added to the other.
      const uint32_t draw = rng();
      // The byte-by-byte run works on the live state just saved, so only the bulk run needs Put
      // first.
      start.Take();
      std::mt19937 r1(draw), r2(draw);
      bytewise(r1);
      after_bytes.Take();
      start.Put();
      bulk(r2);
      after_bulk.Take();
      ExpectSame(after_bytes, after_bulk, std::string(what) + " case " + std::to_string(c));
      // Stops at the first differing case. This also catches an ASSERT inside a callable, which
      // ends just that callable.
      if (HasFatalFailure()) return;
    }
  }
};

// A segment and offset somewhere around the video memory, so that runs start below the
// window, inside it, cross its ends, or lie in CGA and Hercules memory.
void RandomPlace(std::mt19937& rng, uint16_t& seg, uint16_t& off) {
  static const uint16_t kSegs[] = {0x9F00, 0xA000, 0xA800, 0xAFF0, 0xB000, 0xB800, 0xBC00};
  seg = kSegs[rng() % (sizeof kSegs / sizeof kSegs[0])];
  // One offset in three lies within 64 bytes of the segment's end, so that even short runs cross
  // it. A remainder of 0 gives 10000h, which the cast turns into offset 0.
  off = uint16_t(rng() % 3 == 0 ? 0x10000 - rng() % 64 : rng());
}

// The four classes are tiny runs including the empty one, short runs, runs of up to 4999 bytes,
// and FFF9h to 10000h bytes. The full 64 KB needs more than 16 bits and sets the size of the
// tests' buffers.
uint32_t RandomCount(std::mt19937& rng) {
  switch (rng() % 4) {
    case 0:
      return rng() % 4;
    case 1:
      return rng() % 100;
    case 2:
      return rng() % 5000;
    default:
      return 0x10000 - rng() % 8;
  }
}

TEST_P(BulkPathsTest, FillIsTheSameAsByteWrites) {
  Compare(
      60, 1,
      [](std::mt19937& r) {
        uint16_t seg, off;
        RandomPlace(r, seg, off);
        const uint8_t v = uint8_t(r());
        const uint32_t n = RandomCount(r);
        // The run is followed by linear address, not by offset, so it does not wrap at the
        // segment's end. From A000h:FFFFh the next byte is B0000h, reached as B000h:0000h.
        const uint32_t lin = platform::Linear(seg, off);
        for (uint32_t i = 0; i < n; ++i) {
          const uint32_t a = lin + i;
          platform::Write8(uint16_t(a >> 4), uint16_t(a & 15), v);
        }
      },
      [](std::mt19937& r) {
        uint16_t seg, off;
        RandomPlace(r, seg, off);
        const uint8_t v = uint8_t(r());
        // The count may be drawn inside the call because it is the only draw there. Two draws in
        // one argument list would have no fixed order.
        platform::Fill(seg, off, v, RandomCount(r));
      },
      "fill");
}

TEST_P(BulkPathsTest, CopiesAreTheSameAsByteAccesses) {
  std::vector<uint8_t> data(0x10000), out_a(0x10000), out_b(0x10000);
  Compare(
      60, 2,
      [&](std::mt19937& r) {
        uint16_t seg, off;
        RandomPlace(r, seg, off);
        const uint32_t n = RandomCount(r);
        // These draws come before the choice of direction, so both callables must make them even
        // when the run turns out to be a read.
        for (uint32_t i = 0; i < n; ++i) data[i] = uint8_t(r());
        const uint32_t lin = platform::Linear(seg, off);
        const bool in = r() % 2;
        for (uint32_t i = 0; i < n; ++i) {
          const uint32_t a = lin + i;
          if (in)
            platform::Write8(uint16_t(a >> 4), uint16_t(a & 15), data[i]);
          else
            out_a[i] = platform::Read8(uint16_t(a >> 4), uint16_t(a & 15));
        }
      },
      [&](std::mt19937& r) {
        uint16_t seg, off;
        RandomPlace(r, seg, off);
        const uint32_t n = RandomCount(r);
        for (uint32_t i = 0; i < n; ++i) data[i] = uint8_t(r());
        const bool in = r() % 2;
        if (in) {
          platform::CopyIn(seg, off, data.data(), n);
        } else {
          platform::CopyOut(seg, off, out_b.data(), n);
          // The snapshots do not hold the bytes handed back to the caller, so they are compared
          // here. The byte-by-byte run went first and has left its result in out_a.
          ASSERT_EQ(std::memcmp(out_a.data(), out_b.data(), n), 0) << "bytes read differ";
        }
      },
      "copy");
}

TEST_P(BulkPathsTest, GlyphRowsAreTheSameAsByteWrites) {
  Compare(
      200, 3,
      [](std::mt19937& r) {
        uint16_t seg, off;
        RandomPlace(r, seg, off);
        // At most 29 rows of 4 bytes, which the arrays of the bulk version must hold.
        const int rows = int(r() % 30), width = 1 + int(r() % 4);
        for (int y = 0; y < rows; ++y) {
          // Each row has its own random offset, and just the segment of the random place is used.
          // Rows may overlap, so the order in which they are written shows in the result.
          const uint16_t o = uint16_t(r());
          for (int x = 0; x < width; ++x) {
            const uint32_t a = platform::Linear(seg, o) + uint32_t(x);
            platform::Write8(uint16_t(a >> 4), uint16_t(a & 15), uint8_t(y * 7 + x));
          }
        }
      },
      [](std::mt19937& r) {
        uint16_t seg, off;
        RandomPlace(r, seg, off);
        const int rows = int(r() % 30), width = 1 + int(r() % 4);
        uint16_t offsets[30];
        uint8_t data[30 * 4];
        for (int y = 0; y < rows; ++y) {
          offsets[y] = uint16_t(r());
          // The value depends on row and column, so swapped or shifted bytes show up. The largest,
          // 29 * 7 + 3 = 206, fits a byte.
          for (int x = 0; x < width; ++x) data[y * width + x] = uint8_t(y * 7 + x);
        }
        platform::WriteRows(seg, offsets, rows, data, width);
      },
      "glyph rows");
}

TEST_P(BulkPathsTest, MaskedCellWritesAreTheSameAsThePortSequence) {
  // Shared by both callables, so their draws cannot get out of step.
  auto params = [](std::mt19937& r, uint16_t& off, int& w, int& h, int& pitch,
                   std::vector<uint8_t>& masks, uint8_t& fg, uint8_t& bg) {
    off = uint16_t(r() % 4 == 0 ? 0x10000 - r() % 200 : r());
    w = 1 + int(r() % 4);
    h = int(r() % 29);
    // With a pitch of 0 to 5 and a width of up to 4, later rows can land on earlier ones, and
    // cells must then be painted strictly in order.
    pitch = r() % 8 == 0 ? int(r() % 6) : 80;  // now and then a rectangle that overlaps itself
    masks.resize(size_t(w * h));
    for (auto& m : masks) m = uint8_t(r());
    fg = uint8_t(r() % 16);
    bg = uint8_t(r() % 16);
  };
  std::vector<uint8_t> masks;
  Compare(
      400, 4,
      [&](std::mt19937& r) {
        uint16_t off;
        int w, h, pitch;
        uint8_t fg, bg;
        params(r, off, w, h, pitch, masks, fg, bg);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            // Here the offset does wrap inside the window: FFF0h plus one row of 80 gives 0040h.
            const uint16_t o = uint16_t(off + y * pitch + x);
            const uint8_t m = masks[size_t(y * w + x)];
            // With write mode 2 and the bit mask selected, the first write colours the pixels
            // whose mask bit is 1 and the second the others. Each read loads the latches, which
            // supply the pixels a write leaves out. Without the second read the latches would
            // still hold the old pixels, and the background write would put them back over the
            // foreground.
            platform::PortOut(0x3CF, m);
            (void)platform::Read8(0xA000, o);
            platform::Write8(0xA000, o, fg);
            platform::PortOut(0x3CF, uint8_t(~m));
            (void)platform::Read8(0xA000, o);
            platform::Write8(0xA000, o, bg);
          }
      },
      [&](std::mt19937& r) {
        uint16_t off;
        int w, h, pitch;
        uint8_t fg, bg;
        params(r, off, w, h, pitch, masks, fg, bg);
        platform::ega::PaintMaskedRect(off, w, h, pitch, masks.data(), fg, bg);
      },
      "masked cell writes");
}

// Numbers up to 11 go past the controller's last register, 8, so both ways must also store such an
// index alike.
TEST_P(BulkPathsTest, SelectingAControllerRegisterIsTheSameAsThePortWrite) {
  Compare(
      20, 6, [](std::mt19937& r) { platform::PortOut(0x3CE, uint8_t(r() % 12)); },
      [](std::mt19937& r) { platform::ega::SelectGcRegister(uint8_t(r() % 12)); }, "index port");
}

TEST_P(BulkPathsTest, MovesAreTheSameAsReadingThenWriting) {
  std::vector<uint8_t> tmp(0x10000);
  Compare(
      60, 5,
      [&](std::mt19937& r) {
        uint16_t s_seg, s_off, d_seg, d_off;
        RandomPlace(r, s_seg, s_off);
        RandomPlace(r, d_seg, d_off);
        const uint32_t n = RandomCount(r);
        // Source and destination are drawn in separate statements, source first, to keep the order
        // of draws fixed.
        const uint32_t src = platform::Linear(s_seg, s_off), dst = platform::Linear(d_seg, d_off);
        // What a move does: every byte read, then every byte written (overlap allowed).
        for (uint32_t i = 0; i < n; ++i)
          tmp[i] = platform::Read8(uint16_t((src + i) >> 4), uint16_t((src + i) & 15));
        // Because all the reads come first, the latches hold the last source byte's planes during
        // every write. In write mode 1 those latches are what gets stored, so mixing reads and
        // writes would give another result.
        for (uint32_t i = 0; i < n; ++i)
          platform::Write8(uint16_t((dst + i) >> 4), uint16_t((dst + i) & 15), tmp[i]);
      },
      [&](std::mt19937& r) {
        uint16_t s_seg, s_off, d_seg, d_off;
        RandomPlace(r, s_seg, s_off);
        RandomPlace(r, d_seg, d_off);
        platform::Move(s_seg, s_off, d_seg, d_off, RandomCount(r));
      },
      "move");
}

INSTANTIATE_TEST_SUITE_P(Adapters, BulkPathsTest,
                         ::testing::Values(platform::Adapter::Ega, platform::Adapter::Vga,
                                           platform::Adapter::Cga, platform::Adapter::Mcga),
                         [](const auto& param_info) {
                           // The returned names become the test name suffixes and must be unique.
                           // A further adapter added to the list needs its own case, or it would
                           // be called mcga too.
                           switch (param_info.param) {
                             case platform::Adapter::Ega:
                               return "ega";
                             case platform::Adapter::Vga:
                               return "vga";
                             case platform::Adapter::Cga:
                               return "cga";
                             default:
                               return "mcga";
                           }
                         });

}  // namespace

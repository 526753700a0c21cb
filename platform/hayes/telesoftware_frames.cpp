/*
 * Builds telesoftware frames as byte strings by chaining fields on a FrameBuilder. Byte encodes a
 * value for the line but puts the plain value into the running XOR, so the check covers decoded
 * data. The frame functions set the order of the fields, end in Check and return a copy of the
 * bytes; Framed adds the outer marks as a separate last step.
 */
#include "platform/hayes/telesoftware_frames.h"

#include <algorithm>

namespace platform::telesoftware {

// 0Dh goes out as 7Ch 4Dh, 7Bh as 7Dh 7Bh, 80h as 7Eh 40h and FFh as 7Fh 7Fh.
std::string EncodeByte(uint8_t v) {
  if (v < 0x20) return {char(0x7C), char(0x40 + v)};  // |n - 40h| = v
  if (v < 0x7B) return std::string(1, char(v));
  if (v < 0x80) return {char(0x7D), char(v)};
  if (v < 0xC0) return {char(0x7E), char(v - 0x40)};  // n + 40h
  return {char(0x7F), char(v - 0x80)};                // n + 80h
}

FrameBuilder::FrameBuilder(uint8_t type) : out_(1, char(type)), check_(type) {}

FrameBuilder& FrameBuilder::Byte(uint8_t v) {
  out_ += EncodeByte(v);
  check_ ^= v;
  return *this;
}

FrameBuilder& FrameBuilder::Count(int n) {
  // The clamp keeps the sum within a byte: 32 + 223 = 255.
  return Byte(uint8_t(32 + std::clamp(n, 0, 223)));
}

FrameBuilder& FrameBuilder::String(const std::string& s) {
  const size_t n = std::min<size_t>(s.size(), 223);
  Count(int(n));
  for (size_t i = 0; i < n; ++i) Byte(uint8_t(s[i]));
  return *this;
}

FrameBuilder& FrameBuilder::Raw(uint8_t b) {
  out_ += char(b);
  check_ ^= b;
  return *this;
}

FrameBuilder& FrameBuilder::Unchecked(const std::string& bytes) {
  out_ += bytes;
  return *this;
}

FrameBuilder& FrameBuilder::Check(bool wrong) {
  const uint8_t c = uint8_t(check_ ^ (wrong ? 0x01 : 0x00));
  out_ += EncodeByte(c);
  // BlockFrame relies on this reset: its second check covers the data alone.
  check_ = 0;
  return *this;
}

std::string ReplyCodesFrame(const std::string& repeat, const std::string& error,
                            const std::string& next) {
  return FrameBuilder('R').String(repeat).String(error).String(next).Check().Bytes();
}

std::string InformationFrame(const std::string& first, const std::string& second) {
  return FrameBuilder('I').String(first).String(second).Check().Bytes();
}

std::string HeaderFrame(const HeaderFields& h) {
  return FrameBuilder('F')
      .String(h.title)
      .Byte(h.continue_mode)
      .String(h.name)
      .Byte(0)
      .Raw('0')
      .Byte(0)
      .Byte(h.blocks)
      .String(h.notes[0])
      .String(h.notes[1])
      .String(h.notes[2])
      .Check()
      .Bytes();
}

std::string BlockFrame(int number, const std::string& data, BlockFaults faults) {
  const size_t length = std::min<size_t>(data.size(), 65535);
  FrameBuilder f('B');
  // Number and length go low byte first, and the length counts bytes before encoding: 300 is
  // passed on as 2Ch, then 01h.
  f.Byte(uint8_t(number & 0xFF))
      .Byte(uint8_t((number >> 8) & 0xFF))
      .Byte(uint8_t(length & 0xFF))
      .Byte(uint8_t(length >> 8))
      .String("")
      .Check(faults.header_check);
  for (size_t i = 0; i < length; ++i) f.Byte(uint8_t(data[i]));
  f.Check(faults.data_check);
  return f.Bytes();
}

std::string Framed(const std::string& frame) {
  return std::string("\x1b>") + frame + "\x1b?";
}

}  // namespace platform::telesoftware

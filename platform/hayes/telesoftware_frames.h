// Telesoftware frames as a service sends them: the printable transport code (every byte of a
// frame below 7Bh, or a code byte 7Bh-7Fh and a second byte), counts and strings, the XOR
// checks, and the four frame types: "R" reply codes, "I" information, "F" file header and "B"
// data block. A frame goes to the terminal between ESC ">" and ESC "?". The demo host builds
// its download with these; tests build good and hostile frames with them.
#pragma once

#include <cstdint>
#include <string>

namespace platform::telesoftware {

// The transport code of one byte: at most two bytes, all of them 20h-7Fh.
std::string EncodeByte(uint8_t v);

// A frame being built: the type byte raw, then fields, each decoded byte in the XOR check that
// starts from the type.
class FrameBuilder {
 public:
  explicit FrameBuilder(uint8_t type);
  FrameBuilder& Byte(uint8_t v);  // one decoded byte
  // A count: the byte 32 + n (n up to 223).
  FrameBuilder& Count(int n);
  // A string: its count, then its bytes (a string longer than 223 bytes is cut there).
  FrameBuilder& String(const std::string& s);
  // A byte as it stands in the buffer, not decoded (still in the check).
  FrameBuilder& Raw(uint8_t b);
  // Bytes as they stand, outside the check.
  FrameBuilder& Unchecked(const std::string& bytes);
  // Appends the check byte (`wrong`: one that fails) and starts a second check from 0, as the
  // data of a block has.
  FrameBuilder& Check(bool wrong = false);
  const std::string& Bytes() const { return out_; }

 private:
  std::string out_;
  uint8_t check_;
};

// "R": the replies the terminal sends to have a frame sent again, to report a bad block, and to
// ask for the next frame. An empty reply is sent as the count 0 (the terminal keeps the one it
// has).
std::string ReplyCodesFrame(const std::string& repeat, const std::string& error,
                            const std::string& next);
// "I": two strings the terminal does not use; a reply-codes frame follows it in the buffer.
std::string InformationFrame(const std::string& first, const std::string& second);

struct HeaderFields {
  std::string title;  // not used by the terminal
  uint8_t continue_mode = 0;
  std::string name;
  uint8_t blocks = 1;
  std::string notes[3];  // not used by the terminal
};
// "F": the file's header; its first block follows it in the buffer.
std::string HeaderFrame(const HeaderFields& h);

struct BlockFaults {
  bool header_check = false;  // the block's header fails its check
  bool data_check = false;    // the data fail theirs
};
// "B": block `number` (1-based) with its data (up to 65535 bytes).
std::string BlockFrame(int number, const std::string& data, BlockFaults faults = {});

// A frame as the line carries it: ESC ">", the frame, ESC "?".
std::string Framed(const std::string& frame);

}  // namespace platform::telesoftware

// Telesoftware: a file that a Videotex service sends as a run of frames, each between ESC ">"
// and ESC "?" in a printable transport code with an XOR check. The decoders of both dialects
// hand each frame's bytes to the buffer here; a processed frame is decoded and checked, its
// data block written to the file in the download folder, and the service answered with the
// reply strings it supplied. The user starts with F5 on the first frame and stops with
// Alt-F5 (Prestel) or Alt-F9 (Télétel).
//
// What a service sends is never trusted: a frame longer than the buffer and a block longer
// than its buffer or than the frame are refused with the error reply; a string keeps what
// fits of its count; the file name becomes a plain DOS 8.3 name inside the download folder;
// an existing file is replaced only when the user says yes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos/dos.h"

namespace videotex {

constexpr size_t kTeleBufferSize = 2048;  // TeleBuffer
constexpr size_t kBlockDataSize = 2048;   // BlockData
constexpr size_t kReplyCapacity = 80;     // each reply string
constexpr size_t kTeleNameCapacity = 30;  // TeleFileName as the service sent it
constexpr char kDefaultTeleName[] = "Telesoft.fil";
// What the terminal sends the service when it gives a transfer up.
constexpr char kTeleAbortReply[] = "0_";

// The frame types, by their first byte.
constexpr uint8_t kFrameReplyCodes = 'R', kFrameInformation = 'I', kFrameHeader = 'F',
                  kFrameBlock = 'B';

struct TelesoftState {
  uint8_t TeleBuffer[kTeleBufferSize] = {};
  uint16_t TelePos = 1;       // read/write position in TeleBuffer, from 1
  uint16_t TeleLength = 0;    // bytes captured into TeleBuffer since the frame began
  bool TeleOverflow = false;  // the frame ran past TeleBuffer: the rest was dropped
  bool TeleActive = false;    // a reply-codes frame was processed: each ESC "?" processes
  uint8_t TeleCheck = 0;      // running XOR check
  bool TeleError = false;     // a check failed
  bool HeaderSeen = false;
  bool FileOpen = false;
  bool MoreBlocks = false;  // fewer data blocks received than announced
  uint8_t ContinueMode = 0;
  std::string ReplyRepeat, ReplyError, ReplyNext;
  std::string TeleFileName;  // the plain name the file is written under
  std::string MadeFileName;  // the file this transfer created (a header sent again remakes it)
  uint16_t BlockCount = 0;
  uint8_t BlockTotal = 0;
  uint8_t BlockData[kBlockDataSize] = {};
  platform::dos::Handle File = -1;

  // The reads of the current frame went past what was captured (they gave 0 bytes).
  bool PastEnd = false;

  // Where replies go; unset, the line (each byte with a one-second send time-out).
  void (*ReplySend)(uint8_t b, double seconds) = nullptr;
  // The question before an existing file is replaced; unset, the status-row question of the
  // page files. True for yes.
  bool (*ConfirmReplace)(const std::string& name) = nullptr;
  // The wait for a key after a file error; unset, a key is read.
  void (*WaitForKey)() = nullptr;
};
extern TelesoftState telesoft;

// Module start-up: the decoders' capture hooks and the terminal's telesoftware keys.
void InitTelesoftware();

// Capture, as the decoders call it: ESC ">" starts a frame, every byte that follows is
// appended (the ESC "?" that ends it too), ESC "?" ends it and processes it once a transfer
// is active.
void TeleStart();
void TeleAppend(uint8_t b);
void TeleEnd();

// Decodes the frame in TeleBuffer by its first byte (also F5 in the terminal).
void ProcessFrame();
// Alt-F5 / Alt-F9: the file closed, "0_" sent, the state reset.
void TeleAbort();
// Everything back to idle: buffer, reply strings, file name, counters, TeleActive, TeleError.
void TeleReset();
// Closes the output file if one is open (leaving the terminal, a dialect change).
void TeleCloseFile();
// A transfer is running: a header was taken and its file is open.
bool TeleInProgress();
// Message 109 with the file name and the block counters, green on black, in the status row.
void ShowTeleStatus();
// The text of that status line.
std::string TeleStatusText();

// The transport code: the decoded value of the byte (or pair) at TelePos, which then moves
// on; XORed into TeleCheck.
uint8_t TeleDecodedByte();
// A name a service sent, as a plain DOS 8.3 name: no drive, no folder, no "..", no device
// name, only the characters DOS allows in a name, in upper case; an empty result is
// "TELESOFT.FIL".
std::string PlainTeleName(const std::string& sent);
// The DOS path the file of `name` is written to: the download folder (the current folder
// when none is set) and the name.
std::string TeleFilePath(const std::string& name);

}  // namespace videotex

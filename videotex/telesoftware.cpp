// Telesoftware: frame capture, the transport code, the four frame types with their checks, the
// file in the download folder, the replies to the service and the status line.
#include "videotex/telesoftware.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/config.h"
#include "display/status_row.h"
#include "platform/machine/machine.h"
#include "serial/port_layer.h"
#include "toolkit/keys.h"
#include "videotex/page_files.h"
#include "videotex/page_store.h"
#include "videotex/prestel_decoder.h"
#include "videotex/videotex_terminal.h"

namespace videotex {

TelesoftState telesoft;

namespace {

namespace dos = platform::dos;

TelesoftState& T() {
  return telesoft;
}

const std::string& Message(int n) {
  return core::support.MessageTable[size_t(n)];
}

// How long the message of a file error waits for a key before the transfer is given up.
constexpr double kErrorKeySeconds = 10;

// ---- reading the buffer ----------------------------------------------------------------

// The raw byte at TelePos, which moves on. Past what was captured it gives 0, as a zeroed
// buffer would, and notes it.
uint8_t RawByte() {
  TelesoftState& t = T();
  if (t.TelePos < 1 || t.TelePos > t.TeleLength) {
    t.PastEnd = true;
    return 0;
  }
  return t.TeleBuffer[t.TelePos++ - 1];
}

uint8_t PeekRaw() {
  const TelesoftState& t = T();
  return t.TelePos >= 1 && t.TelePos <= t.TeleLength ? t.TeleBuffer[t.TelePos - 1] : 0;
}

// Raw bytes captured from TelePos on.
size_t RawLeft() {
  const TelesoftState& t = T();
  return t.TelePos >= 1 && t.TelePos <= t.TeleLength ? size_t(t.TeleLength - t.TelePos + 1) : 0;
}

// A count: a decoded byte, its distance from 32.
int Count() {
  return std::abs(int(TeleDecodedByte()) - 32);
}

// A string: a count and that many decoded bytes, every one of them in the check; `out` (when
// given) keeps the first `capacity`. Returns the count.
int ReadString(std::string* out, size_t capacity) {
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    const uint8_t c = TeleDecodedByte();
    if (out && out->size() < capacity) out->push_back(char(c));
  }
  return n;
}

// ---- what the engine does around a frame -------------------------------------------------

void Send(const std::string& bytes) {
  for (unsigned char c : bytes) {
    if (T().ReplySend)
      T().ReplySend(c, 1.0);
    else
      serial::LineSend(c, 1.0);
  }
}

void ZeroBuffer() {
  TelesoftState& t = T();
  std::memset(t.TeleBuffer, 0, sizeof t.TeleBuffer);
  t.TelePos = 1;
  t.TeleLength = 0;
  t.TeleOverflow = false;
}

void EmptyReplies() {
  T().ReplyRepeat.clear();
  T().ReplyError.clear();
  T().ReplyNext.clear();
}

void WaitForKey() {
  if (T().WaitForKey) {
    T().WaitForKey();
    return;
  }
  toolkit::KeyCode key = 0;
  toolkit::ReadKeyTimeout(key, kErrorKeySeconds, nullptr, 0);
}

bool ConfirmReplace(const std::string& name) {
  return T().ConfirmReplace ? T().ConfirmReplace(name) : ConfirmOverwrite(name);
}

void ShowError(int message) {
  display::ShowStatusMessage(Message(message), page.Palette[1]);
}

// The file cannot be written any more (no room, a write error): the transfer is given up and
// the file cut short is removed, so that nothing passes for the whole file the service sent.
void GiveUp() {
  TeleCloseFile();
  dos::Erase(TeleFilePath(T().TeleFileName));
  Send(kTeleAbortReply);
  toolkit::Beep();
  ShowError(75);
  WaitForKey();
  TeleReset();
}

// The header's state only (at a new header, and after a header that failed its check, which
// the service sends again): the transfer stays active with its replies.
void ResetHeaderState() {
  TelesoftState& t = T();
  t.HeaderSeen = false;
  t.MoreBlocks = false;
  t.BlockCount = 0;
  t.BlockTotal = 0;
  t.TeleFileName.clear();
}

// ---- the frames --------------------------------------------------------------------------

// The file is complete once the reply-codes frame after its last block has been answered.
void CompleteFile() {
  TelesoftState& t = T();
  toolkit::Beep();
  EmptyReplies();
  TeleCloseFile();
  t.HeaderSeen = false;
  if (t.TeleError)
    display::ShowStatusMessage(Message(105), page.Palette[1]);
  else
    display::ShowStatusMessage(Message(104), page.Palette[2]);
  if (t.ContinueMode < 2) {
    TeleReset();
  } else {
    t.BlockCount = 0;
    t.BlockTotal = 0;
    t.TeleFileName.clear();
    ProcessFrame();
  }
}

// "R": the three replies (a count of 0 keeps a reply as it was); its check byte is read but
// the frame has no error path.
void ReplyCodesFrame() {
  TelesoftState& t = T();
  t.TeleCheck = RawByte();
  std::string replies[3];
  int counts[3];
  for (int i = 0; i < 3; ++i) counts[i] = ReadString(&replies[i], kReplyCapacity);
  TeleDecodedByte();
  if (counts[0]) t.ReplyRepeat = replies[0];
  if (counts[1]) t.ReplyError = replies[1];
  if (counts[2]) t.ReplyNext = replies[2];
  ZeroBuffer();
  Send(t.ReplyNext);
  t.TeleActive = true;
  if (!t.MoreBlocks && t.HeaderSeen) CompleteFile();
}

// "I": two strings nobody reads, then the reply-codes frame in the same buffer.
void InformationFrame() {
  TelesoftState& t = T();
  t.TeleCheck = RawByte();
  ReadString(nullptr, 0);
  ReadString(nullptr, 0);
  TeleDecodedByte();
  if (t.TeleCheck != 0 || t.PastEnd) {
    t.TeleError = true;
    ZeroBuffer();
    Send(t.ReplyRepeat);
    return;
  }
  EmptyReplies();
  t.PastEnd = false;
  ReplyCodesFrame();
}

void DataBlock();

// "F": the file's name, the continue mode and the number of blocks; then the file is created
// and the block that follows in the buffer is processed.
void FileHeader() {
  TelesoftState& t = T();
  // A header while a file is open: the service sent its first frame again (its block or
  // header failed a check), or began another file; the open one is left as it is.
  TeleCloseFile();
  ResetHeaderState();
  t.HeaderSeen = true;
  t.TeleCheck = RawByte();
  ReadString(nullptr, 0);
  t.ContinueMode = TeleDecodedByte();
  std::string sent;
  ReadString(&sent, kTeleNameCapacity);
  TeleDecodedByte();
  t.TeleCheck ^= RawByte();  // not decoded, but in the check
  TeleDecodedByte();
  const uint8_t total = TeleDecodedByte();
  for (int i = 0; i < 3; ++i) ReadString(nullptr, 0);
  TeleDecodedByte();
  if (t.TeleCheck != 0 || t.PastEnd) {
    t.TeleError = true;
    ZeroBuffer();
    Send(t.ReplyRepeat);
    ResetHeaderState();
    return;
  }
  t.BlockTotal = total;
  t.TeleFileName = PlainTeleName(sent.empty() ? std::string(kDefaultTeleName) : sent);
  const std::string path = TeleFilePath(t.TeleFileName);
  // The file this transfer made is made again without a question.
  if (t.TeleFileName != t.MadeFileName && dos::Exists(path) && !ConfirmReplace(t.TeleFileName)) {
    // The user keeps the file there: the service is told the transfer is off.
    Send(kTeleAbortReply);
    display::ShowStatusMessage(Message(103), page.Palette[1]);
    TeleReset();
    return;
  }
  const dos::Handle h = dos::Create(path);
  if (h < 0) {
    t.FileOpen = false;
    Send(kTeleAbortReply);
    toolkit::Beep();
    toolkit::Beep();
    ShowError(75);
    WaitForKey();
    t.HeaderSeen = false;
    ZeroBuffer();
    TeleReset();
    return;
  }
  t.File = h;
  t.FileOpen = true;
  t.MadeFileName = t.TeleFileName;
  t.MoreBlocks = true;
  ShowTeleStatus();
  if (PeekRaw() == kFrameBlock) {
    DataBlock();
  } else {
    // A header on its own: the blocks follow in the next frames.
    ZeroBuffer();
    Send(t.ReplyNext);
  }
}

// A block not taken: it does not count, and the service is asked to send it again.
void RefuseBlock(const std::string& reply) {
  --T().BlockCount;
  ZeroBuffer();
  Send(reply);
}

// "B": a header with its own check, then the data with a second check.
void DataBlock() {
  TelesoftState& t = T();
  if (!t.FileOpen) {
    // No file to write to (F5 over a data frame, a block after the transfer ended).
    ZeroBuffer();
    return;
  }
  ++t.BlockCount;
  t.TeleCheck = RawByte();
  TeleDecodedByte();
  TeleDecodedByte();
  const uint8_t low = TeleDecodedByte();
  const uint8_t high = TeleDecodedByte();
  ReadString(nullptr, 0);
  TeleDecodedByte();
  if (t.TeleCheck != 0 || t.PastEnd) return RefuseBlock(t.ReplyRepeat);
  ShowTeleStatus();
  const size_t length = size_t(high) * 256 + low;
  // Each data byte and the check take at least one byte of the frame.
  if (length > kBlockDataSize || length + 1 > RawLeft()) return RefuseBlock(t.ReplyError);
  t.TeleCheck = 0;
  for (size_t i = 0; i < length; ++i) t.BlockData[i] = TeleDecodedByte();
  TeleDecodedByte();
  if (t.TeleCheck != 0 || t.PastEnd) return RefuseBlock(t.ReplyError);
  if (dos::DiskFree() < length) {
    GiveUp();
    return;
  }
  if (length > 0 && dos::Write(t.File, t.BlockData, uint32_t(length)) != long(length)) {
    GiveUp();
    return;
  }
  t.MoreBlocks = t.BlockCount < t.BlockTotal;
  if (PeekRaw() == kFrameReplyCodes) {
    EmptyReplies();
    ReplyCodesFrame();
  } else {
    ZeroBuffer();
    Send(t.ReplyNext);
  }
}

bool DeviceName(const std::string& base) {
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
  for (const char* d : kDevices)
    if (base == d) return true;
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '0' && base[3] <= '9';
}

}  // namespace

// ---- the transport code ------------------------------------------------------------------

uint8_t TeleDecodedByte() {
  const uint8_t b = RawByte();
  uint8_t v = b;
  switch (b) {
    case 0x7B:
      v = 0x20;
      break;
    case 0x7C:
      v = uint8_t(std::abs(int(RawByte()) - 0x40));
      break;
    case 0x7D:
      v = RawByte();
      break;
    case 0x7E:
      v = uint8_t(RawByte() + 0x40);
      break;
    case 0x7F:
      v = uint8_t(RawByte() + 0x80);
      break;
    default:
      break;
  }
  T().TeleCheck ^= v;
  return v;
}

// ---- names -------------------------------------------------------------------------------

std::string PlainTeleName(const std::string& sent) {
  // What follows the last drive or folder separator: a name cannot climb out or name a drive.
  const size_t cut = sent.find_last_of("\\/:");
  const std::string last = cut == std::string::npos ? sent : sent.substr(cut + 1);
  std::string base, ext;
  bool dot = false;
  for (unsigned char c : last) {
    if (c == '.') {
      dot = true;
      continue;
    }
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
    if (!allowed) continue;
    if (c >= 'a' && c <= 'z') c = uint8_t(c - 'a' + 'A');
    std::string& part = dot ? ext : base;
    if (part.size() < (dot ? 3u : 8u)) part.push_back(char(c));
  }
  if (base.empty() && ext.empty()) return "TELESOFT.FIL";
  if (base.empty()) base = "TELESOFT";
  // A device name would open the device (the printer, the console), not a file.
  if (DeviceName(base)) base = ("_" + base).substr(0, 8);
  return ext.empty() ? base : base + "." + ext;
}

std::string TeleFilePath(const std::string& name) {
  std::string dir = core::config.DownloadDirectory;
  if (!dir.empty() && dir.back() != '\\' && dir.back() != ':') dir += '\\';
  return dir + name;
}

// ---- capture and the public steps --------------------------------------------------------

void TeleStart() {
  TelesoftState& t = T();
  ZeroBuffer();
  t.TeleError = false;
  // While a transfer is active the decoders store its bytes without drawing them.
  prestel.TelesoftTransfer = t.TeleActive;
}

void TeleAppend(uint8_t b) {
  TelesoftState& t = T();
  if (t.TelePos >= 1 && t.TelePos <= kTeleBufferSize) {
    t.TeleBuffer[t.TelePos - 1] = b;
    t.TeleLength = std::max<uint16_t>(t.TeleLength, t.TelePos);
    ++t.TelePos;
  } else {
    t.TeleOverflow = true;
  }
}

void TeleEnd() {
  prestel.TelesoftCapture = false;
  prestel.TelesoftTransfer = false;
  if (T().TeleActive) ProcessFrame();
}

void ProcessFrame() {
  TelesoftState& t = T();
  if (t.TeleOverflow) {
    // More than the buffer holds: the frame is refused, and the service sends it again.
    ZeroBuffer();
    Send(t.ReplyError);
    return;
  }
  if (t.TeleLength == 0) return;
  t.PastEnd = false;
  switch (t.TeleBuffer[0]) {
    case kFrameBlock:
      t.TelePos = 1;
      DataBlock();
      break;
    case kFrameInformation:
      t.TelePos = 1;
      InformationFrame();
      break;
    case kFrameReplyCodes:
      ResetEngine();
      t.TelePos = 1;
      ReplyCodesFrame();
      break;
    case kFrameHeader:
      ResetEngine();
      t.TelePos = 1;
      FileHeader();
      break;
    default:
      break;
  }
}

void TeleAbort() {
  TeleCloseFile();
  Send(kTeleAbortReply);
  TeleReset();
}

void TeleReset() {
  TelesoftState& t = T();
  ZeroBuffer();
  EmptyReplies();
  t.TeleFileName.clear();
  t.MadeFileName.clear();
  t.HeaderSeen = false;
  t.MoreBlocks = false;
  t.BlockCount = 0;
  t.BlockTotal = 0;
  t.TeleActive = false;
  t.TeleError = false;
  t.PastEnd = false;
  prestel.TelesoftTransfer = false;
}

void TeleCloseFile() {
  TelesoftState& t = T();
  if (t.File >= 0) dos::Close(t.File);
  t.File = -1;
  t.FileOpen = false;
}

bool TeleInProgress() {
  return T().FileOpen;
}

std::string TeleStatusText() {
  const TelesoftState& t = T();
  std::string text = Message(109);
  const std::string counters = std::to_string(t.BlockCount) + "/" + std::to_string(t.BlockTotal);
  if (text.size() < 51 + counters.size()) text.resize(51 + counters.size(), ' ');
  // The name from the second cell, the counters from the 52nd.
  text.replace(1, std::min(t.TeleFileName.size(), size_t(12)), t.TeleFileName.substr(0, 12));
  text.replace(51, counters.size(), counters);
  return text;
}

void ShowTeleStatus() {
  display::WriteStatusText(1, 25, 79, TeleStatusText(), page.Palette[0], page.Palette[2]);
}

void InitTelesoftware() {
  // A handle left from an earlier machine is not this machine's: it is forgotten, not closed.
  telesoft = TelesoftState{};
  prestel.TelesoftAppend = TeleAppend;
  prestel.TelesoftStart = TeleStart;
  prestel.TelesoftStop = TeleEnd;
  terminal_hooks.TelesoftProcessNow = ProcessFrame;
  terminal_hooks.TelesoftReset = TeleReset;
  terminal_hooks.TelesoftCloseFile = TeleCloseFile;
  terminal_hooks.TelesoftInProgress = TeleInProgress;
  terminal_hooks.TelesoftStatusLine = ShowTeleStatus;
  platform::AddExitProcedure(TeleCloseFile);
}

}  // namespace videotex

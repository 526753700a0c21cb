// VIDEOTEX.SYS (the settings record) and SUPPORT.DAT (screens, texts and pictures).
#include "core/config.h"

#include <cstring>

#include "core/startup.h"
#include "core/support_file.h"
#include "platform/dos/dos.h"
#include "platform/machine/memory.h"
#include "screens/fatal_error.h"

namespace core {

Config config;
SupportData support;

namespace {

namespace off {
constexpr int kSpeed = 0, kDataBits = 2, kStopBits = 3, kParity = 4, kPort = 5, kDialMode = 6,
              kDialPrefix = 7, kProtocol = 263, kModemName = 264, kAdapter = 520,
              kDownloadDir = 521, kDialAttempts = 777, kUserModem = 779, kLastPort = 824,
              kLink9600 = 825, kLinkOn = 826, kLinkOff = 1082, kExtraInit = 1338;
}  // namespace off
constexpr int kUserModemLen = 8;

void PutString(std::vector<uint8_t>& r, int at, const std::string& s, size_t capacity) {
  size_t n = std::min(s.size(), capacity);
  r[size_t(at)] = uint8_t(n);
  std::memcpy(&r[size_t(at) + 1], s.data(), n);
}

std::string GetString(const std::vector<uint8_t>& r, int at, size_t capacity) {
  size_t n = std::min<size_t>(r[size_t(at)], capacity);
  return std::string(reinterpret_cast<const char*>(&r[size_t(at) + 1]), n);
}

void PutWord(std::vector<uint8_t>& r, int at, uint16_t v) {
  r[size_t(at)] = uint8_t(v & 0xFF);
  r[size_t(at) + 1] = uint8_t(v >> 8);
}

uint16_t GetWord(const std::vector<uint8_t>& r, int at) {
  return uint16_t(r[size_t(at)] | (r[size_t(at) + 1] << 8));
}

namespace sup = support_layout;

template <size_t N>
void UnpackStrings(const std::vector<uint8_t>& d, int at, int width,
                   std::array<std::string, N>& out) {
  for (size_t i = 0; i < N; ++i) out[i] = GetString(d, at + int(i) * width, size_t(width - 1));
}

uint8_t& Cell(toolkit::ScreenImage& img, int col, int row, int part) {
  return img.bytes[(row - 1) * 160 + (col - 1) * 2 + part];
}

}  // namespace

std::vector<uint8_t> EncodeConfig(const Config& c) {
  std::vector<uint8_t> r(kConfigSize, 0);
  PutWord(r, off::kSpeed, c.SavedLine.speed);
  r[off::kDataBits] = c.SavedLine.data_bits;
  r[off::kStopBits] = c.SavedLine.stop_bits;
  r[off::kParity] = c.SavedLine.parity;
  r[off::kPort] = c.ConfiguredPort;
  r[off::kDialMode] = uint8_t(c.DialMode);
  PutString(r, off::kDialPrefix, c.DialPrefix, 255);
  r[off::kProtocol] = c.TransferProtocol;
  PutString(r, off::kModemName, c.ModemName, 255);
  r[off::kAdapter] = c.DisplayAdapter;
  PutString(r, off::kDownloadDir, c.DownloadDirectory, 255);
  PutWord(r, off::kDialAttempts, c.DialAttempts);
  for (int i = 0; i < 5; ++i)
    PutString(r, off::kUserModem + 9 * i, c.UserModemStrings[size_t(i)], kUserModemLen);
  r[off::kLastPort] = c.LastPort;
  r[off::kLink9600] = c.LinkSwitch9600;
  PutString(r, off::kLinkOn, c.LinkOnCommand, 255);
  PutString(r, off::kLinkOff, c.LinkOffCommand, 255);
  PutString(r, off::kExtraInit, c.ExtraInitCommand, 255);
  return r;
}

Config DecodeConfig(const std::vector<uint8_t>& record) {
  Config c;
  // A record of the wrong size is a damaged file: the defaults are safer than half a record.
  if (record.size() != size_t(kConfigSize)) return c;
  const auto& r = record;
  c.SavedLine.speed = GetWord(r, off::kSpeed);
  c.SavedLine.data_bits = r[off::kDataBits];
  c.SavedLine.stop_bits = r[off::kStopBits];
  c.SavedLine.parity = r[off::kParity];
  c.ConfiguredPort = r[off::kPort];
  c.DialMode = char(r[off::kDialMode]);
  c.DialPrefix = GetString(r, off::kDialPrefix, 255);
  c.TransferProtocol = r[off::kProtocol];
  c.ModemName = GetString(r, off::kModemName, 255);
  c.DisplayAdapter = r[off::kAdapter];
  c.DownloadDirectory = GetString(r, off::kDownloadDir, 255);
  c.DialAttempts = GetWord(r, off::kDialAttempts);
  for (int i = 0; i < 5; ++i)
    c.UserModemStrings[size_t(i)] = GetString(r, off::kUserModem + 9 * i, kUserModemLen);
  c.LastPort = r[off::kLastPort];
  c.LinkSwitch9600 = r[off::kLink9600];
  c.LinkOnCommand = GetString(r, off::kLinkOn, 255);
  c.LinkOffCommand = GetString(r, off::kLinkOff, 255);
  c.ExtraInitCommand = GetString(r, off::kExtraInit, 255);
  // Values that index tables or pick ports are kept within their ranges; anything else
  // takes its default.
  Config d;
  if (c.ConfiguredPort > 4) c.ConfiguredPort = d.ConfiguredPort;
  if (c.LastPort > 4) c.LastPort = d.LastPort;
  if (c.DisplayAdapter > 6) c.DisplayAdapter = d.DisplayAdapter;
  if (c.LinkSwitch9600 > 1) c.LinkSwitch9600 = d.LinkSwitch9600;
  if (c.DialMode != 'P' && c.DialMode != 'T') c.DialMode = d.DialMode;
  if (c.SavedLine.parity > 4) c.SavedLine.parity = d.SavedLine.parity;
  if (c.SavedLine.data_bits != 7 && c.SavedLine.data_bits != 8)
    c.SavedLine.data_bits = d.SavedLine.data_bits;
  if (c.SavedLine.stop_bits != 1 && c.SavedLine.stop_bits != 2)
    c.SavedLine.stop_bits = d.SavedLine.stop_bits;
  if (c.TransferProtocol > 1) c.TransferProtocol = d.TransferProtocol;
  return c;
}

void LoadConfig() {
  std::string path = app.HomeDirectory + kConfigFile;
  config = Config{};
  platform::dos::Handle h = platform::dos::Open(path, platform::dos::Mode::Read);
  if (h >= 0) {
    std::vector<uint8_t> record(kConfigSize);
    long n = platform::dos::Read(h, record.data(), kConfigSize);
    platform::dos::Close(h);
    if (n == kConfigSize) config = DecodeConfig(record);
  }
  config.UiColourScheme = platform::Read8(0x40, platform::bda::kVideoMode) == 7 ? 7 : 3;
  // Forms and fields take the interface colour from here on (cyan, or grey on a monochrome
  // screen); the toolkit's yellow is only what they had before the settings were read.
  toolkit::keys.FieldColour = config.UiColourScheme;
}

// The record is written whole or not at all: into VIDEOTEX.$$$ beside it, committed, then
// renamed over VIDEOTEX.SYS. A full disk or any other failure leaves the settings saved before
// as they were, and the half-written file is removed.
int SaveConfig() {
  namespace dos = platform::dos;
  const std::string path = app.HomeDirectory + kConfigFile;
  const std::string part = app.HomeDirectory + "VIDEOTEX.$$$";
  dos::Handle h = dos::Create(part);
  if (h < 0) return -h;
  std::vector<uint8_t> record = EncodeConfig(config);
  long n = dos::Write(h, record.data(), kConfigSize);
  int committed = n == kConfigSize ? dos::Commit(h) : 0;
  int closed = dos::Close(h);
  int error = n < 0 ? int(-n) : n != kConfigSize ? dos::kDiskFull : committed ? committed : closed;
  if (error == 0) error = dos::Rename(part, path);
  if (error != 0) dos::Erase(part);
  return error;
}

void UnpackSupport(const std::vector<uint8_t>& d, SupportData& s) {
  std::memcpy(s.MainScreen.bytes, &d[sup::kMain], 4000);
  std::memcpy(s.SecondScreen.bytes, &d[sup::kSecond], 4000);
  UnpackStrings(d, sup::kHelp, sup::kHelpWidth, s.HelpLines);
  UnpackStrings(d, sup::kMenuHelp, sup::kMenuHelpWidth, s.MenuHelpLines);
  UnpackStrings(d, sup::kMessages, sup::kMessageWidth, s.MessageTable);
  UnpackStrings(d, sup::kInfo, sup::kInfoWidth, s.InfoTable);
  s.Picture.assign(d.begin() + sup::kPicture, d.begin() + sup::kPicture + sup::kPictureSize);
  s.CgaPicture.assign(d.begin() + sup::kCgaPicture,
                      d.begin() + sup::kCgaPicture + sup::kCgaPictureSize);
}

void PostProcessSupport(SupportData& s) {
  // The banner drawn in the work area of the main image goes to the top left of both images;
  // the work area is then cleared.
  for (int row = 2; row <= 5; ++row) {
    for (int col = 2; col <= 47; ++col) {
      for (int part = 0; part < 2; ++part) {
        uint8_t v = Cell(s.MainScreen, col + 24, row + 5, part);
        Cell(s.MainScreen, col, row, part) = v;
        Cell(s.SecondScreen, col, row, part) = v;
      }
    }
  }
  for (int row = 7; row <= 19; ++row) {
    for (int col = 26; col <= 71; ++col) {
      Cell(s.MainScreen, col, row, 0) = ' ';
      Cell(s.MainScreen, col, row, 1) = 0;
    }
  }
  s.YesKey = s.MessageTable[10].empty() ? 'Y' : s.MessageTable[10][0];
}

void LoadSupportFile() {
  std::string path = app.HomeDirectory + kSupportFile;
  std::vector<uint8_t> data(kSupportSize);
  platform::dos::Handle h = platform::dos::Open(path, platform::dos::Mode::Read);
  long n = -1;
  if (h >= 0) {
    n = platform::dos::Read(h, data.data(), kSupportSize);
    platform::dos::Close(h);
  }
  // A short or unreadable support file would fill every screen with garbage: it ends the
  // program with its own clear message.
  if (h < 0) screens::FatalError(1);
  if (n != kSupportSize) screens::FatalError(3);
  UnpackSupport(data, support);
  PostProcessSupport(support);
}

}  // namespace core

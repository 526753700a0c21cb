// The user's settings (VIDEOTEX.SYS, one 1594-byte record) and the support data file
// (SUPPORT.DAT, 63896 bytes: screen images, messages, help and information texts, pictures).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/keys.h"

namespace core {

constexpr int kConfigSize = 1594;
constexpr int kSupportSize = 63896;
constexpr int kMessageCount = 131, kInfoCount = 68, kHelpCount = 92, kMenuHelpCount = 15;

struct LineSettings {
  uint16_t speed = 1200;  // bit/s; 1275 is the split speed 1200/75
  uint8_t data_bits = 8;
  uint8_t parity = 0;  // 0 none, 1 odd, 2 even, 3 mark, 4 space
  uint8_t stop_bits = 1;
};

// The fields of VIDEOTEX.SYS as the program's variables.
struct Config {
  LineSettings SavedLine;
  uint8_t ConfiguredPort = 0;  // 0 detect, 1-4
  char DialMode = 'P';         // 'P' pulse, 'T' tone
  std::string DialPrefix;
  uint8_t TransferProtocol = 1;  // 1 XMODEM, 0 ASCII
  std::string ModemName;
  uint8_t DisplayAdapter = 0;  // 0-6
  std::string DownloadDirectory;
  uint16_t DialAttempts = 0;
  std::array<std::string, 5> UserModemStrings = {"AT", "AT", "AT", "AT", "AT"};
  uint8_t LastPort = 0;
  uint8_t LinkSwitch9600 = 0;
  std::string LinkOnCommand = "AT";
  std::string LinkOffCommand = "AT";
  std::string ExtraInitCommand;
  uint8_t UiColourScheme = 3;  // not stored: 7 on a monochrome adapter, else 3
};
extern Config config;

// The tables unpacked from SUPPORT.DAT.
struct SupportData {
  toolkit::ScreenImage MainScreen{};
  toolkit::ScreenImage SecondScreen{};
  std::array<std::string, kHelpCount> HelpLines;
  std::array<std::string, kMenuHelpCount> MenuHelpLines;
  std::array<std::string, kMessageCount> MessageTable;
  std::array<std::string, kInfoCount> InfoTable;
  std::vector<uint8_t> Picture;     // 15686 bytes, EGA/VGA and Hercules start-up picture
  std::vector<uint8_t> CgaPicture;  // 5606 bytes
  char YesKey = 'Y';
};
extern SupportData support;

void LoadConfig();
int SaveConfig();  // 0, or the file system's error code
void LoadSupportFile();

// The record layout, for the tools and tests.
std::vector<uint8_t> EncodeConfig(const Config& c);
Config DecodeConfig(const std::vector<uint8_t>& record);

}  // namespace core

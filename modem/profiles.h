// The modem in use: its command and reply strings, the fixed list of modem types with their
// command sets, the search for the modem (port, speed, type), its identification, and the
// dialogue primitives that send a command and wait for the acknowledgement.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace modem {

// The command and reply strings of the modem in use. ModemName itself is kept in the settings
// (core::config.ModemName): one of the type names below, empty while not determined.
struct ModemProfile {
  std::string AttentionPrefix;  // its first two characters go ahead of every command
  std::string Acknowledgement;  // a reply containing it ends a command
  std::string Cmd300, Cmd1200, Cmd2400, Cmd1200_75;
  std::string ProbeCommand;
  std::string IdentifyQuery;
  std::string DialCommandPrefix;
  std::string ConnectText, NoCarrierText, BusyText, ErrorText;
};
extern ModemProfile profile;

// Modem type names.
inline constexpr const char* kBelko = "BELKO";
inline constexpr const char* kKr7700 = "KR7700";
inline constexpr const char* kFema = "FEMA";
inline constexpr const char* kGaspelin = "GASPELIN";
inline constexpr const char* kQx8146 = "QX8146";
inline constexpr const char* kNovikar = "NOVIKAR";
inline constexpr const char* kTorva = "TORVA";
inline constexpr const char* kSelmar = "SELMAR";

// What detection did, for the screens and for diagnosis: every (port, speed) probed, in order.
struct DetectionState {
  std::vector<std::pair<uint8_t, uint16_t>> Probed;
};
extern DetectionState detection;

// Start-up: the fixed texts (attention prefix, acknowledgement, probe and identification
// commands, dial prefix, result texts).
void SetFixedTexts();

bool ModemIs(const char* name);  // core::config.ModemName == name

// The type an identification reply names (upper-cased first; first match wins; TORVA when
// nothing matches).
std::string IdentifyModem(const std::string& reply);
// Fills the working commands of the ModemProfile (and the link commands of the types that
// have them) from the type table for core::config.ModemName.
void FillModemCommands();

// Port, speed and type from the two program parameters or by detection; ends by storing the
// port in the settings and writing VIDEOTEX.SYS. Fatal error 4 when no modem is found.
void SelectModem();
uint8_t DetectModem();  // the port found, 0 when none
void ProbePorts(uint16_t speed);
uint8_t ProbePort(uint8_t port, uint16_t speed);  // 0 found, 101 open failed, 103 no answer
uint8_t OpenAtSpeed(uint8_t port, uint16_t speed);
void SendRawCommand(uint8_t port, const std::string& command);
bool ReadModemReply(uint8_t port, bool identify);  // true when no acknowledgement came

// Start-up initialisation: "AT&C1", then the extra initialisation command when it is set.
void InitialiseModem();
void InstructModem(const std::string& command, std::string& reply);
// Waits for OK on CurrentPort (see profiles.cpp); true when it came, false after an ERROR
// answer or Esc.
bool CollectReply(std::string& reply);
void SendLinkCommand(bool on);
void Settle();

// Replies are kept to their last 255 characters: a modem that keeps talking cannot make them
// grow without end, and an acknowledgement at the end is still found.
void AppendReply(std::string& reply, char c);

}  // namespace modem

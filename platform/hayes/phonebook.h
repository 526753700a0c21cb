// The built-in modem's phonebook: a text file that maps dialled numbers to where a call goes
// (a raw TCP link, a telnet service, a WebSocket URL or a side of the built-in demo host), and the
// links themselves as the modem drives them from the machine poll.
//
// File format, one entry a line:   NUMBER  TARGET  [OPTION ...]  # comment
//   NUMBER  digits (also * # A-D); spaces, '-', '(', ')' and '.' are ignored when matching.
//   TARGET  tcp:HOST:PORT | telnet:HOST:PORT | ws://HOST[:PORT]/PATH | wss://HOST[:PORT]/PATH
//           | demo | demo:SIDE   (the demo host: "demo" is its Prestel side; demo:teletel,
//                                    demo:ansi, demo:echo the others)
//   OPTION  ca=FILE (wss: trust this certificate file besides the system store)
//           insecure (wss: accept any certificate; for local tests only)
// A number of the form A*B*C*D#PORT that no entry matches dials tcp:A.B.C.D:PORT directly.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One connection of the modem to the outside world. Every call returns at once; Pump()
// advances name look-up, connecting and the transfers.
class Link {
 public:
  enum class State { Connecting, Up, Refused, Failed, Closed };
  virtual ~Link() = default;
  virtual State state() const = 0;
  virtual std::string error() const { return {}; }
  virtual int Fd() const { return -1; }
  virtual bool WantsWrite() const { return false; }
  virtual void Pump() = 0;
  virtual uint64_t NextDeadline() const { return UINT64_MAX; }
  virtual bool Live() const { return true; }  // talks to something outside the machine
  // Data from the remote: up to n bytes, 0 when none is waiting.
  virtual size_t Read(uint8_t* buf, size_t n) = 0;
  // Data to the remote; false (nothing taken) when the link's buffer is full.
  virtual bool Write(const uint8_t* buf, size_t n) = 0;
  virtual void Close() = 0;
};

struct PhonebookEntry {
  std::string number;  // normalised
  std::string target;
  std::vector<std::string> options;
  std::string comment;
  int line = 0;
};

struct Phonebook {
  std::vector<PhonebookEntry> entries;
  std::vector<std::string> errors;  // "line N: why" for lines that were skipped
};

Phonebook ParsePhonebook(const std::string& text);
// Reads the phonebook file (PhonebookPath()); a missing file is an empty phonebook.
Phonebook LoadPhonebook();
// Host path of the phonebook: the machine setting "phonebook" (Options().extra) when given,
// else C:\VIDEOTEX\PHONEBOOK.TXT in the home folder.
std::string PhonebookPath();

// The digits, *, # and A-D of a dial string, without modifiers or punctuation.
std::string NormaliseNumber(const std::string& dialled);

struct DialTarget {
  std::string target;
  std::vector<std::string> options;
};
// The phonebook entry of a normalised number, else the direct form A*B*C*D#PORT.
std::optional<DialTarget> LookUpNumber(const Phonebook& book, const std::string& number);

// Checks a target's syntax (for the parser and MakeLink).
bool ValidTarget(const std::string& target);

// Starts a link to a target; nullptr and a reason when the target is malformed.
std::unique_ptr<Link> MakeLink(const DialTarget& target, std::string* error);

}  // namespace platform

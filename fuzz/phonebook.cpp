// Arbitrary bytes as the built-in modem's phonebook (C:\VIDEOTEX\PHONEBOOK.TXT), read as the
// modem reads it at each dial (LoadPhonebook), every entry and every line of the file looked up
// as a dialled number (the entries' numbers and the direct form A*B*C*D#PORT), and a number
// that leads to the demo host dialled through the modem with ATD. Every entry kept must be
// sound (a normalised number, a target its checker accepts, known options), a number must find
// its first entry, and a direct number only a well-formed address. Nothing leaves the machine:
// only the demo host is ever called.
#include "platform/hayes/phonebook.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/fuzz_line.h"
#include "platform/hayes/hayes_modem.h"

namespace {

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "phonebook fuzz: %s\n", what.c_str());
  std::abort();
}

bool IsDemo(const std::string& target) {
  return target == "demo" || target.rfind("demo:", 0) == 0;
}

void Dial(const std::string& number) {
  platform::HayesModem modem;
  // The modem's own way through the phonebook, but only to the demo host.
  modem.SetDialer(
      [](const std::string& dialled, std::string* why) -> std::unique_ptr<platform::Link> {
        const auto target = platform::LookUpNumber(platform::LoadPhonebook(), dialled);
        if (!target || !IsDemo(target->target)) return nullptr;
        return platform::MakeLink(*target, why);
      });
  modem.SetLineFormat(2400, 8, 0, 1);
  modem.SetOutputs(true, true);
  for (char c : "ATDT" + number + "\r") modem.Tx(uint8_t(c));
  for (int i = 0; i < 40; ++i) {
    platform::AdvanceSimulated(100000);
    modem.Pump();
    modem.DropRx();
  }
  modem.SetOutputs(false, false);
  modem.Pump();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_line::Start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::ofstream(fuzz_line::Home() + "/VIDEOTEX/PHONEBOOK.TXT", std::ios::binary | std::ios::trunc)
      << text;
  const platform::Phonebook book = platform::LoadPhonebook();
  std::string demo_number;
  for (const platform::PhonebookEntry& e : book.entries) {
    if (e.number.empty() || platform::NormaliseNumber(e.number) != e.number)
      Finding("an entry's number is not normalised: " + e.number);
    if (!platform::ValidTarget(e.target)) Finding("an entry kept with a bad target: " + e.target);
    for (const std::string& o : e.options)
      if (o != "insecure" && o.rfind("ca=", 0) != 0) Finding("an entry kept an unknown option");
    const auto found = platform::LookUpNumber(book, e.number);
    if (!found) Finding("an entry's number finds nothing: " + e.number);
    for (const platform::PhonebookEntry& first : book.entries)
      if (first.number == e.number) {
        if (found->target != first.target) Finding("a number found another entry than its first");
        break;
      }
    if (demo_number.empty() && IsDemo(found->target)) demo_number = e.number;
  }
  // Every line dialled as a number: the direct form of an address is checked as the modem
  // would connect to it (and is never connected to here).
  std::istringstream lines(text);
  std::string line;
  for (int n = 0; n < 256 && std::getline(lines, line); ++n) {
    const auto found = platform::LookUpNumber(book, platform::NormaliseNumber(line));
    if (found && !platform::ValidTarget(found->target))
      Finding("a dialled number leads to a bad target: " + found->target);
  }
  if (!demo_number.empty()) Dial(demo_number);
  return 0;
}

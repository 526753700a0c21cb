/*
 * Turns phonebook text and dialled digits into a connection. LoadPhonebook reads the file that
 * PhonebookPath names, and ParsePhonebook keeps the lines that pass; LookUpNumber picks the target
 * for a number, and MakeLink builds the link for it. Numbers on both sides must have gone through
 * NormaliseNumber, since the look-up compares them as plain strings. ValidTarget is the shared
 * gate: the parser and MakeLink both call it, which lets MakeLink split an address without
 * checking the result again.
 */
#include "platform/hayes/phonebook.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/com/serial_backends.h"
#include "platform/dos/dos.h"
#include "platform/hayes/demo_service.h"
#include "platform/hayes/telnet_link.h"
#include "platform/hayes/websocket_link.h"
#include "platform/machine/machine.h"

namespace platform {
namespace {

bool StartsWith(const std::string& s, const char* p) {
  return s.rfind(p, 0) == 0;
}

bool ValidPort(const std::string& p) {
  // The length test comes first so that std::stoi gets at most five digits and cannot overflow;
  // 65536 to 99999 are then turned down by value.
  if (p.empty() || p.size() > 5) return false;
  for (char c : p)
    if (!std::isdigit(uint8_t(c))) return false;
  int v = std::stoi(p);
  return v > 0 && v < 65536;
}

bool ValidHostPort(const std::string& s) {
  std::string host, port;
  return SplitHostPort(s, &host, &port) && !host.empty() && ValidPort(port);
}

// "demo" or "demo:SIDE", a side of the demo host by its name (lower-case letters).
bool ValidDemoTarget(const std::string& t) {
  if (t == "demo") return true;
  // A side name has one to fifteen letters. Whether such a side exists is not checked here.
  if (!StartsWith(t, "demo:") || t.size() == 5 || t.size() > 20) return false;
  for (char c : t.substr(5))
    if (c < 'a' || c > 'z') return false;
  return true;
}

}  // namespace

// Serves file entries and dial strings alike: "01-23 b#" becomes "0123B#". Input with none of the
// kept characters gives an empty string, which ParsePhonebook refuses as a number.
std::string NormaliseNumber(const std::string& dialled) {
  std::string out;
  for (char c : dialled) {
    char u = char(std::toupper(uint8_t(c)));
    if (std::isdigit(uint8_t(u)) || u == '*' || u == '#' || (u >= 'A' && u <= 'D'))
      out.push_back(u);
  }
  return out;
}

bool ValidTarget(const std::string& t) {
  if (ValidDemoTarget(t)) return true;
  if (StartsWith(t, "tcp:")) return ValidHostPort(t.substr(4));
  if (StartsWith(t, "telnet:")) return ValidHostPort(t.substr(7));
  if (StartsWith(t, "ws://") || StartsWith(t, "wss://")) {
    WebSocketUrl u;
    return ParseWebSocketUrl(t, &u);
  }
  return false;
}

Phonebook ParsePhonebook(const std::string& text) {
  Phonebook book;
  std::istringstream in(text);
  std::string raw;
  int line_no = 0;
  while (std::getline(in, raw)) {
    ++line_no;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string comment;
    size_t hash = std::string::npos;
    // A comment starts at a '#' that begins a word (a '#' inside a number is a digit).
    for (size_t i = 0; i < raw.size(); ++i)
      if (raw[i] == '#' && (i == 0 || raw[i - 1] == ' ' || raw[i - 1] == '\t')) {
        hash = i;
        break;
      }
    // The comment is cut off before the words are read, or its words would be taken for options.
    if (hash != std::string::npos) {
      comment = raw.substr(hash + 1);
      raw.erase(hash);
      size_t b = comment.find_first_not_of(" \t");
      comment = b == std::string::npos ? "" : comment.substr(b);
    }
    std::istringstream words(raw);
    std::string number, target, opt;
    if (!(words >> number)) continue;  // blank or comment line
    PhonebookEntry e;
    e.line = line_no;
    e.comment = comment;
    e.number = NormaliseNumber(number);
    if (e.number.empty() || !(words >> target)) {
      book.errors.push_back("line " + std::to_string(line_no) + ": needs a number and a target");
      continue;
    }
    if (!ValidTarget(target)) {
      book.errors.push_back("line " + std::to_string(line_no) + ": unknown target " + target);
      continue;
    }
    e.target = target;
    // One unknown option drops the whole entry, yet the loop runs on so that each of them gets its
    // own error.
    bool ok = true;
    while (words >> opt) {
      if (opt == "insecure" || StartsWith(opt, "ca=")) {
        e.options.push_back(opt);
      } else {
        book.errors.push_back("line " + std::to_string(line_no) + ": unknown option " + opt);
        ok = false;
      }
    }
    if (ok) book.entries.push_back(std::move(e));
  }
  return book;
}

std::string PhonebookPath() {
  auto& extra = Options().extra;
  auto it = extra.find("phonebook");
  // An empty setting counts as not given.
  if (it != extra.end() && !it->second.empty()) return it->second;
  auto p = dos::HostPath("C:\\VIDEOTEX\\PHONEBOOK.TXT");
  return p ? *p : std::string();
}

Phonebook LoadPhonebook() {
  std::string path = PhonebookPath();
  if (path.empty()) return {};
  std::ifstream f(path, std::ios::binary);
  if (!f) return {};
  std::stringstream ss;
  ss << f.rdbuf();
  return ParsePhonebook(ss.str());
}

std::optional<DialTarget> LookUpNumber(const Phonebook& book, const std::string& number) {
  for (const auto& e : book.entries)
    if (e.number == number) return DialTarget{e.target, e.options};
  // A*B*C*D#PORT: an IPv4 address and port typed on the keypad.
  size_t hash = number.find('#');
  if (hash == std::string::npos || number.find('#', hash + 1) != std::string::npos)
    return std::nullopt;
  std::string addr = number.substr(0, hash), port = number.substr(hash + 1);
  int groups = 0;
  std::string host;
  std::stringstream ss(addr);
  std::string g;
  while (std::getline(ss, g, '*')) {
    if (g.empty() || g.size() > 3) return std::nullopt;
    for (char c : g)
      if (!std::isdigit(uint8_t(c))) return std::nullopt;
    if (std::stoi(g) > 255) return std::nullopt;
    host += (groups ? "." : "") + g;
    ++groups;
  }
  // std::getline yields no empty last group, so "1*2*3*4*" also counts four and needs the test for
  // a trailing '*'. Testing the count first keeps back() off an empty addr.
  if (groups != 4 || addr.back() == '*' || !ValidPort(port)) return std::nullopt;
  return DialTarget{"tcp:" + host + ":" + port, {}};
}

std::unique_ptr<Link> MakeLink(const DialTarget& t, std::string* error) {
  if (!ValidTarget(t.target)) {
    if (error) *error = "bad target " + t.target;
    return nullptr;
  }
  if (t.target == "demo") return MakeDemoLink("prestel");
  if (StartsWith(t.target, "demo:")) return MakeDemoLink(t.target.substr(5));
  std::string host, port;
  if (StartsWith(t.target, "tcp:")) {
    SplitHostPort(t.target.substr(4), &host, &port);
    return std::make_unique<TcpLink>(host, port);
  }
  if (StartsWith(t.target, "telnet:")) {
    SplitHostPort(t.target.substr(7), &host, &port);
    return std::make_unique<TelnetLink>(host, port);
  }
  // Just the two WebSocket schemes are left at this point. Options are read nowhere else here, so
  // on other targets the parser accepts them and they have no effect. Of several ca= options the
  // last one wins.
  WebSocketOptions wo;
  for (const auto& o : t.options) {
    if (o == "insecure") wo.insecure = true;
    if (StartsWith(o, "ca=")) wo.ca_file = o.substr(3);
  }
  return MakeWebSocketLink(t.target, wo, error);
}

}  // namespace platform

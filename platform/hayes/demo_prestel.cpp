// The Prestel side of the demo host: it serves the frames of its book and routes as a viewdata
// host does. *page# (the # key arrives as "_") asks for a page, *# goes back, # alone goes to
// the next frame, a digit takes the frame's choice, ** clears a page number being keyed, *00
// and *09 send the frame again, *90# logs off. Keying a request stops the frame being sent.
// One frame asks the terminal to identify itself and shows the answer; another switches the
// terminal to a side of another dialect, or says that side is not in this build.
#include <cctype>
#include <cstring>
#include <set>

#include "platform/hayes/demo_prestel_book.h"
#include "platform/hayes/demo_service.h"

namespace platform {
namespace {

constexpr char ESC = 0x1B, DC1 = 0x11, DC4 = 0x14, US = 0x1F;
constexpr uint64_t kEnquiryWait = 5000000;  // for the answer, once the question has gone out
constexpr size_t kHistory = 32;
constexpr size_t kEntryDigits = 10;

class PrestelSide : public DemoSide {
 public:
  void Start(DemoSession& s, const std::string& from) override {
    book_ = LoadPrestelBook(DemoSources());
    columns_ = 40;  // a terminal starting or switched over has a fresh 40-column page
    if (!book_.errors.empty()) {
      ShowFaults(s);
      return;
    }
    Go(s, from.empty() ? book_.start : book_.index, false);
  }

  void Receive(DemoSession& s, uint8_t b) override {
    b &= 0x7F;
    if (reply_active_) {
      reply_ += char(b);
      if (b == '@' || reply_.size() >= 16) {
        reply_active_ = false;
        ShowAnswer(s);
      }
      return;
    }
    if (esc_) {  // ESC K and ESC J (the terminal's Home and End) mean nothing here
      esc_ = false;
      return;
    }
    if (b == ESC) {
      esc_ = true;
      return;
    }
    if (b == US) {
      if (enquiry_ != Enquiry::None) {
        reply_active_ = true;
        reply_.clear();
      }
      return;
    }
    bool hash = b == '_' || b == '#' || b == '\r';
    if (entering_) {
      if (b == '*') {  // ** starts the number again
        entry_.clear();
        ShowEntry(s);
      } else if (std::isdigit(b)) {
        if (entry_ == "0" && (b == '0' || b == '9')) {  // *00, *09: the frame again
          entering_ = false;
          Go(s, current_, false);
        } else if (entry_.size() < kEntryDigits) {
          entry_ += char(b);
          s.Send(std::string(1, char(b)));
        }
      } else if (b == 0x08 || b == 0x7F) {
        if (!entry_.empty()) {
          entry_.pop_back();
          s.Send("\b \b");
        }
      } else if (hash) {
        entering_ = false;
        Entered(s);
      }
      return;
    }
    if (b == '*') {
      entering_ = true;
      entry_.clear();
      s.Interrupt();
      ShowEntry(s);
    } else if (std::isdigit(b)) {
      const PrestelFrame* f = book_.Frame(current_);
      const std::string& to = f ? f->routes[b - '0'] : std::string();
      if (!to.empty())
        Go(s, to, true);
      else
        Message(s, "no-route", "");
    } else if (hash) {
      const PrestelFrame* f = book_.Frame(current_);
      const PrestelFrame* n = f ? book_.NextOf(*f) : book_.Frame(book_.start);
      if (n)
        Go(s, n->id, true);
      else
        Message(s, "no-next", "");
    }
  }

  void Tick(DemoSession& s) override {
    const PrestelFrame* f = book_.Frame(current_);
    if (enquiry_ == Enquiry::Due && s.Pending() == 0 && f) {
      // Who are you? (US, space, "@"): the terminal answers with the dialects it speaks. The
      // question goes out whole: a terminal left waiting after US would take the next frame's
      // first byte for part of it.
      s.Send(MessageRow("enquiry-wait", "", f->answer_row) + std::string{US, ' ', '@'});
      s.Keep();
      enquiry_ = Enquiry::Sent;
    }
    if (enquiry_ == Enquiry::Sent && s.Pending() == 0) {
      enquiry_ = Enquiry::Waiting;
      enquiry_deadline_ = s.Now() + kEnquiryWait;
    }
    // No answer, or one that never ends: keys are keys again.
    if (enquiry_ == Enquiry::Waiting && s.Now() >= enquiry_deadline_) {
      enquiry_ = Enquiry::None;
      reply_active_ = false;
      if (f) s.Send(MessageRow("enquiry-none", "", f->answer_row) + DC4);
    }
  }

  uint64_t NextDeadline() const override {
    return enquiry_ == Enquiry::Waiting ? enquiry_deadline_ : UINT64_MAX;
  }

 private:
  enum class Enquiry { None, Due, Sent, Waiting };

  void Go(DemoSession& s, const std::string& id, bool remember) {
    const PrestelFrame* f = book_.Frame(id);
    if (!f) {
      Message(s, "not-found", id);
      return;
    }
    if (f->action == PrestelFrame::Action::Switch && DialectSelector(f->side) &&
        s.HasSide(f->side)) {
      // The terminal changes dialect and the other side takes the call.
      s.Interrupt();
      s.Send(std::string{ESC, '%'} + DialectSelector(f->side) + "@");
      s.Keep();
      s.SwitchSide(f->side);
      return;
    }
    s.Interrupt();
    enquiry_ = Enquiry::None;
    reply_active_ = false;
    if (remember && !current_.empty() && current_ != id) {
      history_.push_back(current_);
      if (history_.size() > kHistory) history_.erase(history_.begin());
    }
    current_ = id;
    s.Send(FrameBytes(book_, *f, columns_, sent_.insert(id).second));
    columns_ = f->columns;
    if (f->action == PrestelFrame::Action::Enquiry) {
      // Who are you? (US, space, "@"): the terminal answers with the dialects it speaks.
      // Asked once the frame has gone down the line (Tick).
      enquiry_ = Enquiry::Due;
    } else if (f->action == PrestelFrame::Action::LogOff) {
      s.HangUp();
    }
  }

  void Entered(DemoSession& s) {
    if (entry_.empty()) {  // *#: back
      if (history_.empty()) {
        Message(s, "no-back", "");
        return;
      }
      std::string id = history_.back();
      history_.pop_back();
      Go(s, id, false);
      return;
    }
    std::string id = FrameId(entry_);
    if (book_.Frame(id))
      Go(s, id, true);
    else
      Message(s, "not-found", entry_);
  }

  // The bytes of a service message written over a row.
  std::string MessageRow(const std::string& name, const std::string& value, int row) {
    auto fill = [&](const std::string&, int) { return value; };
    return RowBytes(ServiceRow(book_, "message " + name, 40, fill), row, columns_);
  }

  void Message(DemoSession& s, const std::string& name, const std::string& value) {
    s.Send(MessageRow(name, value, 24) + DC4);
  }

  // The page number being keyed, on the bottom row, with the cursor after it.
  void ShowEntry(DemoSession& s) { s.Send(MessageRow("entry", entry_, 24) + DC1); }

  void ShowAnswer(DemoSession& s) {
    enquiry_ = Enquiry::None;
    const PrestelFrame* f = book_.Frame(current_);
    if (!f) return;
    // The answer is a space, the selectors of the dialects, then "@".
    std::string sel = reply_;
    if (!sel.empty() && sel[0] == ' ') sel.erase(0, 1);
    if (!sel.empty() && sel.back() == '@') sel.pop_back();
    std::string out;
    int row = f->answer_row;
    for (size_t i = 0; i < sel.size() && row <= 23; ++i) {
      if (sel[i] == '~' && i + 1 < sel.size() && sel[i + 1] == '~') {
        out += MessageRow("selector-ansi", "", row++);
        ++i;
      } else if (sel[i] == 'a') {
        out += MessageRow("selector-a", "", row++);
      } else if (sel[i] == 'b') {
        out += MessageRow("selector-b", "", row++);
      } else {
        char c = (sel[i] >= 0x20 && sel[i] < 0x7F && std::isalnum(uint8_t(sel[i]))) ? sel[i] : '?';
        out += MessageRow("selector-other", std::string(1, c), row++);
      }
    }
    if (sel.empty()) out += MessageRow("enquiry-none", "", row);
    s.Send(out + DC4);
  }

  // A book that did not compile: what is wrong, in plain rows, and # goes on to the start frame.
  void ShowFaults(DemoSession& s) {
    std::string out =
        std::string(1, DC4) + "\f" + ESC + "A" + "Demo host: faults in its pages\r\n\n";
    int row = 3;
    for (const auto& e : book_.errors) {
      std::string line;
      for (char c : e) line += (c >= 0x20 && c < 0x7F && !std::strchr("[\\]^_`{|}~#", c)) ? c : '?';
      for (size_t at = 0; at < line.size() && row <= 23; at += 38, ++row)
        out += ESC + std::string("G") + line.substr(at, 38) + "\r\n";
      if (row > 23) break;
    }
    s.Send(out);
    current_.clear();
  }

  PrestelBook book_;
  std::string current_;
  std::vector<std::string> history_;
  std::set<std::string> sent_;  // frames sent in this call
  int columns_ = 40;
  bool entering_ = false;
  std::string entry_;
  bool esc_ = false;
  Enquiry enquiry_ = Enquiry::None;
  uint64_t enquiry_deadline_ = 0;
  bool reply_active_ = false;
  std::string reply_;
};

}  // namespace

std::unique_ptr<DemoSide> MakePrestelDemoSide() {
  return std::make_unique<PrestelSide>();
}

}  // namespace platform

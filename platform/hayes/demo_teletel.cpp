// The Télétel side of the demo host: a "3615"-style service of Minitel pages. The function keys
// arrive as DC3 and a letter: Envoi sends what was typed (a choice, or the fields of a form one
// after the other), Suite and Retour go through the pages, Sommaire to the menu, Guide to the
// help page, Annulation clears the field, Correction takes back a character, Répétition sends
// the page again, Connexion/Fin says goodbye and hangs up. Typed characters are echoed into
// their field, those of a masked field as stars. A page can switch the terminal in-band to
// another side of the host (Prestel), which leads back here.
#include <cstring>

#include "platform/hayes/demo_service.h"
#include "platform/hayes/demo_teletel_book.h"

namespace platform {
namespace {

constexpr char ESC = 0x1B, BS = 0x08, DC3 = 0x13, FF = 0x0C, US = 0x1F;
constexpr size_t kHistory = 32;

class TeletelSide : public DemoSide {
 public:
  void Start(DemoSession& s, const std::string& from) override {
    book_ = LoadTeletelBook(DemoSources());
    if (!book_.errors.empty()) {
      ShowFaults(s);
      return;
    }
    Go(s, from.empty() ? book_.start : book_.index, false);
  }

  void Receive(DemoSession& s, uint8_t b) override {
    b &= 0x7F;
    if (csi_) {  // the cursor keys: ESC "[" ... a final letter; they mean nothing here
      if (b >= 0x40) csi_ = false;
      return;
    }
    if (esc_) {
      esc_ = false;
      csi_ = b == '[';
      return;
    }
    if (dc3_) {
      dc3_ = false;
      Key(s, char(b));
      return;
    }
    if (b == ESC) {
      esc_ = true;
    } else if (b == DC3) {
      dc3_ = true;
    } else if (b >= 0x20 && b < 0x7F) {
      Type(s, char(b));
    }
  }

 private:
  const TeletelPage* Current() const { return book_.Page(current_); }
  const TeletelField* Field() const {
    const TeletelPage* p = Current();
    return p && field_ < p->fields.size() ? &p->fields[field_] : nullptr;
  }
  bool Masked(const TeletelField& f) const { return book_.masked.count(f.name) != 0; }

  void Go(DemoSession& s, const std::string& id, bool remember) {
    const TeletelPage* p = book_.Page(id);
    if (!p) {
      Message(s, "no-page");
      return;
    }
    if (!p->side.empty() && DialectSelector(p->side) && s.HasSide(p->side)) {
      // The terminal changes dialect and the other side takes the call.
      s.Interrupt();
      s.Send(std::string{ESC, '%'} + DialectSelector(p->side) + "@");
      s.Keep();
      s.SwitchSide(p->side);
      return;
    }
    s.Interrupt();
    if (remember && !current_.empty() && current_ != id) {
      history_.push_back(current_);
      if (history_.size() > kHistory) history_.erase(history_.begin());
    }
    current_ = id;
    field_ = 0;
    // The fields of a page are typed afresh each time it is shown.
    for (const auto& f : p->fields) values_.erase(f.name);
    input_.clear();
    s.Send(TeletelPageBytes(book_, *p, values_));
    if (p->logoff) s.HangUp();
  }

  void Message(DemoSession& s, const std::string& name) {
    s.Send(TeletelMessageBytes(book_, name));
  }

  // The field being typed, shown again with what it holds, the cursor after it.
  void ShowField(DemoSession& s) {
    if (const TeletelField* f = Field()) s.Send(TeletelFieldBytes(*f, input_, Masked(*f)));
  }

  void Type(DemoSession& s, char c) {
    const TeletelField* f = Field();
    if (!f) return;
    if (int(input_.size()) >= f->width) {
      s.Send(std::string(1, 0x07));  // the field is full
      return;
    }
    input_ += c;
    s.Send(std::string(1, Masked(*f) ? '*' : c));
  }

  void Key(DemoSession& s, char letter) {
    const TeletelPage* p = Current();
    switch (letter) {
      case 'A':  // Envoi
        Send(s);
        break;
      case 'H':  // Suite
        if (p && !p->suite.empty())
          Go(s, p->suite, true);
        else
          Message(s, "no-next");
        break;
      case 'B':  // Retour
        if (p && !p->retour.empty()) {
          Go(s, p->retour, true);
        } else if (!history_.empty()) {
          const std::string id = history_.back();
          history_.pop_back();
          Go(s, id, false);
        } else {
          Message(s, "no-back");
        }
        break;
      case 'F':  // Sommaire
        Go(s, book_.index, true);
        break;
      case 'D':  // Guide
        Go(s, p && !p->guide.empty() ? p->guide : book_.guide, true);
        break;
      case 'E':  // Annulation
        input_.clear();
        ShowField(s);
        break;
      case 'G':  // Correction
        if (!input_.empty()) {
          input_.pop_back();
          s.Send(std::string{BS, '.', BS});
        }
        break;
      case 'C':  // Répétition
        if (p) s.Send(TeletelPageBytes(book_, *p, values_));
        if (p && !p->fields.empty()) ShowField(s);
        break;
      case 'I':  // Connexion/Fin
        Go(s, book_.goodbye, true);
        break;
      default:
        break;
    }
  }

  // Envoi: the field goes in and the next one is typed; after the last, the choice or the
  // page's way on.
  void Send(DemoSession& s) {
    const TeletelPage* p = Current();
    if (!p) return;
    if (const TeletelField* f = Field()) {
      values_[f->name] = input_;
      input_.clear();
      if (field_ + 1 < p->fields.size()) {
        ++field_;
        ShowField(s);
        return;
      }
      if (!p->routes.empty()) {
        auto it = p->routes.find(values_["choix"]);
        if (it == p->routes.end()) {
          field_ = p->fields.size() - 1;
          Message(s, "no-route");
          ShowField(s);
          return;
        }
        Go(s, it->second, true);
        return;
      }
    }
    if (!p->envoi.empty())
      Go(s, p->envoi, true);
    else if (!p->suite.empty())
      Go(s, p->suite, true);
    else
      Message(s, "no-envoi");
  }

  // A book that did not compile: what is wrong, in plain rows.
  void ShowFaults(DemoSession& s) {
    std::string out = std::string{FF, ESC, 'A'} + "Demo host: faults in its pages";
    int row = 3;
    for (const auto& e : book_.errors) {
      std::string line;
      for (char c : e) line += (c >= 0x20 && c < 0x7F && !std::strchr("^`~", c)) ? c : '?';
      for (size_t at = 0; at < line.size() && row <= 24; at += 40, ++row)
        out += std::string{US, char(0x40 + row), 'A', ESC, 'G'} + line.substr(at, 40);
      if (row > 24) break;
    }
    s.Send(out);
    current_.clear();
  }

  TeletelBook book_;
  std::string current_;
  std::vector<std::string> history_;
  FieldValues values_;
  size_t field_ = 0;
  std::string input_;
  bool esc_ = false, csi_ = false, dc3_ = false;
};

}  // namespace

std::unique_ptr<DemoSide> MakeTeletelDemoSide() {
  return std::make_unique<TeletelSide>();
}

}  // namespace platform

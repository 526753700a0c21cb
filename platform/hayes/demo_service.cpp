/*
 * Runs a call to the demo host inside the program, as a Link whose far end is a DemoSide object.
 * Bytes written to the link go one at a time to the side's Receive; what the side sends waits in a
 * queue until Read takes it. The side sees the link through the DemoSession interface, and a
 * switch it asks for is held back until its call has returned. The page texts come from a
 * configured folder or the built-in copy.
 */
#include "platform/hayes/demo_service.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/hayes/page_source.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The notice of a side this build does not have, from missing-side.txt: plain text rows that
// read the same in every dialect, with the side's name in the {side:N} field.
std::string MissingSideNotice(const std::string& side) {
  // Text and the side field are copied and other tokens ignored. The name is cut to the field's
  // width but not padded; without the file, the fixed sentence below is used.
  for (const auto& f : DemoSources()) {
    if (f.path != "missing-side.txt") continue;
    PageSource src = ParsePageSource(f.text, f.path);
    std::string out = "\r\n";
    for (const auto& row : src.rows) {
      for (const auto& t : row.tokens) {
        if (t.kind == SourceToken::Kind::Text) out += t.text;
        if (t.kind == SourceToken::Kind::Field && t.text == "side")
          out += side.substr(0, size_t(t.width));
      }
      out += "\r\n";
    }
    return out;
  }
  return "\r\nThe " + side + " side of the demo host is not in this build.\r\n";
}

class DemoLink : public Link, private DemoSession {
 public:
  explicit DemoLink(const std::string& side) : name_(side) {
    side_ = MakeDemoSide(side);
    if (side_)
      side_->Start(*this, "");
    else
      Send(MissingSideNotice(side));
    // Start may itself have asked for another side.
    ApplySwitch();
  }
  ~DemoLink() override = default;

  // Link
  State state() const override {
    // A hang-up shows as closed once the queue is empty, so a farewell text still gets out; Close
    // takes effect at once.
    return closed_ || (hang_up_ && out_.empty()) ? State::Closed : State::Up;
  }
  void Pump() override {
    if (closed_ || !side_) return;
    side_->Tick(*this);
    ApplySwitch();
  }
  uint64_t NextDeadline() const override {
    return side_ && !closed_ ? side_->NextDeadline() : UINT64_MAX;
  }
  bool Live() const override { return false; }
  size_t Read(uint8_t* buf, size_t n) override {
    size_t k = std::min(n, out_.size());
    for (size_t i = 0; i < k; ++i) {
      buf[i] = out_.front();
      out_.pop_front();
    }
    // Remembers whether the bytes taken ended in ESC, so Interrupt can keep the byte that
    // completes the pair.
    if (k) last_was_esc_ = buf[k - 1] == 0x1B;
    // The protected bytes are at the front and leave first; the min stops the count at 0, as when
    // 5 are protected and 8 are read.
    keep_ -= std::min(keep_, k);
    return k;
  }
  bool Write(const uint8_t* buf, size_t n) override {
    if (closed_ || hang_up_) return true;
    for (size_t i = 0; i < n; ++i) {
      if (side_) side_->Receive(*this, buf[i]);
      // Switching after each byte lets the rest of the buffer reach the new side.
      ApplySwitch();
    }
    return true;
  }
  void Close() override { closed_ = true; }

 private:
  // DemoSession
  void Send(std::string_view bytes) override {
    if (!closed_ && !hang_up_) out_.insert(out_.end(), bytes.begin(), bytes.end());
  }
  void Interrupt() override {
    // The two protections overlap at the front of the queue, so the larger one counts. With
    // nothing kept and ESC just read, 10 waiting bytes shrink to 1.
    size_t keep = std::max(keep_, size_t(last_was_esc_ ? 1 : 0));
    if (keep < out_.size()) out_.resize(keep);
  }
  void Keep() override { keep_ = out_.size(); }
  size_t Pending() const override { return out_.size(); }
  bool HasSide(const std::string& name) const override { return MakeDemoSide(name) != nullptr; }
  bool SwitchSide(const std::string& name) override {
    auto next = MakeDemoSide(name);
    if (!next) return false;
    next_ = std::move(next);
    next_name_ = name;
    return true;
  }
  void HangUp() override { hang_up_ = true; }
  uint64_t Now() const override { return NowMicros(); }

  // A switch asked for inside a side's call takes effect once that call has returned.
  void ApplySwitch() {
    // A loop, because the new side's Start may ask for a further switch. The assignment destroys
    // the old side, so none of its methods may still be running.
    while (next_) {
      std::string from = name_;
      side_ = std::move(next_);
      name_ = next_name_;
      side_->Start(*this, from);
    }
  }

  std::string name_;
  std::unique_ptr<DemoSide> side_, next_;
  std::string next_name_;
  std::deque<uint8_t> out_;
  size_t keep_ = 0;
  bool last_was_esc_ = false;
  bool hang_up_ = false, closed_ = false;
};

}  // namespace

std::vector<DemoSourceFile> DemoSources() {
  auto it = Options().extra.find("demo-pages");
  if (it == Options().extra.end() || it->second.empty()) return BuiltInDemoSources();
  std::vector<DemoSourceFile> files;
  std::error_code ec;
  fs::path root(it->second);
  // A folder that cannot be read sets `ec` and ends the walk without an exception.
  for (fs::recursive_directory_iterator e(root, ec), end; !ec && e != end; e.increment(ec)) {
    if (!e->is_regular_file() || e->path().extension() != ".txt") continue;
    std::ifstream in(e->path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // generic_string uses forward slashes on each platform, which the "prestel/" prefix test
    // needs.
    files.push_back({fs::relative(e->path(), root).generic_string(), text.str()});
  }
  // Directory order is unspecified; sorting makes the file that wins a duplicate frame id
  // predictable.
  std::sort(files.begin(), files.end(),
            [](const DemoSourceFile& a, const DemoSourceFile& b) { return a.path < b.path; });
  return files;
}

std::unique_ptr<Link> MakeDemoLink(const std::string& side) {
  return std::make_unique<DemoLink>(side);
}

}  // namespace platform

/*
 * Holds the key words that front ends and scripts push until the program takes them, oldest first.
 * Readers call Poll before they look, since that is what lets the sources push. Empty answers are
 * reported to the machine, which may then sleep.
 */
#include "platform/machine/keyboard.h"

#include <deque>

#include "platform/frontend/frontend.h"
#include "platform/machine/keyscript.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory.h"

namespace platform {
namespace {

constexpr size_t kBufferSize = 15;  // the BIOS ring holds 16 words, one always free

std::deque<uint16_t>& Buffer() {
  static std::deque<uint16_t> b;
  return b;
}

}  // namespace

void PushKey(uint16_t key_word) {
  auto& b = Buffer();
  if (b.size() >= kBufferSize) {
    if (Frontend* f = ActiveFrontend()) f->Tone(0);  // full buffer: the key is lost
    return;
  }
  b.push_back(key_word);
}

bool KeyWaiting() {
  Poll();
  if (Buffer().empty()) {
    NoteEmptyPoll();
    // NoteEmptyPoll may have waited and polled again, so a key can have arrived since the first
    // look.
    return !Buffer().empty();
  }
  return true;
}

bool KeyPending() {
  Poll();
  return !Buffer().empty();
}

uint16_t TakeKey() {
  while (Buffer().empty()) {
    Poll();
    if (Buffer().empty()) NoteEmptyPollForInput();
  }
  uint16_t k = Buffer().front();
  Buffer().pop_front();
  NoteActivity();
  return k;
}

void ClearKeyBuffer() {
  Buffer().clear();
}
int KeyBufferCount() {
  return int(Buffer().size());
}

uint8_t ShiftState() {
  return Read8(0x40, bda::kShiftState);
}
void SetShiftState(uint8_t v) {
  Write8(0x40, bda::kShiftState, v);
}

void BeginKeyWait() {
  if (Options().frontend != FrontendKind::Headless) return;
  Poll();
  // Tested after Poll, which may just have fed the script's last key.
  if (Buffer().empty() && KeyScriptExhausted()) throw PowerOff{0};
}

}  // namespace platform

// The Prestel and Télétel key tables.
#include "videotex/key_tables.h"

namespace videotex {

namespace {

namespace k = toolkit::key;

// Builds an action that only sends bytes: the command stays None and each byte gets the default
// timeout of 5 seconds unless the caller changes it afterwards, as Function and Cursor do.
KeyAction Send(std::string bytes, bool redraw = false) {
  KeyAction a;
  a.send = std::move(bytes);
  a.redraw_cursor_cell = redraw;
  return a;
}

// The bytes stay empty here, so anything a command has to send is up to whoever carries it out.
KeyAction Command(KeyCommand c) {
  KeyAction a;
  a.command = c;
  return a;
}

// Differs from an empty KeyAction, which stands for a known key that does nothing; only the
// unknown flag tells the two apart.
KeyAction Unknown() {
  KeyAction a;
  a.unknown = true;
  return a;
}

KeyAction PrestelExtended(toolkit::KeyCode code) {
  switch (code) {
    case k::kF1:
      return Command(KeyCommand::Capture);
    case k::kF5:
      return Command(KeyCommand::TelesoftNow);
    case k::kF6:
      return Command(KeyCommand::Reveal);
    case k::kF7:
      return Command(KeyCommand::Leave);
    case k::kF10:
      return Command(KeyCommand::Help);
    case k::kHome:
      return Send(
          "\x1b"
          "K",
          true);
    case k::kUp:
      // The four arrows send single control codes: 11 for up, 8 for left, 9 for right and 10 for
      // down.
      return Send("\x0b");
    case k::kPgUp:
      // The underscore is the byte for the "#" key, so this reads as *# and Ctrl-End's "*90_" as
      // *90#.
      return Send("*_", true);  // previous frame
    case k::kLeft:
      return Send("\x08");
    case k::kRight:
      return Send("\x09");
    case k::kEnd:
      return Send(
          "\x1b"
          "J",
          true);
    case k::kDown:
      return Send("\x0a");
    case k::kPgDn:
      return Send("_", true);  // next frame
    case k::kIns:
      return Send("*00", true);  // the frame again
    case k::kDel:
      return Send("**", true);  // clear the entry
    case k::kShiftF7:
      return Command(KeyCommand::Print);
    // Named codes from key:: and k:: share one switch, so a new code equal to an existing one
    // fails to compile as a duplicate case label.
    case key::kShiftF8:
      return Command(KeyCommand::SaveText);
    case key::kCtrlF2:
      return Command(KeyCommand::ToTeletel);
    case key::kCtrlF7:
      return Command(KeyCommand::PrintGraphics);
    case key::kAltF5:
      return Command(KeyCommand::TelesoftAbort);
    case key::kAltF7:
      return Command(KeyCommand::Dump);
    case k::kAltF10:
      return Command(KeyCommand::HangUp);
    case key::kCtrlEnd:
      return Send("*90_", true);  // log off
    case key::kCtrlHome:
      return Send("*0_", true);  // main index
    default:
      return Unknown();
  }
}

// DC3 and a letter: the Télétel function keys.
KeyAction Function(char letter, bool page_request) {
  // Function('H', true) gives the two bytes 0x13 0x48, a timeout of 0.1 seconds per byte and a
  // page request.
  KeyAction a = Send(std::string("\x13") + letter);
  a.send_timeout = 0.1;
  a.page_request = page_request;
  return a;
}

// Sends ESC [ 1 and the letter, a control sequence with a count of one: Cursor('C') moves one cell
// to the right. It never marks a page request.
KeyAction Cursor(char letter, bool redraw = false) {
  KeyAction a = Send(std::string("\x1b[1") + letter, redraw);
  a.send_timeout = 0.1;
  return a;
}

KeyAction TeletelExtended(toolkit::KeyCode code) {
  switch (code) {
    case k::kF1:
      return Command(KeyCommand::Capture);
    case k::kF2:
    case k::kF8:
      // These keys are accepted but do nothing; falling to the default would report them as
      // unknown.
      return KeyAction{};
    case k::kF5:
      // A Télétel service sends telesoftware as a Prestel one does: the first frame is taken
      // by hand here too.
      return Command(KeyCommand::TelesoftNow);
    case k::kF6:
      return Command(KeyCommand::Reveal);
    case k::kF7:
      return Command(KeyCommand::Leave);
    case k::kF10:
      return Command(KeyCommand::Help);
    case k::kHome:
    case key::kCtrlHome:
      // Both keys send the same bytes, but only plain Home counts as a page request and so puts a
      // separator into a capture.
      return Function('F', code == k::kHome);  // Index
    case k::kUp:
      return Cursor('A', true);
    case k::kPgUp:
      return Function('B', true);  // Previous
    case k::kLeft:
      return Cursor('D');
    case k::kRight:
      return Cursor('C');
    case k::kEnd:
    case key::kCtrlEnd:
      // Split like Home: End marks a page request, Ctrl-End sends the same bytes without one.
      return Function('I', code == k::kEnd);  // Connection/End
    case k::kDown:
      return Cursor('B');
    case k::kPgDn:
      return Function('H', true);  // Next
    case k::kIns:
      return Function('C', true);  // Repeat
    case k::kDel:
      return Function('E', true);  // Cancel
    case k::kShiftF7:
      return Command(KeyCommand::Print);
    case key::kShiftF8:
      return Command(KeyCommand::SaveText);
    case key::kCtrlF2:
      return Command(KeyCommand::ToAnsi);
    case key::kCtrlF7:
      return Command(KeyCommand::PrintGraphics);
    case key::kAltF6:
      return Function('D', false);  // Guide
    case key::kAltF9:
      return Command(KeyCommand::TelesoftAbort);
    case k::kAltF10:
      return Command(KeyCommand::HangUp);
    case key::kCtrlLeft:
      // P and @ fit the same sequence but edit instead of moving: they delete and insert one
      // character at the cursor.
      return Cursor('P');
    case key::kCtrlRight:
      return Cursor('@');
    default:
      return Unknown();
  }
}

}  // namespace

KeyAction PrestelKey(toolkit::KeyCode code, bool extended) {
  // Must come first, since the tests below would take an extended code for the character of the
  // same number.
  if (extended) return PrestelExtended(code);
  KeyAction a;
  if (code == k::kEnter) {
    a.send = kPrestelEnter;
    a.page_request = true;
  } else if (code == 10) {
    // Enter already stands for "#", so code 10 is the way to send a real carriage return.
    a.send = "\r";
  } else {
    a.send = std::string(1, char(code));
  }
  return a;
}

KeyAction TeletelKey(toolkit::KeyCode code, bool extended, bool uppercase) {
  if (extended) return TeletelExtended(code);
  KeyAction a;
  if (code == k::kEnter) {
    a.send = kTeletelEnter;
    a.page_request = true;
  } else if (code == k::kBackspace) {
    // Set directly and not through Function, so the default timeout stays and no page request is
    // marked.
    a.send =
        "\x13"
        "G";  // Correction
  } else {
    char c = char(code);
    // Only a to z change, for example 97 to 65; digits, signs and codes above 127 pass as they
    // are.
    if (uppercase && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    a.send = std::string(1, c);
  }
  return a;
}

}  // namespace videotex

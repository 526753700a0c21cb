// Telesoftware against frames of the tests' own and against the demo host: the transport code,
// a whole transfer through the Prestel and the Télétel decoder, the replies, the status row, the
// checks that fail and are answered, what a hostile service may send (long strings, names that
// climb out of the folder, frames and blocks larger than their buffers), the question before a file
// is replaced, the abort, and a download from the demo host over the built-in modem.
#include "videotex/telesoftware.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "platform/frontend/frontend.h"
#include "platform/hayes/demo_service.h"
#include "platform/hayes/telesoftware_frames.h"
#include "platform/machine/key_names.h"
#include "tests/videotex/terminal_fixture.h"
#include "videotex/key_tables.h"

namespace videotex::testing {
namespace {

namespace fs = std::filesystem;
namespace ts = platform::telesoftware;
namespace k = toolkit::key;

// ---- the transport code, on the buffer alone ---------------------------------------------

std::vector<uint8_t> DecodeAll(const std::string& raw) {
  TeleStart();
  for (unsigned char b : raw) TeleAppend(b);
  telesoft.TelePos = 1;
  telesoft.PastEnd = false;
  std::vector<uint8_t> out;
  while (telesoft.TelePos <= telesoft.TeleLength) out.push_back(TeleDecodedByte());
  return out;
}

TEST(TeleTransport, DecodesEachFormOfTheCode) {
  const struct {
    std::string raw;
    uint8_t value;
  } cases[] = {
      {"A", 0x41},        {"\x7b", 0x20},     {"\x7c\x41", 0x01}, {"\x7c\x40", 0x00},
      {"\x7c\x00", 0x40}, {"\x7c\x7f", 0x3F}, {"\x7d\x7c", 0x7C}, {"\x7d\x7f", 0x7F},
      {"\x7e\x41", 0x81}, {"\x7e\x7f", 0xBF}, {"\x7f\x41", 0xC1}, {"\x7f\x7f", 0xFF},
      {"\x7e\xc0", 0x00}, {"\x7f\x80", 0x00},
  };
  for (const auto& c : cases) {
    const auto v = DecodeAll(c.raw);
    ASSERT_EQ(v.size(), 1u) << c.raw;
    EXPECT_EQ(v[0], c.value) << c.raw;
  }
}

TEST(TeleTransport, EveryByteTravelsPrintableAndComesBackAsItWas) {
  for (int v = 0; v < 256; ++v) {
    const std::string code = ts::EncodeByte(uint8_t(v));
    for (unsigned char c : code) EXPECT_TRUE(c >= 0x20 && c <= 0x7F) << v;
    const auto back = DecodeAll(code);
    ASSERT_EQ(back.size(), 1u) << v;
    EXPECT_EQ(back[0], v);
  }
}

TEST(TeleNames, AServicesNameBecomesAPlainDosName) {
  const struct {
    std::string sent, plain;
  } cases[] = {
      {"../../x", "X"},
      {"C:\\AUTOEXEC.BAT", "AUTOEXEC.BAT"},
      {"..\\..\\WINDOWS\\WIN.INI", "WIN.INI"},
      {"/etc/passwd", "PASSWD"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD", "ABCDEFGH"},
      {"a\x01"
       "b\x1b\x7f.t\rxt",
       "AB.TXT"},
      {"..", "TELESOFT.FIL"},
      {"", "TELESOFT.FIL"},
      {"Telesoft.fil", "TELESOFT.FIL"},
      {".profile", "TELESOFT.PRO"},
      {"a b.c d", "AB.CD"},
      {"game.tar.gz", "GAME.TAR"},
      {"PRN", "_PRN"},
      {"lpt1.txt", "_LPT1.TXT"},
      {"CON", "_CON"},
      {"nul.", "_NUL"},
      {"COM3", "_COM3"},
      {"\xe9t\xe9.txt", "T.TXT"},
      {"ok_{1}~!.$$$", "OK_{1}~!.$$$"},
  };
  for (const auto& c : cases) EXPECT_EQ(PlainTeleName(c.sent), c.plain) << c.sent;
}

TEST(TeleKeys, F5TakesTheFirstFrameAndTheAbortKeyStopsInBothDialects) {
  EXPECT_EQ(PrestelKey(k::kF5, true).command, KeyCommand::TelesoftNow);
  EXPECT_EQ(TeletelKey(k::kF5, true, false).command, KeyCommand::TelesoftNow);
  EXPECT_EQ(PrestelKey(key::kAltF5, true).command, KeyCommand::TelesoftAbort);
  EXPECT_EQ(TeletelKey(key::kAltF9, true, false).command, KeyCommand::TelesoftAbort);
}

// ---- the engine on a page, replies collected ----------------------------------------------

std::string replies;  // what the engine sent the service

class TelesoftTest : public TerminalTest {
 protected:
  void Begin(bool teletel = false) {
    Start({"none"});
    PrepareProgram();
    fs::create_directories(home_ / "DOWN");
    core::config.DownloadDirectory = "C:\\DOWN\\";
    terminal.TerminalMode = teletel ? kModeTeletel : kModePrestel;
    terminal.TeletelDialect = teletel;
    TerminalStart();
    if (teletel && CurrentDialect().PageReset) CurrentDialect().PageReset();
    replies.clear();
    telesoft.ReplySend = [](uint8_t b, double) { replies += char(b); };
  }

  // Bytes as the line brings them, to the decoder of the page's dialect.
  static void Feed(const std::string& bytes) {
    for (unsigned char b : bytes) CurrentDialect().DecodeByte(b);
  }
  // A frame as the line brings it.
  static void FeedFrame(const std::string& frame) { Feed(ts::Framed(frame)); }

  // The service offers a transfer: the information and reply-codes frame, then F5.
  void Activate(const std::string& repeat = "*00", const std::string& error = "*01",
                const std::string& next = "_") {
    FeedFrame(ts::InformationFrame("FILE", "") + ts::ReplyCodesFrame(repeat, error, next));
    EXPECT_FALSE(telesoft.TeleActive);
    HandleTerminalKey(k::kF5, true);
    ASSERT_TRUE(telesoft.TeleActive);
    ASSERT_EQ(replies, next);
    replies.clear();
  }

  static std::string Header(const std::string& name, int blocks, uint8_t continue_mode = 0) {
    ts::HeaderFields h;
    h.title = "a test";
    h.name = name;
    h.blocks = uint8_t(blocks);
    h.continue_mode = continue_mode;
    return ts::HeaderFrame(h);
  }

  // The whole of `data` in blocks of `size`, the header with the first and the reply codes
  // with the last.
  static std::vector<std::string> FramesOf(const std::string& name, const std::string& data,
                                           size_t size, uint8_t continue_mode = 0) {
    std::vector<std::string> frames;
    const int n = int((data.size() + size - 1) / size);
    for (int i = 0; i < n; ++i) {
      std::string f = i == 0 ? Header(name, n, continue_mode) : "";
      f += ts::BlockFrame(i + 1, data.substr(size_t(i) * size, size));
      if (i == n - 1) f += ts::ReplyCodesFrame("*00", "*01", "_");
      frames.push_back(f);
    }
    return frames;
  }

  std::string Download(const std::string& name) const { return ReadHostFile("DOWN/" + name); }
  std::set<std::string> DownloadFolder() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(home_ / "DOWN"))
      names.insert(e.path().filename().string());
    return names;
  }

  // The pixels of row 25.
  static std::vector<uint32_t> StatusBand() {
    platform::Framebuffer fb;
    platform::RenderScreen(fb);
    const size_t from = size_t(fb.width) * size_t(fb.height) * 24 / 25;
    return std::vector<uint32_t>(fb.pixels.begin() + long(from), fb.pixels.end());
  }
  static std::vector<uint32_t> PageBand() {
    platform::Framebuffer fb;
    platform::RenderScreen(fb);
    const size_t to = size_t(fb.width) * size_t(fb.height) * 24 / 25;
    return std::vector<uint32_t>(fb.pixels.begin(), fb.pixels.begin() + long(to));
  }
  // Row 25 as a message in a colour leaves it.
  static std::vector<uint32_t> MessageBand(int n, int colour) {
    display::ShowStatusMessage(core::support.MessageTable[size_t(n)], page.Palette[colour]);
    return StatusBand();
  }
};

std::string AllBytes(size_t n, unsigned seed) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += char(i & 0xFF);
  std::shuffle(s.begin(), s.end(), std::mt19937(seed));
  return s;
}

TEST_F(TelesoftTest, AWholeTransferWritesTheFileAndAnswersEachFrame) {
  Begin();
  Activate();
  const std::string data = AllBytes(768, 1);
  const auto frames = FramesOf("data.bin", data, 300);
  ASSERT_EQ(frames.size(), 3u);
  FeedFrame(frames[0]);
  EXPECT_TRUE(telesoft.FileOpen);
  EXPECT_TRUE(TeleInProgress());
  EXPECT_EQ(telesoft.TeleFileName, "DATA.BIN");
  EXPECT_EQ(telesoft.BlockCount, 1);
  EXPECT_EQ(telesoft.BlockTotal, 3);
  EXPECT_EQ(replies, "_");
  // The status row names the file and counts the blocks.
  const std::string status = TeleStatusText();
  EXPECT_EQ(status.substr(1, 8), "DATA.BIN");
  EXPECT_EQ(status.substr(51), "1/3");
  EXPECT_NE(status.find("telesoftware"), std::string::npos);
  // The bytes of an active transfer are stored, not drawn.
  const auto page_before = PageBand();
  FeedFrame(frames[1]);
  EXPECT_EQ(PageBand(), page_before);
  EXPECT_EQ(replies, "__");
  EXPECT_EQ(telesoft.BlockCount, 2);
  FeedFrame(frames[2]);
  EXPECT_EQ(replies, "___");
  EXPECT_FALSE(telesoft.FileOpen);
  EXPECT_FALSE(telesoft.TeleActive);
  EXPECT_EQ(Download("DATA.BIN"), data);
  EXPECT_EQ(DownloadFolder(), std::set<std::string>{"DATA.BIN"});
  // Message 104 in green says so.
  const auto shown = StatusBand();
  EXPECT_EQ(shown, MessageBand(104, 2));
}

TEST_F(TelesoftTest, ATeletelServicesTransferIsTakenAsAPrestelOneIsAndAltF9StopsIt) {
  Begin(true);
  ASSERT_TRUE(terminal.TeletelDialect);
  Feed("\x0c\x1f\x41\x41\x1b\x42Telechargement");  // a page with text at row 1
  Activate();
  const std::string data = AllBytes(500, 7);
  const auto frames = FramesOf("minitel.bin", data, 250);
  const auto page_before = PageBand();
  FeedFrame(frames[0]);
  // The frame's bytes are not drawn on a Télétel page either (the header reset the page).
  EXPECT_EQ(replies, "_");
  EXPECT_EQ(telesoft.BlockCount, 1);
  const auto page_after_header = PageBand();
  FeedFrame(frames[1]);
  EXPECT_EQ(PageBand(), page_after_header);
  EXPECT_NE(page_before, page_after_header);
  EXPECT_EQ(replies, "__");
  EXPECT_EQ(Download("MINITEL.BIN"), data);
  EXPECT_FALSE(telesoft.TeleActive);
  // A second transfer, stopped with Alt-F9 after its first block.
  replies.clear();
  Activate();
  FeedFrame(FramesOf("stop.bin", data, 250)[0]);
  ASSERT_TRUE(telesoft.FileOpen);
  HandleTerminalKey(key::kAltF9, true);
  EXPECT_FALSE(telesoft.FileOpen);
  EXPECT_FALSE(telesoft.TeleActive);
  EXPECT_EQ(Download("STOP.BIN"), data.substr(0, 250));
  // Télétel pages go on being drawn after it.
  Feed(
      "\x0c\x1f\x41\x41"
      "Encore");
  EXPECT_NE(PageBand(), page_after_header);
}

TEST_F(TelesoftTest, RepliesWithACountOfZeroKeepTheirValueAndLongStringsKeepWhatFits) {
  Begin();
  Activate("*00", "*01", "_");
  FeedFrame(ts::ReplyCodesFrame("", "", "#"));
  EXPECT_EQ(telesoft.ReplyRepeat, "*00");
  EXPECT_EQ(telesoft.ReplyError, "*01");
  EXPECT_EQ(telesoft.ReplyNext, "#");
  EXPECT_EQ(replies, "#");
  // Counts of 223 against replies of 80: the first 80 are kept, and the whole count is read,
  // so the frame after the strings is where it should be.
  const std::string a(223, 'a'), b(223, 'b'), c(223, 'c');
  replies.clear();
  FeedFrame(ts::ReplyCodesFrame(a, b, c));
  EXPECT_EQ(telesoft.ReplyRepeat, std::string(80, 'a'));
  EXPECT_EQ(telesoft.ReplyError, std::string(80, 'b'));
  EXPECT_EQ(replies, std::string(80, 'c'));
  // A name of 223 characters: its first 30 are kept, the header's check still holds.
  replies.clear();
  telesoft.ReplyNext = "_";
  FeedFrame(Header(std::string(200, 'n') + std::string(23, 'x'), 1) + ts::BlockFrame(1, "hello") +
            ts::ReplyCodesFrame("*00", "*01", "_"));
  EXPECT_EQ(replies, "_");
  EXPECT_EQ(Download("NNNNNNNN"), "hello");
}

TEST_F(TelesoftTest, AnEmptyNameWritesTelesoftFil) {
  Begin();
  Activate();
  FeedFrame(Header("", 1) + ts::BlockFrame(1, "x") + ts::ReplyCodesFrame("*00", "*01", "_"));
  EXPECT_EQ(Download("TELESOFT.FIL"), "x");
}

TEST_F(TelesoftTest, HostileNamesStayPlainNamesInsideTheDownloadFolder) {
  Begin();
  const std::string names[] = {"../../x",
                               "C:\\AUTOEXEC.BAT",
                               std::string(40, 'L'),
                               std::string("bad\x01\x1b\x7f\x0d\x0a.n\x08m", 12),
                               "..\\..\\..\\KOLVANE.INI",
                               "PRN",
                               "/tmp/evil",
                               ".."};
  for (const auto& name : names) {
    Activate();
    FeedFrame(Header(name, 1) + ts::BlockFrame(1, name) + ts::ReplyCodesFrame("*00", "*01", "_"));
    EXPECT_EQ(replies, "_") << name;
    replies.clear();
  }
  EXPECT_EQ(DownloadFolder(),
            (std::set<std::string>{"X", "AUTOEXEC.BAT", "LLLLLLLL", "BAD.NM", "KOLVANE.INI", "_PRN",
                                   "EVIL", "TELESOFT.FIL"}));
  EXPECT_EQ(Download("AUTOEXEC.BAT"), "C:\\AUTOEXEC.BAT");
  // Nothing outside the folder: the home holds what it held before.
  std::set<std::string> home;
  for (const auto& e : fs::directory_iterator(home_)) home.insert(e.path().filename().string());
  EXPECT_EQ(home, (std::set<std::string>{"DOWN", "VIDEOTEX"}));
  EXPECT_FALSE(fs::exists(home_ / "VIDEOTEX" / "KOLVANE.INI"));
  EXPECT_FALSE(fs::exists(home_ / "AUTOEXEC.BAT"));
}

TEST_F(TelesoftTest, AnExistingFileIsReplacedOnlyAfterYes) {
  Begin();
  WriteHostFile("DOWN/KEEP.TXT", "the user's own");
  const auto frame = Header("keep.txt", 1) + ts::BlockFrame(1, "from the service") +
                     ts::ReplyCodesFrame("*00", "*01", "_");
  Activate();
  platform::PushKey(platform::KeyForChar('N'));
  FeedFrame(frame);
  EXPECT_EQ(Download("KEEP.TXT"), "the user's own");
  EXPECT_EQ(replies, "0_");  // the service is told the transfer is off
  EXPECT_FALSE(telesoft.TeleActive);
  EXPECT_FALSE(telesoft.FileOpen);
  EXPECT_EQ(StatusBand(), MessageBand(103, 1));

  replies.clear();
  Activate();
  platform::PushKey(platform::KeyForChar(uint8_t(core::support.YesKey)));
  FeedFrame(frame);
  EXPECT_EQ(Download("KEEP.TXT"), "from the service");
  EXPECT_EQ(replies, "_");
}

TEST_F(TelesoftTest, ABadDataCheckIsAnsweredWithTheErrorReplyAndTheBlockSentAgainIsWrittenOnce) {
  Begin();
  Activate();
  const std::string data = AllBytes(600, 2);
  const auto frames = FramesOf("again.bin", data, 200);
  FeedFrame(frames[0]);
  std::string bad = ts::BlockFrame(2, data.substr(200, 200), ts::BlockFaults{false, true});
  FeedFrame(bad);
  EXPECT_EQ(replies, "_*01");
  EXPECT_EQ(telesoft.BlockCount, 1);
  EXPECT_EQ(ReadHostFile("DOWN/AGAIN.BIN").size(), 200u);  // block 1, nothing of block 2
  FeedFrame(frames[1]);
  FeedFrame(frames[2]);
  EXPECT_EQ(replies, "_*01__");
  EXPECT_FALSE(telesoft.FileOpen);
  EXPECT_EQ(Download("AGAIN.BIN"), data);
}

TEST_F(TelesoftTest, TheFirstFrameSentAgainMakesItsFileAgainWithoutAQuestion) {
  Begin();
  Activate();
  const std::string data = AllBytes(400, 6);
  const auto frames = FramesOf("first.bin", data, 200);
  platform::PushKey(platform::KeyForChar('N'));  // a question would take it and say no
  // Block 1 fails its data check, then its header's: each time the service sends the whole
  // first frame, header and all, again.
  FeedFrame(Header("first.bin", 2) +
            ts::BlockFrame(1, data.substr(0, 200), ts::BlockFaults{false, true}));
  FeedFrame(Header("first.bin", 2) +
            ts::BlockFrame(1, data.substr(0, 200), ts::BlockFaults{true, false}));
  EXPECT_EQ(replies, "*01*00");
  // ... and once with a header of its own that fails its check.
  std::string bad_header = Header("first.bin", 2);
  bad_header.back() ^= 0x01;
  FeedFrame(bad_header + ts::BlockFrame(1, data.substr(0, 200)));
  EXPECT_EQ(replies, "*01*00*00");
  FeedFrame(frames[0]);
  FeedFrame(frames[1]);
  EXPECT_EQ(replies, "*01*00*00__");
  EXPECT_EQ(Download("FIRST.BIN"), data);
  EXPECT_EQ(platform::KeyBufferCount(), 1);  // no question was asked
}

TEST_F(TelesoftTest, ABadBlockHeaderIsAnsweredWithTheRepeatReplyAndTheCountStaysRight) {
  Begin();
  Activate();
  const std::string data = AllBytes(600, 3);
  const auto frames = FramesOf("hdr.bin", data, 200);
  FeedFrame(frames[0]);
  FeedFrame(ts::BlockFrame(2, data.substr(200, 200), ts::BlockFaults{true, false}));
  EXPECT_EQ(replies, "_*00");
  EXPECT_EQ(telesoft.BlockCount, 1);
  FeedFrame(frames[1]);
  EXPECT_EQ(telesoft.BlockCount, 2);
  FeedFrame(frames[2]);
  // The reply-codes frame after the last block completes the file.
  EXPECT_FALSE(telesoft.FileOpen);
  EXPECT_FALSE(telesoft.TeleActive);
  EXPECT_EQ(Download("HDR.BIN"), data);
}

TEST_F(TelesoftTest, AHeaderThatFailsItsCheckIsAskedForAgainAndTheTransferGoesOn) {
  Begin();
  Activate();
  std::string bad_header = Header("late.txt", 1);
  bad_header.back() ^= 0x01;  // the check byte (a plain character here)
  FeedFrame(bad_header + ts::BlockFrame(1, "late"));
  EXPECT_EQ(replies, "*00");
  EXPECT_TRUE(telesoft.TeleError);
  // Only the header's state went: the transfer is active and keeps its replies.
  EXPECT_TRUE(telesoft.TeleActive);
  EXPECT_FALSE(telesoft.HeaderSeen);
  EXPECT_EQ(telesoft.ReplyNext, "_");
  EXPECT_TRUE(DownloadFolder().empty());
  // The repeated header is processed as it arrives.
  FeedFrame(Header("late.txt", 1) + ts::BlockFrame(1, "late") +
            ts::ReplyCodesFrame("*00", "*01", "_"));
  EXPECT_EQ(replies, "*00_");
  EXPECT_EQ(Download("LATE.TXT"), "late");
}

TEST_F(TelesoftTest, AnInformationFrameThatFailsItsCheckIsAskedForAgain) {
  Begin();
  Activate("*09", "*01", "_");
  std::string info = ts::InformationFrame("x", "y");
  info.back() ^= 0x01;
  FeedFrame(info + ts::ReplyCodesFrame("*00", "*01", "#"));
  EXPECT_EQ(replies, "*09");
  EXPECT_TRUE(telesoft.TeleError);
  EXPECT_EQ(telesoft.ReplyNext, "_");  // the reply codes behind it were not read
}

TEST_F(TelesoftTest, ADataBlockWhileNoFileIsOpenIsIgnored) {
  Begin();
  // F5 over a data frame that came without its header.
  FeedFrame(ts::BlockFrame(1, "stray"));
  HandleTerminalKey(k::kF5, true);
  EXPECT_EQ(replies, "");
  EXPECT_EQ(telesoft.BlockCount, 0);
  EXPECT_TRUE(DownloadFolder().empty());
  // A block after a transfer that ended in continue mode: the transfer stays active.
  Activate();
  for (const auto& f : FramesOf("one.txt", "one", 10, 2)) FeedFrame(f);
  EXPECT_EQ(Download("ONE.TXT"), "one");
  EXPECT_TRUE(telesoft.TeleActive);
  replies.clear();
  FeedFrame(ts::BlockFrame(2, "more"));
  EXPECT_EQ(replies, "");
  EXPECT_EQ(Download("ONE.TXT"), "one");
  // ... and the next file of the run is taken.
  telesoft.ReplyNext = "_";
  for (const auto& f : FramesOf("two.txt", "two", 10, 2)) FeedFrame(f);
  EXPECT_EQ(Download("TWO.TXT"), "two");
}

TEST_F(TelesoftTest, FramesAndBlocksLargerThanTheirBuffersAreRefused) {
  Begin();
  Activate();
  const auto frames = FramesOf("big.bin", AllBytes(400, 4), 200);
  FeedFrame(frames[0]);
  replies.clear();
  // A frame of 3000 bytes: the buffer takes 2048 and the frame is refused.
  FeedFrame(ts::BlockFrame(2, std::string(3000, 'z')));
  EXPECT_EQ(replies, "*01");
  EXPECT_EQ(telesoft.BlockCount, 1);
  // A block whose length says more than the frame holds, up to 65535 (a block longer than its
  // 2048-byte buffer cannot come in a frame that fits the frame buffer).
  for (int length : {2049, 65535, 300}) {
    replies.clear();
    ts::FrameBuilder b('B');
    b.Byte(2).Byte(0).Byte(uint8_t(length & 0xFF)).Byte(uint8_t(length >> 8)).String("").Check();
    for (int i = 0; i < 200; ++i) b.Byte('q');
    b.Check();
    FeedFrame(b.Bytes());
    EXPECT_EQ(replies, "*01") << length;
    EXPECT_EQ(telesoft.BlockCount, 1) << length;
  }
  // Nothing of it was written, and the transfer goes on.
  replies.clear();
  FeedFrame(frames[1]);
  EXPECT_EQ(replies, "_");
  EXPECT_EQ(Download("BIG.BIN"), AllBytes(400, 4));
}

TEST_F(TelesoftTest, AFileThatCannotBeCreatedEndsTheTransfer) {
  Begin();
  core::config.DownloadDirectory = "C:\\NOWHERE\\";
  Activate();
  FeedFrame(Header("x.txt", 1) + ts::BlockFrame(1, "x"));
  EXPECT_EQ(replies, "0_");
  EXPECT_FALSE(telesoft.TeleActive);
  EXPECT_FALSE(telesoft.FileOpen);
  EXPECT_EQ(StatusBand(), MessageBand(75, 1));
}

TEST_F(TelesoftTest, TheAbortKeyClosesTheFileAndResetsTheTransfer) {
  Begin();
  Activate();
  const auto frames = FramesOf("cut.bin", AllBytes(600, 5), 200);
  FeedFrame(frames[0]);
  ASSERT_TRUE(telesoft.FileOpen);
  // The terminal sends "0_" on the line itself; here there is none.
  HandleTerminalKey(key::kAltF5, true);
  EXPECT_FALSE(telesoft.FileOpen);
  EXPECT_FALSE(telesoft.TeleActive);
  EXPECT_TRUE(telesoft.ReplyNext.empty());
  EXPECT_EQ(Download("CUT.BIN"), AllBytes(600, 5).substr(0, 200));
  // A frame that comes after the abort is not processed.
  replies.clear();
  FeedFrame(frames[1]);
  EXPECT_EQ(replies, "");
}

// ---- the demo host's download ----------------------------------------------------------

std::string line_replies;  // what the engine sent, on its way to the line

const std::string& DemoFile() {
  for (const auto& f : platform::BuiltInDemoSources())
    if (f.path == "telesoftware/kolvane.txt") return f.text;
  static const std::string none;
  return none;
}

TEST_F(TerminalTest, TheDemoHostsDownloadArrivesWholeAfterOneBlockIsSentAgain) {
  StartWithDemoCall();
  fs::create_directories(home_ / "DOWN");
  core::config.DownloadDirectory = "C:\\DOWN\\";
  line_replies.clear();
  telesoft.ReplySend = [](uint8_t b, double s) {
    line_replies += char(b);
    serial::LineSend(b, s);
  };
  ASSERT_FALSE(DemoFile().empty());
  const fs::path file = home_ / "DOWN" / "KOLVANE.TXT";
  int most_blocks = 0;
  plan_.When("the welcome frame", [] { return PageShows("KOLVANE"); }, {"\"*800_\""})
      .When("the telesoftware frame", [] { return PageShows("Telesoftware"); }, {"F5"})
      .When(
          "the file is complete",
          [&] {
            most_blocks = std::max<int>(most_blocks, telesoft.BlockCount);
            return fs::exists(file) && !telesoft.FileOpen && !telesoft.TeleActive;
          },
          {"F7"}, 300);
  plan_.total_limit = 900;
  ASSERT_TRUE(RunTerminal());
  EXPECT_EQ(ReadHostFile("DOWN/KOLVANE.TXT"), DemoFile());
  // F5 asks for the first data frame; each good block asks for the next, the damaged third
  // block for itself again; the last frame's reply codes end the file without a reply.
  EXPECT_EQ(line_replies,
            "_"
            "_"
            "_"
            "*00"
            "_"
            "_"
            "_");
  EXPECT_EQ(most_blocks, 6);
}

// The line paced at the call's speed, as a user has it, so that a key typed during the download
// arrives between its frames: on an unpaced line the whole exchange takes no machine time.
class PacedTerminalTest : public TerminalTest {
 protected:
  void BeforePowerOn() override { platform::Options().pace_line = true; }
};

TEST_F(PacedTerminalTest, TheAbortKeyStopsTheDemoHostsDownload) {
  StartWithDemoCall();
  int blocks_at_abort = 0;
  fs::create_directories(home_ / "DOWN");
  core::config.DownloadDirectory = "C:\\DOWN\\";
  // F5 once the whole frame, with its hidden reply codes, has come down the line.
  plan_.When("the welcome frame", [] { return PageShows("KOLVANE"); }, {"\"*800_\""})
      .When("the telesoftware frame", [] { return PageShows("Telesoftware"); }, {})
      .After(15, {"F5"})
      .When(
          "two blocks",
          [&] {
            blocks_at_abort = telesoft.BlockCount;
            return blocks_at_abort >= 2;
          },
          {"A-F5"}, 300)
      .When(
          "the host's answer", [] { return PageShows("Transfer stopped"); }, {"F7"}, 60);
  plan_.total_limit = 600;
  ASSERT_TRUE(RunTerminal());
  EXPECT_FALSE(telesoft.FileOpen);
  EXPECT_FALSE(telesoft.TeleActive);
  EXPECT_EQ(blocks_at_abort, 2);
  EXPECT_EQ(ReadHostFile("DOWN/KOLVANE.TXT"), DemoFile().substr(0, 400));
}

}  // namespace
}  // namespace videotex::testing

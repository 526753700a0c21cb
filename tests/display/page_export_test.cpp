// Saving the page as text: the IBM PC characters of a Télétel page, the spaces of a Prestel
// page, pages added to the end of the file, the name dialogue, and a write that fails.
#include "display/page_export.h"

#include <unistd.h>

#include <filesystem>

#include "../videotex/teletel_fixture.h"
#include "core/config.h"
#include "platform/dos/dos.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/machine.h"
#include "videotex/prestel_decoder.h"

namespace display::testing {
namespace {

using videotex::page;
using videotex::testing::TeletelTest;

std::string Line(const std::string& text) {
  return text + std::string(40 - text.size(), ' ') + "\r\n";
}

std::string BlankLines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += Line("");
  return s;
}

std::string ReadDosFile(const std::string& path) {
  const platform::dos::Handle h = platform::dos::Open(path, platform::dos::Mode::Read);
  if (h < 0) return "<missing>";
  std::string s(size_t(platform::dos::Size(h)), '\0');
  platform::dos::Read(h, s.data(), uint32_t(s.size()));
  platform::dos::Close(h);
  return s;
}

class PageExport : public TeletelTest {
 protected:
  void SetUp() override {
    TeletelTest::SetUp();
    page_export = PageExportState{};
    core::config.DownloadDirectory.clear();
  }
  static void Type(const std::string& keys) {
    for (char c : keys) platform::PushKey(platform::KeyWord(0, uint8_t(c)));
  }
  // "Déjà vu, l'été" and a row of mosaics.
  static void AccentPage() {
    Feed(
        "D\x19"
        "Bej\x19"
        "Aa vu, l'\x19"
        "Bet\x19"
        "Be" +
        At(2, 1) + "\x0e\x5f\x5f\x5f\x0f" + "ok" + At(3, 1) +
        "\x19"
        "Cete \x19Kc\x19"
        "#\x19"
        "0\x19-");
  }
};

TEST_F(PageExport, TeletelAccentsBecomeIbmPcCharacters) {
  AccentPage();
  const std::string expected = Line("D\x82j\x85 vu, l'\x82t\x82") + Line("   ok") +
                               Line("\x88te \x87\x9C\xF8\x18") + BlankLines(21);
  EXPECT_EQ(PageText(), expected);
}

TEST_F(PageExport, ExportingTwiceAddsThePageAgain) {
  AccentPage();
  ASSERT_EQ(AppendPageText("PAGES.ASC"), ExportResult::kDone);
  ASSERT_EQ(AppendPageText("PAGES.ASC"), ExportResult::kDone);
  const std::string text = ReadDosFile("PAGES.ASC");
  size_t lines = 0;
  for (size_t i = 0; (i = text.find("\r\n", i)) != std::string::npos; i += 2) ++lines;
  EXPECT_EQ(lines, 48u);
  EXPECT_EQ(text, PageText() + PageText());
  EXPECT_FALSE(platform::dos::Exists("PAGES.AS$"));
}

TEST_F(PageExport, ThePrestelPageOfTheSameLettersExportsSpaces) {
  videotex::terminal.TeletelDialect = 0;
  videotex::ResetPrestelDecoder();
  videotex::ClearPage();
  // The codes an accented letter has on a Télétel page have no place in a Prestel text file;
  // in a mosaic row only the capitals show.
  for (unsigned char b : std::string("D\x04j\x01 vu\r\n\x1bQ\x7f"
                                     "ABCabc\r\n"))
    videotex::DecodePrestelByte(b);
  videotex::IdleRedraw();
  const std::string text = PageText();
  EXPECT_EQ(text.substr(0, 42), Line("D j  vu"));
  EXPECT_EQ(text.substr(42, 42), Line("  ABC"));
}

TEST_F(PageExport, TheDialogueAsksForTheNameAndKeepsIt) {
  platform::dos::MkDir("DOWN");
  core::config.DownloadDirectory = "C:\\DOWN";
  AccentPage();
  // Letters, digits and "_" only, at most eight of them; the name goes in upper case.
  Type("pa.ge_1234567\r");
  ExportPageText();
  EXPECT_EQ(page_export.ExportName, "PAGE_123");
  EXPECT_EQ(ReadDosFile("C:\\DOWN\\PAGE_123.ASC"), PageText());
  // The next export offers the same name; Enter keeps it and adds the page.
  Type("\r");
  ExportPageText();
  EXPECT_EQ(ReadDosFile("C:\\DOWN\\PAGE_123.ASC"), PageText() + PageText());
  // Esc writes nothing.
  Type("other\x1b");
  ExportPageText();
  EXPECT_FALSE(platform::dos::Exists("C:\\DOWN\\OTHER.ASC"));
  // A file that cannot be created (no such folder) is only heard.
  core::config.DownloadDirectory = "C:\\NOWHERE";
  Type("x\r");
  ExportPageText();
  EXPECT_FALSE(platform::dos::Exists("C:\\NOWHERE\\X.ASC"));
}

TEST_F(PageExport, AWriteThatFailsLeavesTheFileAndTheProgram) {
  AccentPage();
  ASSERT_EQ(AppendPageText("FULL.ASC"), ExportResult::kDone);
  const std::string before = ReadDosFile("FULL.ASC");
  // The page is written under a temporary name first: make that a full disk.
  const auto temp = std::filesystem::path(platform::Options().home) / "FULL.AS$";
  std::filesystem::create_symlink("/dev/full", temp);
  EXPECT_EQ(AppendPageText("FULL.ASC"), ExportResult::kWriteFailed);
  EXPECT_EQ(ReadDosFile("FULL.ASC"), before);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temp)));
  // Through the dialogue: the program goes on after saying so, until a key (the last one
  // here) or two seconds.
  std::filesystem::create_symlink("/dev/full", temp);
  Type("full\rz");
  ExportPageText();
  EXPECT_EQ(platform::KeyBufferCount(), 0);
  EXPECT_EQ(ReadDosFile("FULL.ASC"), before);
}

}  // namespace
}  // namespace display::testing

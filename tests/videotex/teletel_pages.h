// Small Télétel pages of the tests' own, each showing one feature, for the golden pictures and
// the redraw tests.
#pragma once

#include <string>
#include <vector>

namespace videotex::testing {

struct OwnPage {
  const char* name;
  std::string bytes;
};

namespace teletel_bytes {
inline std::string Esc(char c) {
  return std::string{'\x1b', c};
}
inline std::string At(int row, int col) {
  return std::string{'\x1f', char(0x40 + row), char(0x40 + col)};
}
inline std::string Rep(int n) {
  return std::string{'\x12', char(0x40 + n)};
}
const std::string kSo = "\x0e", kSi = "\x0f", kSs2 = "\x19", kCan = "\x18";
}  // namespace teletel_bytes

inline std::vector<OwnPage> OwnTeletelPages() {
  using namespace teletel_bytes;
  std::vector<OwnPage> pages;
  {
    // The background of a zone starts at the space after the colour, not before.
    std::string s = "\x0c" + At(1, 1) + Esc('F') + "Zone background";
    s += At(3, 1) + Esc('Q') + "before" + " after the space " + Esc('T') + " blue" + Esc('P') +
         " black";
    s += At(5, 1) + Esc('V') + " cyan zone" + Esc('A') + " red text on cyan";
    s += At(7, 1) + Esc('S') + " " + Esc('D') + "underline" + Esc('Z') + " starts " + Esc('Y') +
         " stops";
    s += At(9, 1) + "old text here" + At(9, 4) + Esc('U') + " ";  // a delimiter put before text
    s += At(11, 1) + Esc(']') + " inverse " + Esc('\\') + " normal " + Esc('R') + Esc(']') +
         " green inverse";
    pages.push_back({"own-zone-background", s});
  }
  {
    // Mosaic backgrounds apply at once; text after a mosaic keeps its background.
    std::string s = "\x0c" + Esc('G') + "Mosaic zones";
    s += At(3, 1) + kSo + Esc('Q') + Esc('G') + "\x7f\x7f\x7f" + Esc('T') + Esc('C') + "+,-/" +
         kSi + "text after" + kSo + Esc('P') + " " + kSi + "black";
    s += At(5, 1) + kSo + Esc('W') + Esc('D');
    for (int c = 0x20; c < 0x40; ++c) s += char(c);
    s += At(6, 1) + kSo + Esc('W') + Esc('D');
    for (int c = 0x60; c < 0x80; ++c) s += char(c);
    s += At(8, 1) + kSo + Esc('Z') + Esc('U') + Esc('B');
    for (int c = 0x20; c < 0x40; ++c) s += char(c);
    s += At(9, 1) + kSo + Esc('Z') + Esc('U') + Esc('B');
    for (int c = 0x60; c < 0x80; ++c) s += char(c);
    s += At(11, 1) + kSo + Esc('R') + Esc('A') + "\x5f" + Rep(9) + Esc('S') + Esc('E') + "\x5f" +
         Rep(9) + Esc('V') + Esc('D') + "\x5f" + Rep(9);
    // A mosaic zone concealed from its space on.
    s += At(13, 1) + kSo + Esc('W') + Esc('A') + "\x5f\x5f" + Esc('X') + " " + "\x5f\x5f\x5f" +
         Esc('_') + " " + "\x5f";
    pages.push_back({"own-mosaic-zones", s});
  }
  {
    // Double width, height and size, in row 24 too; double height refused in row 1 (no row
    // above it), carried there by cursor moves, and in the service row.
    std::string s = "\x0c" + At(1, 1) + Esc('M') + "row 1: DH refused";
    s += At(20, 30) + Esc('M') + std::string(19, '\x0b') + "row 1";  // carried up: normal
    s += At(3, 1) + Esc('M') + Esc('B') + "Double height, row 3";
    s += At(5, 1) + Esc('N') + Esc('C') + "Double width";
    s += At(8, 1) + Esc('O') + Esc('F') + "Size";
    s += At(8, 20) + Esc('O') + Esc(']') + "Inv";
    s += At(11, 1) + Esc('O') + Esc('E') + Esc('Z') + " Underlined ";
    s += At(14, 39) + Esc('N') + Esc('G') + "AB";  // A just fits, B goes on in row 15
    s += At(24, 1) + Esc('O') + Esc('A') + "Row 24" + Esc('M') + Esc('G') + " double height";
    s += "\x1f@A" + Esc('O') + Esc('C') + "Service row: normal size" + kCan + "\n";
    pages.push_back({"own-double-size", s});
  }
  {
    // Accents and signs of the supplementary set, composed with SS2.
    std::string s = "\x0c" + Esc('G') + "Accents and signs (SS2)";
    s += At(3, 1) + "D" + kSs2 + "Be" + "j" + kSs2 + "Aa" + " vu, c'" + kSs2 + "Bet" + kSs2 + "Ba" +
         "it l'" + kSs2 + "Bet" + kSs2 + "Be.";
    s += At(5, 1) + "Gr" + kSs2 + "Ae" + "ve, " + kSs2 + "Cetre, No" + kSs2 + "He" + "l, ma" +
         kSs2 + "Ci" + "tre, na" + kSs2 + "Hi" + "f";
    s += At(7, 1) + "h" + kSs2 + "Co" + "tel, o" + kSs2 + "Au, s" + kSs2 + "Cu" + "r, " + kSs2 +
         "Kc" + "a, " + kSs2 + "Hu, " + kSs2 + "Ho, " + kSs2 + "Ha";
    s += At(9, 1) + kSs2 + "z" + "uvre, " + kSs2 + "j" + "IL, Stra" + kSs2 + "{" + "e";
    s += At(11, 1) + "Signs: " + kSs2 + "# " + kSs2 + "$ " + kSs2 + "& " + kSs2 + "' " + kSs2 +
         "0 " + kSs2 + "1 " + kSs2 + "8";
    s += At(13, 1) + "Arrows: " + kSs2 + ", " + kSs2 + "- " + kSs2 + ". " + kSs2 + "/";
    s += At(15, 1) + Esc('N') + Esc('C') + "D" + kSs2 + "Be" + "j" + kSs2 + "Aa" + " " + Esc('O') +
         "F" + kSs2 + "Ce" + "te";
    pages.push_back({"own-accents", s});
  }
  {
    // Repetition of text and mosaic characters.
    std::string s = "\x0c" + Esc('G') + "Repetition (REP)";
    s += At(3, 1) + Esc('B') + "=" + Rep(38);
    s += At(5, 1) + kSo + Esc('C') + "\x5f" + Rep(9) + Esc('A') + "\x23" + Rep(9) + Esc('D') +
         "\x7c" + Rep(9);
    s += At(7, 1) + Esc('F') + "abc" + Rep(5) + " x" + Rep(1) + " y" + "\x12\x40";
    s += At(9, 30) + Esc('E') + "wrap" + "*" + Rep(20);  // the repetition goes on in row 10
    pages.push_back({"own-repetition", s});
  }
  {
    // Scroll mode: the page moves up at the bottom; page mode wraps to the top.
    std::string s = "\x0c" + Esc(':') + "iC" + At(1, 1) + Esc('G') + "Scroll mode";
    for (int i = 1; i <= 30; ++i) {
      s += "\r\n" + Esc(char('A' + i % 7)) + "line " + std::to_string(i);
      if (i % 4 == 0) s += kSo + Esc('Q') + "\x5f\x5f" + kSi;
    }
    s += Esc(':') + "jC" + "\r\n" + Esc('C') + "page mode: top row";
    pages.push_back({"own-scroll", s});
  }
  {
    // Concealed zones, hidden until revealed or unmasked.
    std::string s = "\x0c" + Esc('G') + "Masking";
    s += At(3, 1) + "Answer:" + Esc('X') + " forty-two" + Esc('_') + " shown";
    s += At(5, 1) + Esc('T') + Esc('X') + " hidden on blue" + Esc('_') + Esc('P') + " shown";
    s += At(7, 1) + Esc('X') + Esc('N') + " WIDE " + Esc('L') + Esc('_') + " end";
    s += At(9, 1) + Esc('X') + " one" + Esc('_') + " two" + Esc('X') + " three" + Esc('_') +
         " four" + Esc('X') + " five" + Esc('_') + " six";
    pages.push_back({"own-masking", s});
    pages.push_back({"own-masking-unmasked", s + Esc('#') + " _"});
    pages.push_back({"own-masking-masked-again", s + Esc('#') + " _" + Esc('#') + " X"});
  }
  {
    // Flashing text, normal and inverse.
    std::string s = "\x0c" + Esc('G') + "Flash";
    s += At(3, 1) + Esc('H') + "flashing" + Esc('I') + " steady " + Esc('A') + Esc('H') + "red";
    s += At(5, 1) + Esc(']') + Esc('H') + "inverse flash" + Esc('I') + " inverse steady";
    s += At(7, 1) + Esc('O') + Esc('H') + Esc('C') + "BIG" + Esc('I') + " big";
    s += At(10, 1) + kSo + Esc('H') + Esc('F') + "\x5f\x5f\x5f" + Esc('I') + "\x5f\x5f\x5f";
    s += At(12, 1) + Esc('X') + Esc('H') + " concealed flash" + Esc('I') + Esc('_') + " shown";
    pages.push_back({"own-flash", s});
  }
  {
    // The service row (row 0, shown in row 25) beside a page.
    std::string s = "\x0c" + Esc('G') + "Service row below";
    s += "\x1f@A" + Esc('C') + "3615 KOLVANE" + Esc('G') + " - " + Esc('F') + "Sommaire" + kCan +
         "\n";
    s += At(3, 1) + Esc('B') + "back on the page";
    pages.push_back({"own-service-row", s});
  }
  {
    // Insertion and deletion of characters and rows (CSI @, P, L, M) and erasing (CSI K).
    std::string s = "\x0c" + Esc('G') + "CSI";
    s += At(3, 1) + "0123456789abcdefghij" + At(3, 5) + Esc('[') + "3@" + Esc('B') + "XYZ";
    s += At(5, 1) + "0123456789abcdefghij" + At(5, 5) + Esc('[') + "3P";
    s += At(7, 1) + "row seven" + At(8, 1) + "row eight" + At(8, 1) + Esc('[') + "L";
    s += At(11, 1) + std::string(40, '#') + At(11, 10) + Esc('[') + "K" + Esc('[') + "1D" +
         Esc('[') + "1K";
    s += Esc('[') + "13;20H" + Esc('C') + "at row 13, column 20";
    pages.push_back({"own-csi", s});
  }
  return pages;
}

// The in-tree corpus pages the golden pictures show, for their variety.
inline const std::vector<std::string>& CorpusTeletelPages() {
  static const std::vector<std::string> pages = {"bwanafr-3610_vdts_atari.vdt",
                                                 "bwanafr-3610_vdts_lion.vdt",
                                                 "bwanafr-3610_vdts_meteo.vdt",
                                                 "xtel-truf.vdt",
                                                 "xtel-courtoisie.vdt",
                                                 "xrey-pack_vdt_leGrenier_arkanoid.vdt",
                                                 "xrey-pack_vdt_leGrenier_iminitel.vdt",
                                                 "xtel-hendrix.vdt"};
  return pages;
}

}  // namespace videotex::testing

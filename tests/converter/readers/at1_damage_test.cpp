// Damaged and hostile Type 1 files: truncated and corrupted PFB files,
// absurd segment lengths, counts and matrices, malformed charstrings, and
// memory that cannot be had. None may crash or hang; where the outcome is
// defined it is checked.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "converter/core/convert_state.h"
#include "converter/core/pentet.h"
#include "converter/readers/at1.h"
#include "converter/readers/at1_state.h"
#include "platform/dosfs/dosfs.h"
#include "platform/memory/block.h"
#include "tests/converter/readers/reader_env.h"

using namespace readers_test;

namespace {

// eexec and charstring encryption as published: the inverse of Decode.
std::string Encrypt(const std::string& plain, std::uint16_t r, int leadBytes) {
  // The lead bytes are zeros put before the text, and a decoder throws them away after decryption.
  // They are encrypted like the rest, so they also move the key on before the first real byte.
  std::string in = std::string(std::size_t(leadBytes), '\0') + plain;
  std::string out;
  for (unsigned char p : in) {
    unsigned char c = std::uint8_t(p ^ (r >> 8));
    // The key advances on the cipher byte, not the plain one, so a decoder that sees only cipher
    // bytes can follow it. The unsigned constants keep the product from overflowing an int, and
    // the cast reduces it modulo 65536.
    r = std::uint16_t((c + r) * 52845u + 22719u);
    out += char(c);
  }
  return out;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // The loop variable is unsigned so that bytes from 0x80 up give a valid index; 0xD9 becomes
  // "d9".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A charstring record as the private part holds it: "<n> RD <bytes>".
std::string CharString(const std::vector<int>& code) {
  std::string bytes;
  // Codes are plain ints so that tests can mix N() values, operators and raw bytes up to 255 in
  // one list.
  for (int b : code) bytes += char(b);
  std::string enc = Encrypt(bytes, 4330, 4);
  // The count includes the four lead bytes: the four codes of subroutine 0 in kSubrs give "8 RD "
  // and eight encrypted bytes.
  return std::to_string(enc.size()) + " RD " + enc;
}

// Number encodings of the charstring language.
int N(int v) { return v + 139; }  // -107..107 only
// Operators lie below 32, while N() gives 32 to 246, so the two cannot be confused. ESC takes a
// second byte: ESC, 16 is callothersubr and ESC, 6 is seac.
enum Op { HSBW = 13, RMOVETO = 21, RLINETO = 5, ENDCHAR = 14, CALLSUBR = 10, RETURN = 11, ESC = 12 };

// The encoding argument must bring its own "def". The text ends right after the eexec line,
// because the encrypted part has to follow it directly.
std::string Clear(const std::string& matrix = "0.001 0 0 0.001 0 0",
                  const std::string& encoding = "StandardEncoding def") {
  return "%!PS-AdobeFont-1.0: Damaged\n/FontName /Damaged def\n/FontMatrix [" + matrix +
         "] readonly def\n/Encoding " + encoding + "\ncurrentdict end\ncurrentfile eexec\n";
}

// The subrs argument starts with the count and "array", which lets a case give a false count such
// as "-1 array".
std::string Private(const std::string& subrs, const std::string& chars) {
  return "dup /Private 8 dict dup begin\n/Subrs " + subrs + "\nND\n/CharStrings 5 dict dup begin\n" + chars +
         "end\nmark currentfile closefile\n";
}

// The plain form: clear text, then the private part encrypted as one
// unbroken hexadecimal text.
std::string PlainFont(const std::string& clear, const std::string& priv) {
  return clear + Hex(Encrypt(priv, 55665, 4)) + "\ncleartomark\n";
}

const std::string kSubrs = "1 array\ndup 0 " + CharString({N(100), N(0), RLINETO, RETURN}) + " NP\n";
std::string Chr(const char* name, const std::vector<int>& code) {
  return std::string("/") + name + " " + CharString(code) + " ND\n";
}
// B moves by 0 0 and then calls subroutine 0, so a correct reading has exactly two points, the
// move and the line. That makes it a probe for the Subrs as well as for the character itself.
const std::string kGoodB = Chr("B", {N(0), N(50), HSBW, N(0), N(0), RMOVETO, N(0), CALLSUBR, ENDCHAR});

class AT1DamageTest : public ReaderTest {};

struct DamageCase {
  const char* what;
  std::string font;
  int prep;                         // expected PrepAT1Font result
  // Order matters: the case with A, C, D and B in the file expects 65, 67, 68, 66.
  std::vector<std::uint16_t> keys;  // keys delivered, in order
  const char* box;                  // a message that must have been shown, or null
};

TEST_F(AT1DamageTest, MalformedFonts) {
  // Where a damaged charstring stands before kGoodB, the arrival of key 66 shows that the reader
  // found its place again. In the Encoding case 8#102 is octal for 66, so B keeps its usual key.
  const std::vector<DamageCase> cases = {
      {"a sound font", PlainFont(Clear(), Private(kSubrs, kGoodB)), 1, {66}, nullptr},
      {"an empty file", "", 0, {}, "properly"},
      {"text that is no font", "hello world\n", 0, {}, "properly"},
      {"no Subrs at all",
       PlainFont(Clear(), "dup /Private 8 dict dup begin\n/CharStrings 1 dict\n"),
       0,
       {},
       "properly"},
      {"a charstring before the Subrs",
       PlainFont(Clear(), kGoodB + Private(kSubrs, kGoodB)),
       0,
       {},
       "properly"},
      {"a negative Subrs count", PlainFont(Clear(), Private("-1 array\n", kGoodB)), 0, {}, "properly"},
      {"an absurd Subrs count", PlainFont(Clear(), Private("99999 array\n", kGoodB)), 0, {}, "properly"},
      {"a FontMatrix of zeros", PlainFont(Clear("0 0 0 0 0 0"), Private(kSubrs, kGoodB)), 0, {}, "properly"},
      {"a negative FontMatrix",
       PlainFont(Clear("-0.001 0 0 -0.001 0 0"), Private(kSubrs, kGoodB)),
       0,
       {},
       "properly"},
      {"a FontMatrix beyond 16-bit units",
       PlainFont(Clear("1e-30 0 0 1e-30 0 0"), Private(kSubrs, kGoodB)),
       0,
       {},
       "properly"},
      {"a FontMatrix without its bracket",
       "/FontMatrix 0.001 0 0 0.001 0 0 def\n" + PlainFont(Clear("x"), Private(kSubrs, kGoodB)),
       0,
       {},
       "properly"},
      {"a subroutine of two bytes",
       PlainFont(Clear(), Private("2 array\ndup 1 2 RD xx NP\n" + kSubrs.substr(8), kGoodB)),
       1,
       {66},
       nullptr},
      {"a subroutine number beyond the count",
       PlainFont(Clear(),
                 Private("1 array\ndup 5 " + CharString({RETURN}) + " NP\n" + kSubrs.substr(8), kGoodB)),
       1,
       {66},
       "properly"},
      {"a charstring of three bytes",
       PlainFont(Clear(), Private(kSubrs, "/A 3 RD xxx ND\n" + kGoodB)),
       1,
       {66},
       "too complex"},
      {"a charstring longer than the file",
       PlainFont(Clear(), Private(kSubrs, kGoodB + "/C 30000 RD ")),
       1,
       {66},
       "too complex"},
      {"numbers cut off at the end of the charstring",
       PlainFont(Clear(), Private(kSubrs, Chr("A", {N(0), N(50), HSBW, 255, 1, 2}) +
                                              Chr("C", {N(0), N(50), HSBW, 247}) +
                                              Chr("D", {N(0), N(50), HSBW, ESC}) + kGoodB)),
       1,
       {65, 67, 68, 66},
       nullptr},
      {"callothersubr asking for more arguments than the stack holds",
       PlainFont(Clear(), Private(kSubrs, Chr("A", {N(0), N(50), HSBW, N(100), N(3), ESC, 16}) + kGoodB)),
       1,
       {66},
       "properly"},
      {"a flex point with no move before it and a flex end without points",
       PlainFont(Clear(), Private(kSubrs, Chr("A", {N(0), N(50), HSBW, N(0), N(2), ESC, 16, N(50), N(1), N(2),
                                                    N(3), N(0), ESC, 16}) +
                                              kGoodB)),
       1,
       {66},
       "properly"},
      {"seac with codes outside every table",
       PlainFont(Clear(),
                 Private(kSubrs,
                         Chr("A", {N(0), N(50), HSBW, N(0), N(0), N(0), N(-5), 249, 200, ESC, 6}) + kGoodB)),
       1,
       {65, 66},
       nullptr},
      {"an Encoding with codes out of range and a bad radix",
       PlainFont(
           Clear("0.001 0 0 0.001 0 0",
                 "256 array\ndup 300 /X put\ndup -5 /Y put\ndup 99#5 /Z put\ndup 8#102 /B put\nreadonly def"),
           Private(kSubrs, kGoodB)),
       1,
       {66},
       nullptr},
      {"an Encoding larger than 256 codes is no Encoding",
       PlainFont(Clear("0.001 0 0 0.001 0 0", "300 array\nreadonly def"), Private(kSubrs, kGoodB)),
       1,
       {66},
       nullptr},
  };
  for (const auto& c : cases) {
    // Messages add up, so those of the case before must go first or they could satisfy this case's
    // check.
    ClearBoxes();
    PutFile("DAMAGED.PFA", c.font);
    // A start value of -1 is neither result, so a preparation that sets nothing fails the
    // comparison.
    int prep = -1;
    std::vector<Glyph> glyphs = ReadType1File("DAMAGED.PFA", &prep);
    EXPECT_EQ(prep, c.prep) << c.what;
    std::vector<std::uint16_t> keys;
    for (const auto& g : glyphs) keys.push_back(g.key);
    EXPECT_EQ(keys, c.keys) << c.what;
    // A null box leaves messages unchecked; it does not demand that there are none.
    if (c.box) {
      EXPECT_GE(BoxesWith(c.box), 1) << c.what;
    }
    if (!c.prep) {
      EXPECT_TRUE(Conv().bSourceClosedByReader) << c.what;
    }
    const Glyph* b = FindGlyph(glyphs, 66);
    // B is missing when the preparation fails, and the key comparison above already covers that,
    // so null is no error here.
    if (b) {
      EXPECT_EQ(b->points.size(), 2u) << c.what;
    }
  }
}

// Every prefix of a PFB file, and the PFB with its segment headers
// damaged, or bytes flipped: whatever comes out, nothing crashes or hangs.
TEST_F(AT1DamageTest, TruncatedAndCorruptedPfb) {
  const std::string pfb = AssemblePfb(FixtureText("cases.txt"));
  // A fixture that was not assembled would otherwise leave hardly any variants to try.
  ASSERT_GT(pfb.size(), 1000u);
  std::vector<std::pair<std::string, std::string>> variants;
  // Lengths run 0, 41, 82 and so on, starting with the empty file.
  for (std::size_t n = 0; n < pfb.size(); n += 41)
    variants.push_back({"prefix " + std::to_string(n), pfb.substr(0, n)});
  // A segment header is 6 bytes: 128, the type, and a length of four bytes, lowest first. Only the
  // two low bytes are read, which is enough for a text segment below 64 KiB; the two assertions
  // that follow confirm that the offset is right.
  std::size_t bin = 6 + (std::uint8_t(pfb[2]) | (std::uint8_t(pfb[3]) << 8));  // the binary segment's header
  ASSERT_EQ(std::uint8_t(pfb[bin]), 128);
  ASSERT_EQ(std::uint8_t(pfb[bin + 1]), 2);
  // The new bytes replace as many old ones in a copy, so everything behind them stays at its
  // offset.
  auto with = [&](std::size_t at, const std::string& bytes) {
    std::string s = pfb;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  variants.push_back({"binary segment of 4 GiB", with(bin + 2, "\xff\xff\xff\xff")});
  // The zeros need an explicit count, since a string made from a literal would end at the first
  // zero.
  variants.push_back({"binary segment of 0 bytes", with(bin + 2, std::string(4, '\0'))});
  variants.push_back({"unknown segment type", with(bin + 1, "\x07")});
  variants.push_back({"text segment of 4 GiB", with(2, "\xff\xff\xff\xff")});
  variants.push_back({"end of file segment first", with(1, "\x03")});
  // The fixed seed gives the same flips on every run, so a failing variant can be repeated by its
  // number.
  std::uint32_t seed = 12345;
  for (int i = 0; i < 150; ++i) {
    std::string s = pfb;
    for (int k = 0; k < 4; ++k) {
      seed = seed * 1103515245u + 12345u;
      // Positions start after the binary segment's header, which leaves the first two headers
      // whole; later headers can be hit. Byte and bit come from different bits of the seed: its
      // first step gives 3554416254, so the first flip is of bit 7.
      std::size_t at = bin + 6 + (seed >> 8) % (pfb.size() - bin - 6);
      s[at] = char(s[at] ^ (1 << ((seed >> 4) & 7)));
    }
    variants.push_back({"flipped bits " + std::to_string(i), s});
  }
  for (const auto& [what, bytes] : variants) {
    PutFile("BROKEN.PFB", bytes);
    int prep = -1;
    std::vector<Glyph> glyphs = ReadType1File("BROKEN.PFB", &prep);
    // Either result is acceptable for damaged bytes; -1 would mean that none was set.
    EXPECT_TRUE(prep == 0 || prep == 1) << what;
    for (const auto& g : glyphs) EXPECT_LE(g.points.size(), std::size_t(AT1_MAX_POINTS)) << what;
    ClearBoxes();
  }
}

TEST_F(AT1DamageTest, OutOfMemory) {
  const std::string pfb = AssemblePfb(FixtureText("cases.txt"));
  PutFile("CASES.PFB", pfb);

  std::string lm;
  // This font is not copied with PutFile, so its host path has to be turned into a name that Open
  // accepts.
  ASSERT_TRUE(plat::dosfs::FromHost(LmType1Dir() + "/lmr10.pfb", &lm));
  struct Case {
    const char* what;
    std::string font;
    unsigned failAt;  // counted from the start of the preparation
  };
  // The preparation's allocations: the two Subrs tables, the Subrs block,
  // then its growths (the Latin Modern Subrs need many).
  const std::vector<Case> cases = {{"Subrs table", "CASES.PFB", 1},
                                   {"Subrs block", "CASES.PFB", 3},
                                   {"first growth of the Subrs block", lm, 4},
                                   {"a later growth of the Subrs block", lm, 20}};
  for (const Case& c : cases) {
    ClearBoxes();
    plat::HFILE h = Open(c.font);
    ASSERT_NE(h, plat::HFILE_ERROR);
    std::uint16_t em = 0;
    // The count is set after the file is opened, so that allocation 1 is the first one of the
    // preparation.
    plat::FailNthAllocation(c.failAt);
    EXPECT_EQ(PrepAT1Font(h, &em), 0) << c.what;
    // Zero switches the failure off before anything else allocates.
    plat::FailNthAllocation(0);
    EXPECT_EQ(BoxesWith("Out of memory"), 1) << c.what;
    EXPECT_EQ(BoxesWith("properly"), 1) << c.what;
    // After a failed preparation the test does not call CloseAT1Font, since the reader has closed
    // the source itself.
    EXPECT_TRUE(Conv().bSourceClosedByReader) << c.what;
  }

  // In the character loop: the first allocation of a call is the copy of
  // the charstring, the second the pentet buffer.
  ClearBoxes();
  plat::HFILE h = Open("CASES.PFB");
  std::uint16_t em = 0;
  ASSERT_EQ(PrepAT1Font(h, &em), 1);
  plat::Block b;
  std::int16_t w = 0;
  std::uint16_t key = 0;
  ASSERT_EQ(ParseAT1Font(h, &b, &w, &key), 1);
  EXPECT_EQ(key, 32);
  // No pentet buffer for A: A is skipped with a message, B comes.
  plat::FailNthAllocation(2);
  // A's copy succeeds and its pentet buffer fails; the same call then goes on to B, so one call
  // passes over one character and delivers the next.
  ASSERT_EQ(ParseAT1Font(h, &b, &w, &key), 1);
  plat::FailNthAllocation(0);
  EXPECT_EQ(key, 66);
  EXPECT_TRUE(b);
  EXPECT_EQ(BoxesWith("Out of memory"), 1);
  // No copy of the charstring: the font ends there.
  plat::FailNthAllocation(1);
  EXPECT_EQ(ParseAT1Font(h, &b, &w, &key), 0);
  plat::FailNthAllocation(0);
  // The count runs on from the ClearBoxes before this part: one message for A and one for the copy
  // that failed here.
  EXPECT_EQ(BoxesWith("Out of memory"), 2);
  // The preparation succeeded this time, so closing falls to the test, even though the last call
  // returned 0.
  CloseAT1Font(h);
}

}  // namespace

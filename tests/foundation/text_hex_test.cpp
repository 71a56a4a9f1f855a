#include "foundation/text_hex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/byte_printers.h"

namespace {

struct StripCase {
  const char* text;
  char stop;
  const char* remove;
  const char* expected;
};

TEST(StripBlanksOutsideQuotes, Cases) {
  const StripCase cases[] = {
      {"key = \"a b\" ; c", ';', "", "key=\"a b\""},
      {"  name\t=\tvalue\r\n", ';', "", "name=value"},  // the line break is not kept
      {"a b\nc d", '\0', "", "ab"},                     // LF ends the text
      {"a b\rc d", '\0', "", "ab"},                     // so does CR
      {"\"x ; y\" z", ';', "", "\"x "},                 // the stop ends it even inside quotes
      {"\"open quote  kept", ';', "", "\"open quote  kept"},
      {"a,b[c] d", ';', ",[]", "abcd"},                 // remove set applies everywhere
      {"\"a,b\",c", ';', ",", "\"ab\"c"},
      {"n = \"a b\" , 7", ';', "\"", "n=a b,7"},   // quotes in the set still guard blanks
      {"Имя = \"Иван Ив\" ;x", ';', "в", "Имя=\"Иан И\""},  // whole UTF-8 letters
      {"", ';', "", ""},
      {";all comment", ';', "", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    StripBlanksOutsideQuotes(text, c.stop, c.remove);
    EXPECT_EQ(text, c.expected) << "input: " << c.text;
  }
}

TEST(StripBlanksOutsideQuotes, NulEndsTheText) {
  std::string text("a b\0c d", 7);
  StripBlanksOutsideQuotes(text, ';');
  EXPECT_EQ(text, "ab");
}

TEST(MatchPrefixNoCase, Cases) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"-CONNECT", "-connect", 8}, {"-con", "-connect", 4}, {"-connect", "-con", 4},
      {"-c", "-x", 0},             {"", "-connect", 0},     {"-connect", "", 0},
      {"-conX", "-connect", 0},    {"ПОРТ", "порт", 4},      {"порт=3", "ПОРТ", 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchPrefixNoCase(c.a, c.b), c.expected) << c.a << " / " << c.b;
  }
}

TEST(CountLeadingBlanks, BlanksAndTabs) {
  EXPECT_EQ(CountLeadingBlanks(""), 0);
  EXPECT_EQ(CountLeadingBlanks("abc"), 0);
  EXPECT_EQ(CountLeadingBlanks(" \t \tx y"), 4);
  EXPECT_EQ(CountLeadingBlanks("   "), 3);
  EXPECT_EQ(CountLeadingBlanks("\nx"), 0);
}

TEST(ExtractWord, Cases) {
  struct Case {
    const char* text;
    int n;
    const char* delimiters;
    const char* expected;
  };
  const Case cases[] = {
      {",a,,b,c", 2, ",", "b"}, {",a,,b,c", 1, ",", "a"}, {",a,,b,c", 3, ",", "c"},
      {",a,,b,c", 4, ",", ""},  {"a,b", 3, ",", ""},      {"a,b", 0, ",", ""},
      {"", 1, ",", ""},         {",,,", 1, ",", ""},      {"COM3 9600;8", 2, " ;", "9600"},
      {"COM3 9600;8", 3, " ;", "8"}, {"один—два", 2, "—", "два"},  // a multi-byte delimiter
      {"abc", 1, "", "abc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractWord(c.text, c.n, c.delimiters), c.expected) << c.text << " #" << c.n;
  }
}

TEST(HexDigits, EveryCharacter) {
  for (int v = 0; v < 256; ++v) {
    const char c = static_cast<char>(v);
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    EXPECT_EQ(IsHexDigit(c), hex) << v;
    if (!hex) {
      EXPECT_EQ(HexCharToNibble(c), 0) << v;
    }
  }
  EXPECT_EQ(HexCharToNibble('7'), 7);
  EXPECT_EQ(HexCharToNibble('B'), 11);
  EXPECT_EQ(HexCharToNibble('f'), 15);
  for (unsigned v = 0; v < 16; ++v) {
    EXPECT_EQ(HexCharToNibble(NibbleToHexChar(v)), v);
  }
  EXPECT_EQ(NibbleToHexChar(0xAB), 'B');  // only the low 4 bits count
  EXPECT_EQ(NibbleToHexChar(10), 'A');
  EXPECT_EQ(HexCharsToByte('3', 'c'), 0x3C);
  EXPECT_EQ(HexCharsToByte('G', '5'), 0x05);  // an invalid digit counts as 0
  EXPECT_EQ(HexCharsToByte('F', ':'), 0xF0);
}

// A typed hexadecimal field is read whole or refused: never cut to its last
// digits, never a slip read as 0.
TEST(ReadHexField, WholeOrRefused) {
  const struct {
    const char* text;
    size_t max_digits;
    std::optional<uint32_t> value;
  } cases[] = {
      {"12AB", 8, 0x12ABu},          {"12ab", 8, 0x12ABu},      {" 0x0800E800 ", 8, 0x0800E800u},
      {"0XFF", 2, 0xFFu},           {"FFFFFFFF", 8, 0xFFFFFFFFu}, {" 800E900", 8, 0x0800E900u},
      {"0", 8, 0u},                 {"", 8, std::nullopt},      {" ", 8, std::nullopt},
      {"0x", 8, std::nullopt},      {"123456789", 8, std::nullopt}, {"100", 2, std::nullopt},
      {"12G4", 8, std::nullopt},    {"12 34", 8, std::nullopt}, {"-1", 8, std::nullopt},
      {"x12", 8, std::nullopt},     {"0x0x12", 8, std::nullopt}, {"123456789", 12, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadHexField(c.text, c.max_digits), c.value);
  }
  EXPECT_EQ(HexFieldRefusal(" 12G4 ", 8),
            "Значение «12G4» не принято: введите от 1 до 8 шестнадцатеричных цифр (0..9, A..F)");
  EXPECT_EQ(HexFieldRefusal("100", 2), "Значение «100» не принято: введите от 1 до 2 шестнадцатеричных цифр (0..9, A..F)");
}

TEST(BytesToHex, UpperCaseWithoutSeparator) {
  const uint8_t bytes[] = {0x00, 0x0A, 0xFF, 0x5c};
  EXPECT_EQ(BytesToHex(bytes, 4), "000AFF5C");
  EXPECT_EQ(BytesToHex(bytes, 0), "");
  EXPECT_EQ(BytesToHex(nullptr, 4), "");
}

struct HexCase {
  const char* text;
  size_t count;
  int result;
  const char* bytes;  // expected buffer contents (when result is 1)
};

TEST(HexToBytes, Cases) {
  const HexCase cases[] = {
      {"0A 1b", 2, 1, "0A 1B"},
      {"00 11 22", 3, 1, "00 11 22"},
      {"001122", 3, 1, "00 11 22"},
      {"  0a", 1, 1, "0A"},         // blanks before a byte are skipped
      {"0G", 1, 0, ""},             // not a hex digit
      {"G0", 1, 0, ""},
      {"0 A", 1, 0, ""},            // no blank between the digits of a byte
      {"0A1", 2, 0, ""},            // odd digit count: too short
      {"0A 1", 2, 0, ""},           // long enough, but the last byte lacks a digit
      {"0A   ", 2, 0, ""},          // only blanks where the second byte should be
      {"", 1, 0, ""},
      {"0A", 0, 0, ""},             // count 0
      {"0A1B2C-garbage", 2, 1, "0A 1B"},  // overlong: the rest is not looked at
      {"\t0A", 1, 0, ""},           // only a blank is skipped, not a tab
      {"0x1F", 1, 0, ""},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> buffer(c.count + 1, 0xEE);
    EXPECT_EQ(HexToBytes(c.text, buffer.data(), c.count), c.result) << '"' << c.text << '"';
    if (c.result == 1) {
      EXPECT_EQ(testsupport::HexOf(buffer.data(), c.count), c.bytes) << c.text;
    }
    EXPECT_EQ(buffer[c.count], 0xEE) << "wrote past the count: " << c.text;
  }
}

TEST(HexToBytes, NullBufferFails) { EXPECT_EQ(HexToBytes("0A", nullptr, 1), 0); }

TEST(HexToBytes, RoundTripWithBytesToHex) {
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  const std::string hex = BytesToHex(all.data(), all.size());
  ASSERT_EQ(hex.size(), 512u);
  std::vector<uint8_t> back(256);
  ASSERT_EQ(HexToBytes(hex, back.data(), back.size()), 1);
  EXPECT_EQ(back, all);
}

// The packet texts of the line-block and Ethernet-block test windows: how the
// odd inputs read, and where it parts from HexTextToBytes (digits in pairs).
TEST(CommaHexTextToBytes, OddTexts) {
  const struct {
    const char* text;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> in_pairs;  // HexTextToBytes of the same text
  } cases[] = {
      {"12,FF,5A", {0x12, 0xFF, 0x5A}, {0x12, 0xFF, 0x5A}},
      {"a1,fE", {0xA1, 0xFE}, {0xA1, 0xFE}},          // either case
      {"1,,2", {0x01, 0x00, 0x02}, {0x01, 0x02}},     // an empty byte is 0
      {",", {0x00}, {}},
      {"ff,", {0xFF}, {0xFF}},                        // nothing after the last comma
      {"1,2", {0x01, 0x02}, {0x01, 0x02}},            // lone digits
      {"333", {0x33}, {0x33, 0x03}},                  // older digits fall off
      {"5aff0", {0xF0}, {0x5A, 0xFF, 0x00}},
      {"1 2  3", {0x23}, {0x01, 0x02, 0x03}},         // blanks are no separators
      {"a1, 2 ,x3", {0xA1, 0x02, 0x03}, {0xA1, 0x02, 0x03}},
      {"12G3", {0x23}, {0x12, 0x03}},                 // other characters are ignored
      {"1;2", {0x12}, {0x01, 0x02}},
      {"\xd0\x90\xd0\x91,7", {0x00, 0x07}, {0x07}},  // UTF-8 letters are ignored
      {"", {}, {}},
      {" x ", {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CommaHexTextToBytes(c.text, 254), c.bytes) << c.text;
    EXPECT_EQ(HexTextToBytes(c.text, 254), c.in_pairs) << c.text;
  }
}

// A text of more bytes than its field takes is refused whole: neither
// reader cuts it to its first `max` bytes.
TEST(CommaHexTextToBytes, MoreBytesThanTheLimitAreRefused) {
  using Bytes = std::optional<std::vector<uint8_t>>;
  std::string pairs_254, pairs_255;
  for (int i = 0; i < 254; ++i) pairs_254 += "AB";
  pairs_255 = pairs_254 + "AB";
  const struct {
    std::string text;
    size_t max;
    Bytes comma;  // CommaHexTextToBytes
    Bytes pairs;  // HexTextToBytes
  } cases[] = {
      {std::string(254, ','), 254, std::vector<uint8_t>(254, 0x00), std::vector<uint8_t>{}},
      {std::string(255, ','), 254, std::nullopt, std::vector<uint8_t>{}},
      {std::string(600, ','), 254, std::nullopt, std::vector<uint8_t>{}},
      {pairs_254, 254, std::vector<uint8_t>{0xAB}, std::vector<uint8_t>(254, 0xAB)},
      {pairs_255, 254, std::vector<uint8_t>{0xAB}, std::nullopt},
      {"1,2,3", 2, std::nullopt, std::nullopt},
      {"1,2,3,", 2, std::nullopt, std::nullopt},
      {"1,2,", 2, std::vector<uint8_t>{0x01, 0x02}, std::vector<uint8_t>{0x01, 0x02}},
      {"1,23", 2, std::vector<uint8_t>{0x01, 0x23}, std::vector<uint8_t>{0x01, 0x23}},  // a last byte still fits
      {"010203", 2, std::vector<uint8_t>{0x03}, std::nullopt},
      {"01020", 2, std::vector<uint8_t>{0x20}, std::nullopt},  // a lone last digit is a byte too
      {"1,2,3", 0, std::nullopt, std::nullopt},
      {"", 0, std::vector<uint8_t>{}, std::vector<uint8_t>{}},
  };
  for (const auto& c : cases) {
    const std::string shown = c.text.substr(0, 20) + " max " + std::to_string(c.max);
    EXPECT_EQ(CommaHexTextToBytes(c.text, c.max), c.comma) << shown;
    EXPECT_EQ(HexTextToBytes(c.text, c.max), c.pairs) << shown;
  }
}

TEST(IpAddressToText, LowByteFirst) {
  const uint8_t in_memory[4] = {192, 168, 0, 1};
  uint32_t address = 0;
  std::memcpy(&address, in_memory, 4);
  if (address == 0x0100A8C0u) {  // little-endian host, as the program's targets are
    EXPECT_EQ(IpAddressToText(address), "192.168.0.1");
  }
  EXPECT_EQ(IpAddressToText(0x0100A8C0u), "192.168.0.1");
  EXPECT_EQ(IpAddressToText(0xFFFFFFFFu), "255.255.255.255");
  EXPECT_EQ(IpAddressToText(0), "0.0.0.0");
}

}  // namespace

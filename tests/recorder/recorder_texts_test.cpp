// The recorder's texts cut to their 79 characters: a remembered connection
// line of "DrAdr.txt" and a subtype entry of the channel dialog keep whole
// characters, Cyrillic ones too, and read the rest as before.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/codepage.h"
#include "recorder/channel_symbols.h"
#include "recorder/recorder_connections.h"

// A named namespace: the folder's tests share one unity batch.
namespace recorder_texts_test {

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(RecorderConnections, LinesAreCutAtTheir79thCharacter) {
  struct Case {
    const char* what;
    std::string line;
    std::string host, user, password, timeout;
  };
  const std::string cyrillic = Repeat("пароль", 20);  // 120 characters, 240 bytes
  const Case cases[] = {
      {"plain", "10.0.0.5,root,secret,30", "10.0.0.5", "root", "secret", "30"},
      {"missing fields", "host,", "host", "", "", ""},
      {"ascii beyond 79", "h,u," + Repeat("x", 100), "h", "u", Repeat("x", 75), ""},
      // 4 characters before the password: 75 of its characters are kept,
      // never half of the 76th letter's two bytes.
      {"cyrillic beyond 79", "h,u," + cyrillic, "h", "u", cyrillic.substr(0, 2 * 75), ""},
      {"cyrillic login", "хост," + Repeat("я", 80) + ",p,1", "хост", Repeat("я", 74), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<recorder::RecorderConnection> parsed = recorder::ParseConnectionLine(c.line);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->host, c.host);
    EXPECT_EQ(parsed->user, c.user);
    EXPECT_EQ(parsed->password, c.password);
    EXPECT_EQ(parsed->timeout, c.timeout);
    for (const std::string* field : {&parsed->host, &parsed->user, &parsed->password, &parsed->timeout})
      EXPECT_TRUE(cp::IsValidUtf8(*field)) << *field;
  }
  // A comma past the 79th character does not count.
  EXPECT_FALSE(recorder::ParseConnectionLine(Repeat("ж", 79) + ",user").has_value());
}

TEST(ChannelSymbols, EntryNamesKeepWholeCharacters) {
  const struct {
    std::string text, name;
  } cases[] = {
      {"gevChanel0      <EQU>          0", "gevChanel0"},
      {"", ""},
      {Repeat("a", 100), Repeat("a", 79)},
      {Repeat("д", 100) + " 5", Repeat("д", 79)},
      {"x" + Repeat("д", 100), "x" + Repeat("д", 78)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recorder::EntryName(c.text), c.name) << c.text;
    EXPECT_TRUE(cp::IsValidUtf8(recorder::EntryName(c.text)));
  }
}

}  // namespace recorder_texts_test

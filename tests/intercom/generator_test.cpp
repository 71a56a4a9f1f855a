// The mu-law attenuation table and its C source fragment.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "audio/g711.h"
#include "foundation/number_text.h"
#include "intercom/generator.h"
#include "platform/safe_file.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

TEST(MulawGenerator, EntriesAreTheDividedSamplesAndSilenceStaysSilent) {
  for (double factor : {1.0, 2.5, 4.0, 100.0}) {
    const auto table = intercom::MulawAttenuationTable(factor);
    // Mu-law has two codes for zero, 0x7F and 0xFF. The table gives 0xFF for both, whatever the
    // factor.
    EXPECT_EQ(table[0x7F], 0xFF);
    EXPECT_EQ(table[0xFF], 0xFF);
    // Codes with the top bit clear are negative samples and those with it set are positive, so
    // both signs are covered.
    for (int i : {0, 0x10, 0x80, 0xA5}) {
      const double e = audio::MulawToLinear(static_cast<uint8_t>(i)) / factor;
      // In the default rounding mode nearbyint takes exact halves to the even neighbour: a
      // quotient of 12.5 becomes 12, and 13.5 becomes 14. The table must round the same way to
      // match.
      EXPECT_EQ(table[static_cast<size_t>(i)], audio::LinearToMulaw(static_cast<int16_t>(std::nearbyint(e))));
    }
  }
  // Factor 1 keeps every code that stands for a sample of its own.
  const auto same = intercom::MulawAttenuationTable(1.0);
  EXPECT_EQ(same[0x00], 0x00);
  EXPECT_EQ(same[0x80], 0x80);
}

TEST(MulawGenerator, SourceLinesNamesAndTheCompilerReadsIt) {
  struct Case {
    double factor;
    const char* name;
  };
  // The number in the name is the factor rounded with halves to even: 2.5 gives 2 and 3.5 gives 4,
  // so 3.5 and 4.0 share a name.
  for (const Case c : {Case{2.5, "MLawTable2[256]="}, Case{3.5, "MLawTable4[256]="}, Case{4.0, "MLawTable4[256]="}}) {
    const std::string text = intercom::MulawTableSource(c.factor);
    EXPECT_NE(text.find(std::string("rom const unsigned char ") + c.name + "\r\n"), std::string::npos) << c.factor;
  }
  const std::string text = intercom::MulawTableSource(2.5);
  // rfind from position 0 matches only at the start, so this checks the prefix.
  EXPECT_EQ(text.rfind("//Коэффициент уменьшения амплитуды: " + FormatFloat2(2.5f) + "\r\n#pragma romdata MLAWTABLE\r\n", 0), 0u);
  // 16 value lines: all but the last end with a comma.
  const size_t open = text.find("{\r\n"), close = text.find("};\r\n");
  ASSERT_NE(open, std::string::npos);
  // The 3 skips the brace and its CR LF, leaving only the value lines.
  const std::string values = text.substr(open + 3, close - open - 3);
  size_t lines = 0, at = 0;
  std::string last;
  while (at < values.size()) {
    const size_t end = values.find("\r\n", at);
    last = values.substr(at, end - at);
    ++lines;
    if (lines < 16) EXPECT_EQ(last.back(), ',');
    at = end + 2;
  }
  EXPECT_EQ(lines, 16u);
  EXPECT_NE(last.back(), ',');
  EXPECT_EQ(text.substr(text.size() - 18), "};\r\n#pragma code\r\n");

  // The compiler check runs only where gcc is installed. Defining rom as nothing removes the one
  // word of the declaration that standard C does not know.
  if (std::filesystem::exists("/usr/bin/gcc")) {
    testsupport::TempDir dir;
    ASSERT_TRUE(sys::WriteFileAtomically(dir.File("table.c"), text));
    // Accepted: the unknown pragmas only warn.
    EXPECT_TRUE(testsupport::RunProgram({"/usr/bin/gcc", "-fsyntax-only", "-Drom=", "-x", "c", dir.File("table.c")},
                                        dir.File("gcc.txt")));
  }
}

}  // namespace

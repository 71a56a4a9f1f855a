// The legends and links editors' rules without their windows: captions,
// byte counts and positions from packed sizes, switching links.

#include <gtest/gtest.h>

#include <string>

#include "editors/editor_site_access.h"
#include "editors/legends_editing.h"
#include "editors/links_editing.h"
#include "editors_site_fixture.h"
#include "site/equipment_table.h"
#include "site/legend_list.h"
#include "site/trace_list.h"

namespace {

using editorstest::SiteFolder;

// The controller's form of one legend line of "object.leg": row, channel,
// the text with each "$nnn" escape as one byte, the 0 byte.
int PackedLineSize(const std::string& text) {
  // An escape needs all three digits after the "$"; the loop bound keeps those reads inside the
  // text, and a "$" without them counts as an ordinary character.
  int escapes = 0;
  for (size_t i = 0; i + 3 < text.size(); ++i) {
    if (text[i] == '$' && isdigit(static_cast<unsigned char>(text[i + 1])) &&
        isdigit(static_cast<unsigned char>(text[i + 2])) && isdigit(static_cast<unsigned char>(text[i + 3]))) {
      ++escapes;
      i += 3;
    }
  }
  // Each escape shrinks from four characters to one byte, hence minus 3, while row, channel and
  // the closing 0 add 3. "A$200" has 5 characters and one escape: 5 - 3 + 3 = 5 bytes.
  return static_cast<int>(text.size()) - 3 * escapes + 3;
}

TEST(EditorCaptions, LevelSuffixesOfEveryRollBackLevel) {
  struct Case {
    int level;
    const char* legends;
    const char* links;
  } cases[] = {
      {0, "Легенды: \"Дом\"", "Связи: \"Дом\""},
      {1, "Легенды старые: \"Дом\"", "Связи старые: \"Дом\""},
      {2, "Легенды очень старые: \"Дом\"", "Связи очень старые: \"Дом\""},
      {3, "Легенды очень очень старые: \"Дом\"", "Связи очень очень старые: \"Дом\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(editors::LegendsCaption(c.level, "Дом"), c.legends);
    EXPECT_EQ(editors::LinksCaption(c.level, "Дом"), c.links);
  }
  // The flag picks the feminine singular ending, where the captions above use the plural one.
  EXPECT_EQ(editors::LevelSuffix(2, true), " очень старая");
}

TEST(LegendsEditing, GroupCaptionAndPositionsCountEscapesAsOneByte) {
  SiteFolder site;
  site.CopyGolden("object.leg");
  TLegendList legends(300);
  ASSERT_TRUE(legends.LoadFromFile(site.File("object.leg")));
  ASSERT_EQ(legends.count(), 16);

  // The expected sizes straight from the file's lines.
  const std::string file = site.Read("object.leg");
  // Worked out from the raw text without the list's own size methods, so that an error there
  // cannot hide in the expected numbers.
  std::vector<int> sizes;
  size_t start = 0;
  while (start < file.size()) {
    size_t end = file.find("\r\n", start);
    // A last line without a line end runs to the end of the file; start then passes the size and
    // the loop stops.
    if (end == std::string::npos) end = file.size();
    const std::string line = file.substr(start, end - start);
    // The text begins after the second comma, so further commas belong to the text itself.
    const size_t text_at = line.find(',', line.find(',') + 1) + 1;
    sizes.push_back(PackedLineSize(line.substr(text_at)));
    start = end + 2;
  }
  ASSERT_EQ(sizes.size(), 16u);
  int total = 0;
  for (int i = 0; i < 16; ++i) {
    // Compared before this legend's own size is added: a position is the sum of the sizes of the
    // legends before it, and 0 for the first.
    EXPECT_EQ(editors::LegendBytePosition(legends, i), total) << i;
    total += sizes[static_cast<size_t>(i)];
  }
  // The fifth legend holds two escapes: 6 characters fewer in the controller.
  EXPECT_EQ(legends.at(4).PackedSize(true), static_cast<int>(legends.at(4).TextLength()) + 3 - 6);
  EXPECT_EQ(editors::LegendsGroupCaption(legends), "Легенды: 16 строк " + std::to_string(total) + " байт");
  // Even an empty text takes 3 bytes, for row, channel and the closing 0. The pair 0, 255 adds a
  // 17th line, and the changed list gets a star in its caption.
  legends.SetLegend(SLegend(0, 255, std::string()));
  EXPECT_EQ(editors::LegendsGroupCaption(legends), "Легенды: 17 строк " + std::to_string(total + 3) + " байт*");
}

TEST(LinksEditing, SwitchingOffAndOnKeepsTheChannels) {
  STrace link;
  link.device1 = 1;
  link.channel1 = 3;
  link.device2 = 2;
  link.channel2 = 5;
  // Switching off adds 100 to both channels, 3 to 103 and 5 to 105, so the old numbers stay
  // recoverable; the second call takes the 100 away again.
  editors::ToggleLink(&link);
  EXPECT_EQ(static_cast<int>(link.channel1), 103);
  EXPECT_EQ(static_cast<int>(link.channel2), 105);
  editors::ToggleLink(&link);
  EXPECT_EQ(static_cast<int>(link.channel1), 3);
  EXPECT_EQ(static_cast<int>(link.channel2), 5);
  EXPECT_EQ(static_cast<int>(link.device1), 1);
}

TEST(LinksEditing, RecordPositionFollowsTheProgramCapacity) {
  SFnvVersion version;
  version.program_length = 500;
  // Links are numbered from 1 and their records start right at the program length, so link 4 lies
  // at 500 + 4 - 1 = 503.
  EXPECT_EQ(editors::LinkRecordPosition(version, 4), 503);
  EXPECT_EQ(editors::LinkRecordPosition(version, 1), 500);
}

TEST(LinksEditing, EndTextNamesTypeAndLegend) {
  TZVDList table(256);
  SZvdRow row;
  // The link's end is looked up by this row number, 0, and not by the address 1.
  row.number = 0;
  row.ADDR = 1;
  row.TYPE = 3;
  ASSERT_TRUE(table.SetRow(row));
  TLegendList legends(300);
  legends.Add(0, 2, "Пожарный шлейф");
  EXPECT_EQ(editors::LinkEndText(table, legends, 0, 2), GetEquipmentTypeName(row) + ": Пожарный шлейф");
  // Row 9 has neither equipment nor a legend: the type name is that of a default row, and the
  // separator stays with nothing after it.
  SZvdRow empty;
  EXPECT_EQ(editors::LinkEndText(table, legends, 9, 1), GetEquipmentTypeName(empty) + ": ");
}

}  // namespace

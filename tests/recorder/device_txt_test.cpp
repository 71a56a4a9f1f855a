// DEVICE.TXT: the reader, parameters with references, titles, colours and
// the parameter names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "recorder/device_txt.h"
#include "support/temp_dir.h"

namespace {

// Builds one small DEVICE.TXT and checks how it is read, both line by line and through the lookup
// functions. The fixture writes the text below to a temporary folder before each test. Parameter
// tests find a type's section and read on from there with the same reader, while title, colour and
// name tests pass the path and let the function open the file itself. Expected counts and values
// come straight from this text, so changing a line here can affect several tests.
const char kDeviceTxt[] =
    "COLOR=255\r\n"
    "[FNV]\r\n"
    "BLOCK=Блок контроля датчиков\r\n"
    "BLOCK=second title\r\n"
    "COLOR=0x00FF00\r\n"
    "SHEETS=Общие,Линия\r\n"
    "<SPEED>\r\n"
    "TYPE=SELECT\r\n"
    "TEXT=Скорость\r\n"
    "TEXT0=4800\r\n"
    "TEXT2=9600\r\n"
    "TEXT5=\r\n"
    "TEXT120=x\r\n"
    "DEFAULT=4800\r\n"
    "MIN=1.5\r\n"
    "SHEET=1\r\n"
    "HIDE=1\r\n"
    "<MODE>\r\n"
    "TYPE=7\r\n"
    "<KIND>\r\n"
    "TYPE= INT\r\n"
    "<NAME2>\r\n"
    "TYPE=TEXT\r\n"
    "[ZFRT]\r\n"
    "COLOR=65280\r\n"
    "COLOR = 0x0000FF\r\n"
    "SHEETS=Лифт\r\n"
    "<FNV:SPEED>\r\n"
    "DEFAULT=9600\r\n"
    "<LOOP>\r\n"
    "TYPE=BOOL\r\n"
    "<LOOP>\r\n"
    "[A]\r\n"
    "SHEETS=a\r\n"
    "<B:X>\r\n"
    "DEFAULT=1\r\n"
    "[B]\r\n"
    "<A:X>\r\n"
    "[ FNV ]\r\n"
    "BLOCK=never\r\n"
    "[LAST]\r\n"
    "SHEETS=x\r\n"
    "<ONLY>\r\n"
    "TYPE=2\r\n";

class DeviceTxt : public testing::Test {
 protected:
  void SetUp() override { testsupport::WriteFileBytes(path_, cp::Utf8ToCp1251(kDeviceTxt)); }

  // The two calls share one reader: FindTypeSheets leaves it inside the type's section and
  // ReadDeviceParameters continues from that position. An unknown type gives an empty list.
  recorder::ParamList ParametersOf(const char* type) {
    recorder::DI_TEXT reader;
    EXPECT_TRUE(reader.Open(path_));
    recorder::ParamList params;
    if (recorder::FindTypeSheets(reader, type)) recorder::ReadDeviceParameters(reader, params);
    return params;
  }

  testsupport::TempDir dir_;
  // Initialised from dir_, so it must stay declared after it.
  std::string path_ = dir_.File("device.txt");
};

TEST_F(DeviceTxt, ReadsAParameterWithItsAttributes) {
  const auto params = ParametersOf("FNV");
  ASSERT_EQ(params.size(), 4u);
  const recorder::DI_PARAM& speed = *params[0];
  EXPECT_EQ(speed.name, "SPEED");
  EXPECT_EQ(speed.kind, recorder::kParamSelect);
  EXPECT_EQ(cp::Cp1251ToUtf8(speed.label), "Скорость");
  // The number after TEXT is the index: TEXT0 and TEXT2 leave an empty entry at 1. The empty TEXT5
  // and the TEXT120 line do not lengthen the list.
  EXPECT_EQ(speed.items, (std::vector<std::string>{"4800", "", "9600"}));
  EXPECT_TRUE(speed.has_default);
  EXPECT_EQ(speed.int_default, 4800);
  EXPECT_EQ(speed.text, "4800");
  // MIN=1.5 fills both fields, and the integer one drops the fraction. There is no MAX line, so
  // int_max below is 255.
  EXPECT_EQ(speed.int_min, 1);
  EXPECT_DOUBLE_EQ(speed.real_min, 1.5);
  EXPECT_EQ(speed.int_max, 255);
  EXPECT_EQ(speed.sheet, 1);
  EXPECT_TRUE(speed.hide);
  // TYPE=7, TYPE= INT and TYPE=TEXT leave the kind unset.
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(params[i]->kind, recorder::kParamNone) << params[i]->name;
}

TEST_F(DeviceTxt, AReferenceTakesTheOtherTypesParameterAndItsOverrides) {
  const auto params = ParametersOf("ZFRT");
  ASSERT_EQ(params.size(), 3u);
  EXPECT_EQ(params[0]->name, "SPEED");
  EXPECT_EQ(params[0]->kind, recorder::kParamSelect);
  // DEFAULT=9600 under the reference replaces the 4800 from FNV, while the kind and the three
  // items are kept.
  EXPECT_EQ(params[0]->int_default, 9600);
  EXPECT_EQ(params[0]->default_text, "9600");
  EXPECT_EQ(params[0]->items.size(), 3u);
  // Two parameter lines with the same text give two parameters.
  EXPECT_EQ(params[1]->name, "LOOP");
  EXPECT_EQ(params[2]->name, "LOOP");
}

TEST_F(DeviceTxt, AReferenceCycleStopsAfter51SearchesWithNoParameter) {
  recorder::DI_TEXT reader;
  ASSERT_TRUE(reader.Open(path_));
  // The condition does all the work: it stops with the reader on the <B:X> line of section A,
  // where ResolveReference needs it. B in turn holds <A:X>, which closes the cycle.
  while (reader.NextLine() && !(reader.is_parameter && reader.buffer == "B:X")) {
  }
  ASSERT_TRUE(reader.IsReference());
  int searches = 0;
  EXPECT_EQ(recorder::ResolveReference(reader, &searches), nullptr);
  EXPECT_EQ(searches, 51);
  // The attribute lines after the reference are then ignored.
  EXPECT_TRUE(ParametersOf("A").empty());
}

TEST_F(DeviceTxt, TheLastSectionEndsItsListAtTheEndOfTheFile) {
  // No section line follows <ONLY>, so the end of the file has to complete the parameter.
  const auto params = ParametersOf("LAST");
  ASSERT_EQ(params.size(), 1u);
  EXPECT_EQ(params[0]->kind, recorder::kParamFloat);
}

TEST_F(DeviceTxt, TitlesAndColours) {
  // The type is matched without regard to case, and the first of the two BLOCK lines wins.
  EXPECT_EQ(cp::Cp1251ToUtf8(recorder::BlockTitle("fnv", path_)), "Блок контроля датчиков");
  EXPECT_EQ(recorder::BlockTitle("ZFRT", path_), "");
  EXPECT_EQ(recorder::BlockTitle("MISSING", path_), "");
  EXPECT_EQ(recorder::BlockTitle("FNV", dir_.File("none.txt")), "");
  recorder::ColorList colors;
  ASSERT_TRUE(recorder::ReadColorList(colors, path_));
  // The hexadecimal and the decimal green are equal; "COLOR = ..." is 0 and
  // left out; a colour before the first section pairs with no name.
  const recorder::ColorList expected = {{"", 255}, {"FNV", 0x00FF00}, {"ZFRT", 65280}};
  EXPECT_EQ(colors, expected);
  EXPECT_EQ(recorder::BlockColor(colors, "zfrt"), 0x00FF00u);
  // A type without a colour gets white.
  EXPECT_EQ(recorder::BlockColor(colors, "OTHER"), 0xFFFFFFu);
  EXPECT_EQ(recorder::ColorValue("0X1f"), 31u);
  // The leading blank makes the value unreadable as a number, giving 0.
  EXPECT_EQ(recorder::ColorValue(" 65280"), 0u);
}

TEST_F(DeviceTxt, ASectionLineWithABlankKeepsTheTrailingBlank) {
  recorder::DI_TEXT reader;
  ASSERT_TRUE(reader.Open(path_));
  std::vector<std::string> sections;
  while (reader.NextLine()) {
    if (reader.is_section) sections.push_back(reader.section);
  }
  // "[ FNV ]" loses its leading blank only, so it counts as a section apart from "FNV".
  EXPECT_EQ(sections, (std::vector<std::string>{"FNV", "ZFRT", "A", "B", "FNV ", "LAST"}));
}

TEST_F(DeviceTxt, ParameterNamesAreListedOnce) {
  std::vector<std::string> names;
  ASSERT_TRUE(recorder::ReadParameterNames(names, path_));
  // References keep their full text here, such as "FNV:SPEED", and the repeated LOOP appears once,
  // at its first place.
  EXPECT_EQ(names, (std::vector<std::string>{"SPEED", "MODE", "KIND", "NAME2", "FNV:SPEED", "LOOP", "B:X", "A:X",
                                             "ONLY"}));
  EXPECT_FALSE(recorder::ReadParameterNames(names, dir_.File("none.txt")));
}

TEST(DeviceTxtFields, SheetsFields) {
  EXPECT_EQ(recorder::CommaCount("a, b,c"), 2);
  // Fields count from 0 and keep their blanks. An index past the last gives an empty string, and a
  // long field is cut to 79 characters.
  EXPECT_EQ(recorder::CommaField("a, b,c", 1), " b");
  EXPECT_EQ(recorder::CommaField("a", 3), "");
  EXPECT_EQ(recorder::CommaField(std::string(100, 'x'), 0).size(), 79u);
}

}  // namespace

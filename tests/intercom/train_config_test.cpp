// The train's panel list: its checks before a write, the reversal, the
// templates and the next entry, and its ".srv" file through a safe save.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "intercom/train_config.h"
#include "platform/safe_file.h"
#include "support/temp_dir.h"

namespace {

using intercom::VTI_TRAIN_PU;
using intercom::VTI_TRAIN_PU_LIST;

// A list entry in short form, its kind and its car. ListOf fills in everything else, so that a
// case table shows only what the placement and numbering rules look at.
struct Unit {
  bool vti;
  int car;
};

// Builds a list that is fully filled in and free of duplicates, so that a test can spoil one field
// and know what it is refused for. The third entry, put in car 2, gets Wagon 102, IdPu 3 and
// serial 21-3. Train is 12 and Year is 21 throughout.
VTI_TRAIN_PU_LIST ListOf(const std::vector<Unit>& units) {
  VTI_TRAIN_PU_LIST list;
  int id = 1;
  for (const Unit& u : units) {
    VTI_TRAIN_PU e;
    e.IsVti = u.vti ? 1 : 0;
    e.WagonPP = u.car;
    e.Train = 12;
    e.Wagon = 100 + u.car;
    e.IdPu = id;
    e.Year = 21;
    // The counter moves on here, after IdPu has taken it, so the identifier and the serial number
    // of an entry are equal and no two entries share either.
    e.Number = static_cast<uint16_t>(id++);
    list.Add(e);
  }
  return list;
}

// The car positions in list order, for comparing a whole list at once. Get returns a pointer that
// is null past the end, so the loop has to stay within Count.
std::vector<int> Cars(const VTI_TRAIN_PU_LIST& list) {
  std::vector<int> cars;
  for (size_t i = 0; i < list.Count(); ++i) cars.push_back(list.Get(static_cast<int>(i))->WagonPP);
  return cars;
}

// The index is counted from 0 and names the entry at fault: 4 for a panel closing a list of five,
// 3 for the second of two neighbouring controllers in the same car. Those two pass once the second
// stands in a later car. A single entry is refused with -1, as no entry can be named.
TEST(TrainConfigTest, PlacementCheck) {
  struct Case {
    const char* name;
    std::vector<Unit> units;
    bool ok;
    int index;
  } cases[] = {
      {"two controllers in cars 1 and 1", {{true, 1}, {true, 1}}, true, -1},
      {"ends with a panel", {{true, 1}, {false, 1}, {false, 2}, {true, 2}, {false, 2}}, false, 4},
      {"pair in the same car", {{true, 1}, {false, 1}, {true, 3}, {true, 3}, {false, 4}, {true, 4}}, false, 3},
      {"pair in later car", {{true, 1}, {false, 1}, {true, 3}, {true, 4}, {false, 4}, {true, 4}}, true, -1},
      {"first is a panel", {{false, 1}, {true, 1}, {true, 2}}, false, 0},
      {"single entry", {{true, 1}}, false, -1},
      {"two, second a panel", {{true, 1}, {false, 1}}, false, 1},
  };
  for (const Case& c : cases) {
    const auto result = ListOf(c.units).CheckVtiPlacement();
    EXPECT_EQ(result.ok, c.ok) << c.name;
    // The index is compared for refusals only, so the -1 in the accepted cases is a filler and
    // promises nothing about a passing result.
    if (!c.ok) EXPECT_EQ(result.index, c.index) << c.name;
  }
}

// From one entry to the next the car may stay the same or go up by one. In 1, 1, 2, 4 the step
// from 2 to 4 fails at index 3, the entry after the gap. An empty list is refused too, at index 0.
TEST(TrainConfigTest, CarNumberingCheck) {
  struct Case {
    std::vector<int> cars;
    bool ok;
    int index;
  } cases[] = {
      {{1, 1, 2, 4}, false, 3}, {{1, 2, 2, 3}, true, -1}, {{1, 1, 2, 2, 4}, false, 4}, {{}, false, 0}};
  for (const Case& c : cases) {
    std::vector<Unit> units;
    // All entries are panels, which the placement check would refuse. The numbering check is
    // called directly and must not depend on the kind.
    for (int car : c.cars) units.push_back({false, car});
    const auto result = ListOf(units).CheckCarNumbering();
    EXPECT_EQ(result.ok, c.ok);
    if (!c.ok) EXPECT_EQ(result.index, c.index);
  }
}

// A serial is the year and number together, compared within one kind. The index is the earlier
// entry of the pair, here 1 and not 2.
TEST(TrainConfigTest, DuplicateSerialsOfTheSameKindFailAtTheFirst) {
  VTI_TRAIN_PU_LIST list = ListOf({{true, 1}, {false, 1}, {false, 1}, {true, 1}});
  // Panels 1 and 2 share 21-345: fails at 1.
  list.Get(1)->Number = 345;
  list.Get(2)->Number = 345;
  EXPECT_FALSE(list.FindDuplicateSerial().ok);
  EXPECT_EQ(list.FindDuplicateSerial().index, 1);
  // A controller and a panel may share it.
  list.Get(2)->Number = 7;
  // Entry 1 still holds 345, so the controller at 0 now shares it with a panel. The 7 just given
  // to entry 2 matches no other number in the list.
  list.Get(0)->Number = 345;
  EXPECT_TRUE(list.FindDuplicateSerial().ok);
}

// Plain mirroring would give cars 3, 2, 2, 1, 1. Reverse also renumbers them from the new head, so
// the entries of one car stay together and the numbers rise again: old car 3 becomes 1 and old car
// 1 becomes 3.
TEST(TrainConfigTest, ReverseRenumbersCars) {
  VTI_TRAIN_PU_LIST list = ListOf({{true, 1}, {false, 1}, {false, 2}, {false, 2}, {true, 3}});
  // A value found nowhere else in the list, to follow the first entry to its new place at index 4.
  list.Get(0)->IdPu = 77;
  list.Reverse();
  EXPECT_EQ(Cars(list), (std::vector<int>{1, 2, 2, 3, 3}));
  EXPECT_EQ(list.Get(4)->IdPu, 77);
  EXPECT_TRUE(list.Get(0)->IsVti);
}

// The number quoted in the message is the index from 0. Each fault is put right before the next is
// made, so each text answers to one fault alone.
TEST(TrainConfigTest, ValidationOrderTextsAndColumns) {
  VTI_TRAIN_PU_LIST list = ListOf({{true, 1}, {false, 1}, {false, 2}, {true, 2}});
  EXPECT_TRUE(intercom::ValidateTrainList(list).ok);
  list.Get(2)->IdPu = 0;
  auto v = intercom::ValidateTrainList(list);
  EXPECT_EQ(v.text, "В списке ПУ заполнены не все данные...\nНомер в списке: 2");
  list.Get(2)->IdPu = 3;
  // The cars are now 1, 1, 2, 4, a gap at index 3. Column 2 is the car position, numbered as in
  // the range test below.
  list.Get(3)->WagonPP = 4;
  v = intercom::ValidateTrainList(list);
  EXPECT_EQ(v.text, "Ошибка в последовательной нумерации вагонов...\nНомер в списке: 3");
  EXPECT_EQ(v.column, 2);
}

// The controller keeps a car's position, its number and the identifier in
// one byte each and the train's number in two: a value beyond a field is
// refused before the write, naming the entry, the field and the range,
// never cut to its low bits (300 as 44).
TEST(TrainConfigTest, ValuesBeyondTheControllersFieldsAreRefusedWithTheirRange) {
  // The column, 2 to 5, both selects the field to spoil and is the one expected back in the
  // result.
  struct Case {
    int column;
    int32_t value;
    const char* refusal;  // nullptr: written
  };
  const Case cases[] = {
      {2, 255, nullptr},
      {2, 256, "\"№пп вагона\", номер в списке 1: Значение «256» не принято: введите число от 0 до 255"},
      {2, -1, "\"№пп вагона\", номер в списке 1: Значение «-1» не принято: введите число от 0 до 255"},
      {3, 65535, nullptr},
      {3, 65536, "\"Зав. номер поезда\", номер в списке 1: Значение «65536» не принято: введите число от 0 до 65535"},
      {3, -1, "\"Зав. номер поезда\", номер в списке 1: Значение «-1» не принято: введите число от 0 до 65535"},
      {4, 255, nullptr},
      {4, 256, "\"Зав. номер вагона\", номер в списке 1: Значение «256» не принято: введите число от 0 до 255"},
      {4, 300, "\"Зав. номер вагона\", номер в списке 1: Значение «300» не принято: введите число от 0 до 255"},
      {4, -1, "\"Зав. номер вагона\", номер в списке 1: Значение «-1» не принято: введите число от 0 до 255"},
      {5, 255, nullptr},
      {5, 256, "\"Идентификатор ПУ в вагоне\", номер в списке 1: Значение «256» не принято: введите число от 0 до 255"},
      {5, -1, "\"Идентификатор ПУ в вагоне\", номер в списке 1: Значение «-1» не принято: введите число от 0 до 255"},
  };
  for (const Case& c : cases) {
    VTI_TRAIN_PU_LIST list = ListOf({{true, 1}, {true, 1}});
    // The car's position the same in both entries, so that the numbering
    // holds at the limit.
    if (c.column == 2 && !c.refusal) list.Get(0)->WagonPP = c.value;
    // Indexed by column minus 2, so the order here must follow the columns: 2 is WagonPP and 5 is
    // IdPu.
    int32_t VTI_TRAIN_PU::*fields[4] = {&VTI_TRAIN_PU::WagonPP, &VTI_TRAIN_PU::Train, &VTI_TRAIN_PU::Wagon,
                                         &VTI_TRAIN_PU::IdPu};
    (*list.Get(1)).*fields[c.column - 2] = c.value;
    // With 256 in column 2 the cars read 1, 256, which breaks the numbering as well. The expected
    // text is still the range refusal, so the range has to be reported ahead of the numbering.
    const intercom::VtiTrainValidation v = intercom::ValidateTrainList(list);
    if (!c.refusal) {
      EXPECT_TRUE(v.ok) << c.column << " " << c.value << ": " << v.text;
      continue;
    }
    EXPECT_FALSE(v.ok) << c.column << " " << c.value;
    EXPECT_EQ(v.text, c.refusal);
    EXPECT_EQ(v.index, 1);
    EXPECT_EQ(v.column, c.column);
  }
}

// A template is appended and its cars continue from the last one: Standard5 ends at car 5, so the
// first premium entry, index 14, is in car 6. The 14 and 17 entries together make 31.
TEST(TrainConfigTest, TemplatesAndTheirLimit) {
  VTI_TRAIN_PU_LIST list;
  ASSERT_TRUE(list.AddTemplate(VTI_TRAIN_PU_LIST::Template::kStandard5));
  EXPECT_EQ(list.Count(), 14u);
  EXPECT_EQ(Cars(list), (std::vector<int>{1, 1, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5, 5}));
  EXPECT_TRUE(list.CheckVtiPlacement().ok);
  EXPECT_TRUE(list.CheckCarNumbering().ok);
  ASSERT_TRUE(list.AddTemplate(VTI_TRAIN_PU_LIST::Template::kPremium));
  EXPECT_EQ(list.Count(), 31u);
  EXPECT_EQ(list.Get(14)->WagonPP, 6);
  EXPECT_TRUE(list.CheckVtiPlacement().ok);

  struct Case {
    size_t before;
    bool accepted;
  } cases[] = {{40, false}, {35, true}};
  for (const Case& c : cases) {
    VTI_TRAIN_PU_LIST l;
    for (size_t i = 0; i < c.before; ++i) l.Add(VTI_TRAIN_PU{});
    // Standard7 brings 18 entries: 35 + 18 = 53 is accepted, 40 + 18 = 58 is not. A refused
    // template adds nothing, not even the part that would fit.
    EXPECT_EQ(l.AddTemplate(VTI_TRAIN_PU_LIST::Template::kStandard7), c.accepted);
    EXPECT_EQ(l.Count(), c.accepted ? 53u : c.before);
  }
  // A list of one entry is replaced.
  VTI_TRAIN_PU_LIST one;
  // Car 9 would show if the entry were kept: the count would be 19 and the template would start at
  // car 10.
  one.Add(VTI_TRAIN_PU{1, 9, 0, 0, 0, 0, 0});
  one.AddTemplate(VTI_TRAIN_PU_LIST::Template::kStandard7);
  EXPECT_EQ(one.Count(), 18u);
  EXPECT_EQ(one.Get(0)->WagonPP, 1);
}

// After a panel the next entry is another panel in the same car and train, with the identifier one
// higher, 2 + 1 = 3. Once a controller closes the list, a new controller entry is offered with its
// other fields at zero.
TEST(TrainConfigTest, NextEntry) {
  VTI_TRAIN_PU_LIST list = ListOf({{true, 1}, {false, 1}});
  VTI_TRAIN_PU next = list.NextEntry();
  EXPECT_EQ(next.WagonPP, 1);
  EXPECT_EQ(next.Train, 12);
  EXPECT_EQ(next.IdPu, 3);
  EXPECT_FALSE(next.IsVti);
  VTI_TRAIN_PU_LIST closed = ListOf({{true, 1}, {false, 1}, {false, 1}, {false, 2}, {true, 2}});
  EXPECT_EQ(closed.NextEntry(), (VTI_TRAIN_PU{1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(VTI_TRAIN_PU_LIST().NextEntry(), VTI_TRAIN_PU{});
}

// Saving does not apply the range checks made before a write to the controller: Train -5 goes out
// and comes back. 0xF123 is above 32767, so a signed 16-bit reading would lose it.
TEST(TrainConfigTest, SrvRoundTripKeepsEverySerial) {
  testsupport::TempDir dir;
  VTI_TRAIN_PU_LIST list = ListOf({{true, 1}, {false, 1}, {true, 2}});
  list.Get(1)->Year = 0x95;  // flag bit and year 21
  list.Get(1)->Number = 0xF123;
  list.Get(2)->Train = -5;
  const std::string name = dir.File("train.srv");
  ASSERT_TRUE(list.SaveToFile(name));
  VTI_TRAIN_PU_LIST back;
  ASSERT_TRUE(back.LoadFromFile(name));
  ASSERT_EQ(back.Count(), list.Count());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(*back.Get(i), *list.Get(i)) << i;
  std::string text;
  ASSERT_TRUE(sys::ReadWholeFile(name, sys::kArchiveFileLimit, text));
  // The 76 characters run through the first section to the next header, which fixes the key order,
  // the CRLF line ends and the absence of a blank line between sections.
  EXPECT_EQ(text.substr(0, 76), "[0]\r\nIsVti=1\r\nWagonPP=1\r\nTrain=12\r\nWagon=101\r\nIdPu=1\r\nYear=21\r\nNumber=1\r\n[1]");
  // A missing file leaves the list shown as it was.
  std::string error;
  EXPECT_FALSE(back.LoadFromFile(dir.File("missing.srv"), &error));
  EXPECT_EQ(error, "Не найден файл: " + dir.File("missing.srv"));
  EXPECT_EQ(back.Count(), 3u);
}

TEST(TrainConfigTest, SrvReadingStopsAtTheFirstMissingSectionAndRefusesDamagedNumbers) {
  VTI_TRAIN_PU_LIST list;
  // Section 2 is absent, so section 3 is never reached and two entries result. Keys match in any
  // letter case, bare LF line ends are accepted, and a key left out reads as 0.
  ASSERT_TRUE(list.LoadFromText("[0]\nisvti=1\nYear=255\nNumber=65535\n[1]\nIdPu=4\n[3]\nIdPu=9\n"));
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.Get(0)->Year, 255);
  EXPECT_EQ(list.Get(0)->Number, 65535);
  EXPECT_EQ(list.Get(0)->IsVti, 1);
  EXPECT_EQ(list.Get(0)->WagonPP, 0);
  EXPECT_EQ(list.Get(1)->IdPu, 4);
  // A serial part beyond its width is not cut to its low bits, a damaged
  // field is not 0: the file is refused and the list stays.
  for (const char* text : {"[0]\nYear=300\n", "[0]\nNumber=70000\n", "[0]\nWagonPP=x\n", "[0]\nIsVti=2\n"}) {
    std::string error;
    EXPECT_FALSE(list.LoadFromText(text, "/x/train.srv", &error)) << text;
    EXPECT_EQ(error.rfind("Файл /x/train.srv не загружен: неверное значение в строке 2: ", 0), 0u) << error;
    EXPECT_EQ(list.Count(), 2u);
  }
}

TEST(TrainConfigTest, FailedSaveKeepsTheOldFile) {
  testsupport::TempDir dir;
  const std::string name = dir.File("keep.srv");
  VTI_TRAIN_PU_LIST old = ListOf({{true, 1}, {true, 1}});
  ASSERT_TRUE(old.SaveToFile(name));
  // Four entries against two, so the count read back tells which of the lists the file holds.
  VTI_TRAIN_PU_LIST bigger = ListOf({{true, 1}, {false, 1}, {false, 1}, {true, 2}});
  sys::SetWriteFaultHookForTests([](const std::string&) { return 10L; });
  std::string error;
  EXPECT_FALSE(bigger.SaveToFile(name, &error));
  // The hook applies to every path until it is cleared, so it goes before the checks that follow.
  sys::SetWriteFaultHookForTests(nullptr);
  EXPECT_FALSE(error.empty());
  VTI_TRAIN_PU_LIST back;
  ASSERT_TRUE(back.LoadFromFile(name));
  EXPECT_EQ(back.Count(), 2u);
}

// Move takes the entry out and the ones between close up, 1, 2, 3 becoming 2, 3, 1, while Swap
// exchanges two and leaves the rest. Positions beyond the end are ignored by Swap and Delete,
// which the cars after the Insert confirm.
TEST(TrainConfigTest, EditingOperations) {
  VTI_TRAIN_PU_LIST list = ListOf({{true, 1}, {false, 2}, {false, 3}});
  list.Move(0, 2);
  EXPECT_EQ(Cars(list), (std::vector<int>{2, 3, 1}));
  list.Swap(0, 1);
  EXPECT_EQ(Cars(list), (std::vector<int>{3, 2, 1}));
  list.Swap(0, 5);
  list.Delete(7);
  EXPECT_EQ(list.Get(3), nullptr);
  list.Insert(1, VTI_TRAIN_PU{});
  EXPECT_EQ(Cars(list), (std::vector<int>{3, 0, 2, 1}));
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
}

}  // namespace

// The instrument list's rules: clone names, the removal question, row order,
// the address list of the search and the names of found instruments.

#include "instruments/device_list_rules.h"

#include <gtest/gtest.h>

#include <set>

#include "instruments/device_search.h"

namespace {

TEST(CloneDeviceName, NumbersFollowTheNameAndSkipTakenOnes) {
  const struct {
    const char* name;
    std::set<std::string> taken;
    const char* clone;
  } cases[] = {
      {"Meter", {}, "Meter #2"},
      {"Meter #2", {"Meter #2"}, "Meter #3"},
      {"Pump #9", {"Pump #9", "Pump #10"}, "Pump #11"},
      {"Pump #9", {"Pump #9", "Pump #11"}, "Pump #10"},
      // No blank before the number sign: the whole name is the base.
      {"Pump#9", {}, "Pump#9 #2"},
      {"Счетчик #1", {"Счетчик #2", "Счетчик #3"}, "Счетчик #4"},
      {"#5", {}, "#5 #2"},
      {" #5", {}, " #6"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(instruments::CloneDeviceName(c.name, [&](const std::string& n) { return c.taken.count(n) > 0; }),
              c.clone)
        << c.name;
  }
}

TEST(RemoveDevicesQuestion, OneByNameManyByCountWithTheirWordForm) {
  EXPECT_EQ(instruments::RemoveDevicesQuestion(1, "ТЭМ"), "Вы собираетесь удалить запись о приборе ``ТЭМ'' из списка?");
  EXPECT_EQ(instruments::RemoveDevicesQuestion(2, "x"), "Вы собираетесь удалить запись о 2 приборах из списка?");
  EXPECT_EQ(instruments::RemoveDevicesQuestion(21, "x"), "Вы собираетесь удалить запись о 21 приборе из списка?");
  EXPECT_EQ(instruments::RemoveDevicesQuestion(11, "x"), "Вы собираетесь удалить запись о 11 приборах из списка?");
  EXPECT_EQ(instruments::RemovedDeviceLogText("Насос"), "Произведено удаление конфигурации прибора \"Насос\"");
}

TEST(CompareDeviceRows, ColumnTextOrNameAndTheDirection) {
  const std::vector<std::string> a = {"Б", "t", "c", "1", "s", "d", "time", "Нет ответа"};
  const std::vector<std::string> b = {"А", "t", "c", "1", "s", "d", "time", "Ошибка"};
  EXPECT_GT(instruments::CompareDeviceRows(a, b, 0, true), 0);
  EXPECT_LT(instruments::CompareDeviceRows(a, b, 7, true), 0);
  EXPECT_GT(instruments::CompareDeviceRows(a, b, 7, false), 0);
  // A row without the column's text compares by name.
  EXPECT_GT(instruments::CompareDeviceRows({"Б"}, b, 7, true), 0);
  EXPECT_EQ(instruments::ToggledSortDirection(1), 0);
  EXPECT_EQ(instruments::ToggledSortDirection(0), 1);
  EXPECT_EQ(instruments::ToggledSortDirection(7), 1);
}

TEST(ParseAddressList, RangesCommasAndWhatDoesNotMatch) {
  const struct {
    const char* text;
    int matches;
    std::vector<uint32_t> numbers;
  } cases[] = {
      {"1-3,7", 2, {1, 2, 3, 7}},
      {"5", 1, {5}},
      {"3,3", 2, {3, 3}},
      {"9-7", 1, {}},
      {"abc", 0, {}},
      {"", 0, {}},
      {" 1 - 3 , 7 ,", 2, {1, 2, 3, 7}},
      // An item that is not a number or a range refuses the whole list; it
      // was once left out ("x"), cut at its leftover ("24x" searched
      // nothing, "1.5" searched adapter 5).
      {"1-2,x,4", 0, {}},
      {"1-12,24x", 0, {}},
      {"1.5", 0, {}},
      {"1--3", 0, {}},
      {"-3", 0, {}},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> list = {99};
    EXPECT_EQ(ParseAddressList(c.text, list), c.matches) << c.text;
    EXPECT_EQ(list, c.numbers) << c.text;
  }
  std::vector<uint32_t> list;
  EXPECT_EQ(ParseAddressList("1-12,24,99-113", list), 3);
  // 12 + 1 + 15 adapters.
  EXPECT_EQ(list.size(), 28u);
  EXPECT_EQ(list.front(), 1u);
  EXPECT_EQ(list.back(), 113u);
}

TEST(ParseAddressList, NumbersAboveTheAdapterAddressesRefuseTheList) {
  // Refused at once, before anything is expanded (the first would be a
  // list of 16 GB).
  for (const char* text : {"0-4294967295", "1-99999999", "256", "1-3,255-256", "300-7", "99999999999",
                           "1-99999999999"}) {
    std::vector<uint32_t> list = {99};
    EXPECT_EQ(ParseAddressList(text, list), -1) << text;
    EXPECT_TRUE(list.empty()) << text;
  }
  std::vector<uint32_t> list;
  EXPECT_EQ(ParseAddressList("0-255", list), 1);
  ASSERT_EQ(list.size(), 256u);
  EXPECT_EQ(list.back(), 255u);
  // Another limit for another address column.
  EXPECT_EQ(ParseAddressList("1-1000", list, 1000), 1);
  EXPECT_EQ(list.size(), 1000u);
  EXPECT_EQ(ParseAddressList("1-1001", list, 1000), -1);
}

TEST(FoundDeviceName, TemplateTakesTypeCaptionAndAddress) {
  EXPECT_EQ(instruments::FoundDeviceName("Найденный <TYPE>, <desc_ADDR> <ADDR>", "5", "Адрес", "ТЭМ-106"),
            "Найденный ТЭМ-106, Адрес 5");
  EXPECT_EQ(instruments::FoundDeviceName("Без шаблона", "5", "Адрес", "ТЭМ-106"), "Без шаблона");
  EXPECT_EQ(instruments::FoundDeviceName("<ADDR>-<ADDR>", "5", "", ""), "5-<ADDR>");
}

TEST(UnregisteredWindow, NamesTheTypeAndWhy) {
  EXPECT_EQ(instruments::UnregisteredWindowText("ТЭМ-106"),
            "Окно прибора \"ТЭМ-106\" не поддерживается: семейство приборов этого типа не зарегистрировано");
}

}  // namespace

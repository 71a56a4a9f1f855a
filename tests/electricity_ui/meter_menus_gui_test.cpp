// The grid and journal menus of the electricity meter windows, each opened
// through its maker on a quiet line: the caption of the grid menu's CSV
// export and of the journal menu differ between the windows, and each
// window shows its own.

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QMenu>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "electricity/ui/meter_window.h"
#include "electricity/ui/meters_windows.h"
#include "support/meter_window_test.h"

namespace {

// The line answers nothing: only the menus are looked at.
struct MenusQuietLine {
  std::vector<uint8_t> Take(const std::vector<uint8_t>&) { return {}; }
};

using MeterMenus = testsupport::MeterWindowTest<MenusQuietLine, 145>;

constexpr const char* kCsv = "Экспорт в CSV - файл для Microsoft Excel";
constexpr const char* kCsvOpenOffice = "Экспорт в CSV - файл для Microsoft Excel и Open Office";

struct MenuCase {
  const char* window;
  std::function<std::unique_ptr<QDialog>(uint8_t port)> make;
  const char* csv;
  const char* journal;
};

TEST_F(MeterMenus, EachWindowNamesItsCsvExportAndItsJournalMenu) {
  using namespace electricity;
  const std::vector<MenuCase> cases{
      {"Меркурий-230", [](uint8_t p) { return MakeMerc230Window(nullptr, "17", p); }, kCsv, "Журнал обмена"},
      {"СЭТ-4ТМ", [](uint8_t p) { return MakeSet4Tm2Window(nullptr, "3", p); }, kCsvOpenOffice, "Журнал обмена"},
      {"Меркурий-200", [](uint8_t p) { return MakeMerc200Window(nullptr, "477780", p); }, kCsv, "Журнал обмена"},
      {"Меркурий-203", [](uint8_t p) { return MakeMerc203Window(nullptr, "477780", p); }, kCsvOpenOffice,
       "Журнал обмена"},
      {"ПСЧ-3ТА", [](uint8_t p) { return MakePsch3taWindow(nullptr, "12", p); }, "Экспорт в Microsoft Excel",
       "&Журнал обмена"},
      {"CE303", [](uint8_t p) { return MakeCe303Window(nullptr, "2", p); }, kCsvOpenOffice, "Журнал обмена"},
      {"СС101", [](uint8_t p) { return MakeCc101Window(nullptr, "64158832", p); }, kCsv, "&Журнал обмена"},
      {"Меркурий 225.11", [](uint8_t p) { return MakeMerc225Window(nullptr, "", p); }, kCsvOpenOffice,
       "Журнал обмена"},
      {"CE102", [](uint8_t p) { return MakeCe102Window(nullptr, "", p); }, kCsvOpenOffice, "Журнал обмена"},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.window);
    const std::unique_ptr<QDialog> made = c.make(static_cast<uint8_t>(kCom));
    auto* window = dynamic_cast<TMeterWindow*>(made.get());
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->pmToExcel, nullptr);
    EXPECT_EQ(window->pmToExcel->text().toStdString(), c.csv);
    EXPECT_EQ(window->pmToText->text().toStdString(), "Экспорт в текстовый файл");
    EXPECT_EQ(window->pmMicrosoftEcxel->text().toStdString(), "Экспорт в Microsoft Ecxel");
    ASSERT_NE(window->mLogMenu, nullptr);
    EXPECT_EQ(window->mLogMenu->title().toStdString(), c.journal);
    window->close();
  }
}

}  // namespace

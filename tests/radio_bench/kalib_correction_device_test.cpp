// The corrections table of the verification window ("Записать в счетчик",
// "Записать в счётчики") on the radio block workbench whose simulated TDV-E
// has the battery gas meter in its air. The computed cells rest on the
// corrections the meter reported: just before the write the meter's
// corrections are read again, and when they are no longer those, or the
// read fails, nothing is written and a box says so. Typed cells go as
// typed; cells loaded from a file rest on nothing known and are refused.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QTableWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/typed_number.h"
#include "gasverify/verify_bench.h"
#include "radio_bench/kalib_on_air.h"
#include "support/event_pump.h"
#include "support/scripted_dialogs.h"

namespace {

constexpr uint8_t kKalibTdve = 16;

using testsupport::KalibAirRecord;
using testsupport::KalibOnAir;

// The codes of the table's row 1 as the window writes them (Qmin, 0.2
// Qmax, Qmax), from the cells it shows.
std::array<uint8_t, 6> TableRecord(gasverify_ui::TKalib& window) {
  std::array<int8_t, 3> codes{};
  for (int column = 0; column < 3; ++column) {
    const auto cell = window.StringGridCorr->item(1, column);
    const auto percent = foundation::ReadFieldDecimal(cell ? cell->text().toStdString() : "", -100, 100);
    const auto code = percent ? gasverify::CorrectionCode(*percent, 2) : std::nullopt;
    EXPECT_TRUE(code) << "column " << column;
    codes[2 - static_cast<size_t>(column)] = code.value_or(0);
  }
  return KalibAirRecord(codes[0], codes[1], codes[2]);
}

// "Рассчитать" after runs with errors at Qmax 0.30, 0.2 Qmax -0.20 and Qmin
// 0.10 per cent: every cell rests on the meter's corrections.
void Compute(gasverify_ui::TKalib& window) {
  window.Bench().Row(1).result[gasverify::kQmax][4] = "0.30";
  window.Bench().Row(1).result[gasverify::kMid][4] = "-0.20";
  window.Bench().Row(1).result[gasverify::kQmin][4] = "0.10";
  window.CorrectionClick();
}

TEST(KalibCorrectionWrite, TheMeterIsReadJustBeforeAndAComputedRowGoesOnlyOverTheCorrectionsItWasComputedFrom) {
  enum class Table { kComputed, kTyped, kLoaded };
  struct Row {
    const char* name;
    Table table;
    bool changed;  // another bench wrote the meter's 0.2 Qmax correction after "Рассчитать"
    bool silent;   // the meter answers nothing from the write on
    bool all;      // "Записать в счётчики" (else "Записать в счетчик")
    const char* box;
    bool written;
  };
  const Row rows[] = {
      {"computed, unchanged", Table::kComputed, false, false, false, nullptr, true},
      {"computed, unchanged, all rows", Table::kComputed, false, false, true, nullptr, true},
      {"computed, changed", Table::kComputed, true, false, false,
       "Коррекции счетчика 10-00001 изменились после расчёта.\nНичего не записано.", false},
      {"computed, changed, all rows", Table::kComputed, true, false, true,
       "Коррекции счетчика 10-00001 изменились после расчёта.\nНичего не записано.", false},
      {"computed, read fails", Table::kComputed, false, true, false,
       "Не удалось прочитать настройки счетчика 10-00001 перед записью.\nНичего не записано.", false},
      {"typed, changed", Table::kTyped, true, false, false, nullptr, true},
      {"typed, read fails", Table::kTyped, false, true, true,
       "Не удалось прочитать настройки счетчика 10-00001 перед записью.\nНичего не записано.", false},
      {"loaded from the file", Table::kLoaded, false, false, false,
       "Неизвестны коррекции счетчика 10-00001, по которым рассчитана строка.\nНичего не записано.", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testsupport::TempDir folder;
    KalibOnAir rig(kKalibTdve);
    ASSERT_TRUE(rig.ready);
    ASSERT_TRUE(rig.Place());
    gasverify_ui::TKalib& window = *rig.window;
    switch (row.table) {
      case Table::kComputed:
        Compute(window);
        break;
      case Table::kTyped:
        ASSERT_FALSE(window.Bench().SetCorrection(1, gasverify::kQmax, "1,00"));
        ASSERT_FALSE(window.Bench().SetCorrection(1, gasverify::kMid, "0,50"));
        ASSERT_FALSE(window.Bench().SetCorrection(1, gasverify::kQmin, "-0,50"));
        window.ShowRows();
        break;
      case Table::kLoaded: {
        // Computed, kept in "Tmp.cor", cleared and read back.
        Compute(window);
        const QString saved_folder = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(folder.path()));
        window.StringGridCorr->findChild<QAction*>("pmToFile")->trigger();
        window.CorrClearClick();
        window.StringGridCorr->findChild<QAction*>("pmFromFile")->trigger();
        QDir::setCurrent(saved_folder);
        break;
      }
    }
    const std::array<uint8_t, 6> table = TableRecord(window);
    ASSERT_NE(table, KalibAirRecord(2, -3, 2)) << "a row that changes the meter";
    const std::array<uint8_t, 6> before = row.changed ? KalibAirRecord(2, 30, 2) : KalibAirRecord(2, -3, 2);
    if (row.changed) rig.Air().meter->SetEprom(20, before);

    testsupport::ScriptedDialogs dialogs;
    if (row.box) dialogs.Expect(row.box, IDOK);
    if (row.all)
      window.CorrToCntsClick();
    else
      window.CorrToCntClick();
    EXPECT_EQ(testsupport::PendingEpromTask(*rig.form, 'E', 20), nullptr) << "a write before the read just before it";
    if (row.table == Table::kLoaded) {
      EXPECT_EQ(rig.PendingRead(), nullptr);
    } else {
      ASSERT_NE(rig.PendingRead(), nullptr);
      if (row.silent) {
        rig.Air().Silence(true);
        ASSERT_TRUE(rig.Air().ReportUntilEnded([&] { return rig.PendingRead(); }));
      } else {
        ASSERT_TRUE(rig.Air().ReportUntil([&] {
          return testsupport::TaskQueueQuiet(*rig.form) && (row.written ? rig.Air().WritesTaken() == 1 : true);
        }));
      }
    }
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return dialogs.Shown().size() == (row.box ? 1u : 0u); }));
    // Whatever is still to come reaches the meter now.
    rig.Air().Silence(false);
    for (int i = 0; i < 2; ++i) rig.Air().meter->Report();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return testsupport::TaskQueueQuiet(*rig.form); }));
    if (row.written) {
      EXPECT_EQ(rig.Held(), table) << "the table's corrections";
      EXPECT_EQ(rig.Air().WritesTaken(), 1);
    } else {
      EXPECT_EQ(rig.Held(), before) << "the meter as it was";
      EXPECT_EQ(rig.Air().WritesTaken(), 0);
    }
  }
}

}  // namespace

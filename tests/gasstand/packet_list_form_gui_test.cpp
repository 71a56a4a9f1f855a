// The packet list window opened from a detail grid of the stand window:
// the run meter's packets of that point, the flow, temperature factor and
// place error of the run, the incremental switch with Ctrl, and the rows
// growing past the first hundred.

#include "gasstand/ui/packet_list_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>

#include "foundation/fast_ini_file.h"
#include "foundation/list_text.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "gasstand/ui/irbas_stend.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/run_program.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "stand_window_test.h"

namespace {

using namespace gasstand_ui;

gasstand::PacketHead DetailPacket(uint16_t impulse, double seconds, uint32_t litres) {
  gasstand::PacketHead p{};
  p[0] = 26;
  p[1] = 'g';
  p[2] = 7;
  p[4] = 11;
  p[5] = 20;
  for (int i = 0; i < 4; ++i) p[10 + i] = static_cast<uint8_t>(litres >> (8 * i));
  const auto stamp = static_cast<uint16_t>(std::lround(seconds * 64));
  p[16] = static_cast<uint8_t>(stamp);
  p[17] = static_cast<uint8_t>(stamp >> 8);
  p[18] = static_cast<uint8_t>(impulse);
  p[19] = static_cast<uint8_t>(impulse >> 8);
  return p;
}

std::string PacketNumber(std::string text) {
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

std::string PacketCell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

class PacketListWindow : public StandWindowTest {
 protected:
  void TearDown() override {
    ShiftState = 0;
    CloseStand();
  }
};

TEST_F(PacketListWindow, OpensFromTheDetailGridWithTheRunsFlowFactorAndPlaceError) {
  TIrbasStend& w = *window_;
  gasstand::STAND_SETTINGS& run = w.Run().run;
  run.Qmid = 1.5;
  run.TemperatureRampa = 20.0;
  run.Pog02Max[2] = -0.4;  // ramp 1
  run.Pog02Max2[2] = 0.7;  // ramp 2: the ramp that ran last
  w.Run().ramp1 = false;
  gasstand::RUN_METER& meter = w.Places().Run(2);
  meter.Serial = 11u << 16 | 7;
  meter.Q02maxPackets = {DetailPacket(10, 100.0, 500), DetailPacket(11, 124.0, 510), DetailPacket(12, 148.0, 520)};
  meter.QmaxPackets = {DetailPacket(1, 0.0, 1)};

  ASSERT_NE(w.ButtonShow02Qmax, nullptr);
  EXPECT_EQ(w.ButtonShow02Qmax->text().toStdString(), "Показать радиосообщения");
  // A row without a run meter opens nothing.
  w.StringGridAdd02Qmax->setCurrentCell(1, 1);
  EXPECT_EQ(w.ShowRunMeterPackets(gasstand::FlowPoint::Q02max), nullptr);

  w.StringGridAdd02Qmax->setCurrentCell(2, 1);
  ShiftState = kCtrlBit;  // Ctrl held at the click: incremental
  w.ButtonShow02Qmax->click();
  EXPECT_EQ(ShiftState, 0) << "the remembered keyboard state is cleared";
  TFormViewPacketg* form = w.findChild<TFormViewPacketg*>("FormViewPacketg");
  ASSERT_NE(form, nullptr);
  QPointer<TFormViewPacketg> guard(form);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->windowTitle().toStdString(), "Просмотр радиосообщений от счётчика");
  EXPECT_DOUBLE_EQ(form->Q(), 1.5);
  EXPECT_DOUBLE_EQ(form->K(), 293.15 / (20.0 + 273.15));
  EXPECT_DOUBLE_EQ(form->E(), 0.7);
  EXPECT_EQ(form->Incremental(), 1);
  const QTableWidget* grid = form->StringGrid1;
  EXPECT_EQ(grid->rowCount(), 100);
  EXPECT_EQ(PacketCell(grid, 0, 1), "11-7");
  EXPECT_EQ(PacketCell(grid, 1, 6), "1-2");
  EXPECT_EQ(PacketCell(grid, 2, 6), "2-3") << "incremental: compared with the row before";
  EXPECT_EQ(PacketCell(grid, 2, 10), PacketNumber("10.000"));  // 1.5 m3/h for 24 s
  EXPECT_EQ(PacketCell(grid, 2, 13), PacketNumber("0.700"));
  EXPECT_TRUE(PacketCell(grid, 3, 0).empty());
  EXPECT_EQ(form->StatusPanels[0]->text().toStdString(), "Образц. расход: " + PacketNumber("1.5000") + " м3/ч");
  EXPECT_FALSE(testsupport::Screenshot(*form, "gasstand_packet_list").empty());
  form->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull()) << "closing frees the window";
  EXPECT_TRUE(ParamsIni->ValueExists("FormViewPacketg", "Left")) << "the placement is kept";
}

TEST_F(PacketListWindow, RowsGrowPastTheFirstHundred) {
  TFormViewPacketg form(nullptr);
  form.setAttribute(Qt::WA_DeleteOnClose, false);
  form.Q() = 6.0;
  for (int i = 0; i < 101; ++i) form.AddPacket(DetailPacket(static_cast<uint16_t>(i), i * 2.0, static_cast<uint32_t>(i * 3)));
  gasstand::PacketHead other = DetailPacket(200, 0, 0);
  other[1] = 'G';
  form.AddPacket(other);
  EXPECT_EQ(form.StringGrid1->rowCount(), 101);
  EXPECT_EQ(PacketCell(form.StringGrid1, 100, 0), "101");
  EXPECT_EQ(PacketCell(form.StringGrid1, 100, 6), "1-101");
}

}  // namespace

namespace {

// The list's grid into a workbook with its titles: the titles shaded on
// row 1, each cell one row lower with its first '.' as ',', the grid's
// first row and column shaded.
TEST_F(PacketListWindow, ExcelExportCarriesTheTitlesAndCommaNumbers) {
  TFormViewPacketg form(nullptr);
  form.setAttribute(Qt::WA_DeleteOnClose, false);
  form.Q() = 6.0;
  form.AddPacket(DetailPacket(1, 0.0, 100));
  form.AddPacket(DetailPacket(2, 16.0, 127));
  EXPECT_EQ(HandedWorkbook([&] { form.StringGrid1->findChild<QAction*>("pmExcel")->trigger(); },
                           "def fill(c): return c.fill.fgColor.rgb if c.fill.fill_type == 'solid' else '-'\n"
                           "print(ws.title)\n"
                           "for ref in ('A1', 'M1', 'A3', 'B3', 'M3', 'L3'):\n"
                           "    print(ref, repr(ws[ref].value), fill(ws[ref]))\n"),
            // The caption as the sheet's name, cut to the 31 characters a sheet name holds.
            "Просмотр радиосообщений от счёт\nA1 '№пп' FFF7F7F7\nM1 '*Погр,%' FFF7F7F7\nA3 2 FFF7F7F7\n"
            "B3 '11-7' FFFFFFFF\nM3 1.25 FFFFFFFF\nL3 0.333 FFFFFFFF\n");
}

}  // namespace

// The ТЭРМ-02 windows on a pseudo-terminal against the meter simulator: the
// values of both generations, the model and number that a version 01/02
// window shows from its second read on, the archive window that pauses the
// value reader, reads records again on a double click and rests once every
// record is read, and the registry instruments' opener. Each window leaves a
// screenshot.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTreeWidget>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "foundation/ui/modal_runner.h"
#include "heat/registry_meter_line.h"
#include "heat/term02_meter.h"
#include "heat/ui/term02_forms.h"
#include "instruments/device_windows.h"
#include "sim/term02_meter_sim.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"
#include "support/event_pump.h"

namespace {

using Term02UiOldLine = heattest::RegistryMeterLine<device_TERM02_0102, sim::Term02Meter>;
using Term02UiNewLine = heattest::RegistryMeterLine<device_TERM02_030405, sim::Term02Meter>;

std::string Term02Cell(QTableWidget* grid, int row, int column) {
  QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

// A version 01/02 meter whose archive reads come from memory: the archive
// reader's rest once every record is read is seen without the line's time.
class Term02MemoryMeter : public device_TERM02_0102 {
 public:
  bool begin_exchange(device_transceiver*) override { return true; }
  bool end_exchange(device_transceiver*) override { return true; }
  int read_archive(device_transceiver*, uint8_t* destination, int index, int count, std::string*) override {
    reads.fetch_add(1);
    for (int i = 0; i < count; ++i) destination[i] = 0;
    destination[0] = 1 << 2;              // January
    destination[1] = static_cast<uint8_t>((index % 8) << 5 | 3);
    destination[2] = 25;
    return count;
  }
  std::atomic<int> reads{0};
};

TEST(Term02Forms, NewVersionWindowShowsTheBlock) {
  testsupport::EnsureApp();
  Term02UiNewLine line(70, "1234", false);
  ASSERT_TRUE(line.ok()) << line.error;
  line.transceiver.reset();  // the reader makes its own
  heat::Tform_term02 form(nullptr, 1, *line.device);
  EXPECT_TRUE(form.windowTitle().startsWith("Теплосчетчик ТЭРМ-02  №1234 ["));
  EXPECT_FALSE(form.panel_arch->isVisibleTo(&form));
  EXPECT_EQ(form.strings->rowCount(), 28);
  form.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.Reads() > 0 && !Term02Cell(form.strings, 1, 1).empty(); }));
  EXPECT_EQ(Term02Cell(form.strings, 1, 1), "1.00");
  EXPECT_EQ(Term02Cell(form.strings, 9, 1), "65.5");
  EXPECT_EQ(Term02Cell(form.strings, 25, 1), "125");
  EXPECT_EQ(Term02Cell(form.strings, 27, 1), "3");
  EXPECT_EQ(form.statusbar->currentMessage().toStdString(), "Текущие значения получены");
  testsupport::Screenshot(form, "term02_window_new");
  form.close();
  EXPECT_FALSE(form.ReaderRunning());
  EXPECT_THROW(heat::Tform_term02(nullptr, 2, *line.device), std::invalid_argument);
}

TEST(Term02Forms, OldVersionWindowAndItsArchive) {
  testsupport::EnsureApp();
  Term02UiOldLine line(71, "1234", true);
  ASSERT_TRUE(line.ok()) << line.error;
  line.device->pause_scale_percent = 0;
  line.transceiver.reset();
  std::vector<uint8_t> record(26, 0);
  record[0] = 3 << 2 | 0x01;
  record[1] = 2 << 5 | 14;
  record[2] = 24;
  {
    auto lock = line.sim.Lock();
    line.sim.SetRecord(0, record);
  }
  heat::Tform_term02 form(nullptr, 0, *line.device);
  form.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.Reads() >= 1; }));
  // The first read brings the value block; the model comes with the second.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return Term02Cell(form.strings, 1, 1) == "ТЭРМ-02-1-2"; }));
  EXPECT_EQ(Term02Cell(form.strings, 2, 1), "1337");
  EXPECT_EQ(Term02Cell(form.strings, 3, 1), "12.50");
  testsupport::Screenshot(form, "term02_window_old");
  bool reader_paused = false;
  int records_read = 0;
  foundation::SetModalRunner([&](QDialog& dialog) {
    auto& archive = dynamic_cast<heat::Tform_term02_arch&>(dialog);
    reader_paused = !form.ReaderRunning();
    EXPECT_TRUE(archive.windowTitle().endsWith(", архивные данные"));
    archive.show();
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return archive.RecordsRead() >= 2; }));
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return !archive.list->topLevelItem(0)->text(0).isEmpty(); }));
    EXPECT_EQ(archive.list->topLevelItem(0)->text(0).toStdString(), "10.03.2024");
    EXPECT_EQ(archive.list->topLevelItem(0)->text(1).toStdString(), "14");
    testsupport::Screenshot(archive, "term02_archive_window");
    records_read = archive.RecordsRead();
    archive.close();
    return 0;
  });
  form.Button1->click();
  foundation::SetModalRunner(nullptr);
  EXPECT_TRUE(reader_paused);
  EXPECT_GE(records_read, 2);
  // The reader goes on with a new transceiver.
  EXPECT_TRUE(form.ReaderRunning());
  const int reads = form.Reads();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.Reads() > reads; }));
}

TEST(Term02Forms, ArchiveReaderRestsOnceEveryRecordIsReadAndReadsAgainOnDoubleClick) {
  testsupport::EnsureApp();
  Term02UiOldLine line(72, "1234", true);
  ASSERT_TRUE(line.ok()) << line.error;
  line.transceiver.reset();  // the reader makes its own on the port
  Term02MemoryMeter meter;
  meter.set_conn("com72");
  meter.set_addr("1234");
  heat::Tform_term02_arch archive(nullptr, meter);
  archive.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return archive.RecordsRead() == heat::kTerm02ArchiveRecords; }));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !archive.list->topLevelItem(59)->text(0).isEmpty(); }));
  EXPECT_EQ(archive.list->topLevelItem(59)->text(0).toStdString(), "03.01.2025");
  EXPECT_EQ(archive.list->topLevelItem(59)->text(4).toStdString(), "0.000");
  // Idle: no further reads, and cycles come at the reader's rest, not as
  // fast as a core can spin.
  const int reads = meter.reads.load();
  const uint64_t cycles = archive.Cycles();
  QElapsedTimer idle;
  idle.start();
  testsupport::PumpEventsUntil([&] { return idle.elapsed() >= 1000; });
  EXPECT_EQ(meter.reads.load(), reads);
  EXPECT_LE(archive.Cycles() - cycles, 15u);
  archive.list->topLevelItem(5)->setSelected(true);
  archive.listDblClick();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return meter.reads.load() == reads + 1; }));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !archive.list->topLevelItem(5)->text(0).isEmpty(); }));
  archive.close();
}

TEST(Term02Forms, RegistryInstrumentsOpenTheirWindow) {
  testsupport::EnsureApp();
  heat::RegisterTerm02Meters();
  for (uint32_t type : {heat::kTerm02OldInstrumentType, heat::kTerm02NewInstrumentType})
    instruments::SetDeviceWindowOpener(type, [](rs_device& device, int32_t) { heat::OpenTerm02Meter(nullptr, device); });
  Term02UiNewLine line(73, "1234", false);
  ASSERT_TRUE(line.ok()) << line.error;
  line.transceiver.reset();
  std::string caption;
  foundation::SetModalRunner([&](QDialog& dialog) {
    caption = dialog.objectName().toStdString();
    auto& form = dynamic_cast<heat::Tform_term02&>(dialog);
    form.show();
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return form.Reads() > 0; }));
    form.close();
    return 0;
  });
  {
    testsupport::ScriptedDialogs dialogs;
    std::string errors;
    EXPECT_TRUE(line.device->open_window(&errors)) << errors;
  }
  foundation::SetModalRunner(nullptr);
  EXPECT_EQ(caption, "form_term02");
}

}  // namespace

// The stand window's writes into a meter from the ramp grids' context menu:
// typed corrections queued as their bytes, a correction beyond the meter's
// byte refused with its range, zeroing, a typed reading, nothing queued
// while the radio block window is closed, and the two "Записывать коррекцию
// в счётчики" boxes kept equal with the settings and the running copy.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "gasstand/ui/gas_correction_dialogs.h"
#include "gasstand/ui/irbas_stend.h"
#include "gasstand/ui/stand_dialogs.h"
#include "radio/task_queue.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace {

using namespace gasstand_ui;

constexpr int kWritesNoStandCom = 241;
constexpr uint32_t kWritesSerial = 26u << 16 | 1234u;

bool WritesPacketHolds(const radio::RF_TASK& task, const std::vector<uint8_t>& bytes) {
  const auto* begin = reinterpret_cast<const uint8_t*>(&task.packet);
  const auto* end = begin + sizeof task.packet;
  return std::search(begin, end, bytes.begin(), bytes.end()) != end;
}

class StandMeterWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    saved_ini_ = ParamsIni;
    saved_folder_ = ProgramFolder;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ini_->WriteInteger("IrbasStend", "ComPort", kWritesNoStandCom);
    ParamsIni = ini_.get();
    ProgramFolder = dir_.File("");
    if (!ProgramFolder.empty() && ProgramFolder.back() != '/') ProgramFolder += '/';
    data_ = std::make_unique<testsupport::ScopedDataFolder>(ProgramFolder);
    queue_.Tick = [] { return 1000u; };
    StandOptions options;
    options.tasks = [this]() -> radio::RadioTaskQueue* { return workbench_open_ ? &queue_ : nullptr; };
    window_ = std::make_unique<TIrbasStend>(nullptr, std::string(), options);
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->show();
    gasstand::RAMP_PLACE& place = window_->Places().Place(1, 0);
    place.Serial = kWritesSerial;
    place.LastPacket[0] = 26;
    place.LastPacket[1] = 'g';
    place.LastPacket[21] = 0x0F;  // Qmin 0.977 %
    window_->PageControl1->setCurrentWidget(window_->TabSheetRampa1);
    window_->StringGrid1->setCurrentCell(0, 1);
  }
  void TearDown() override {
    foundation::SetModalRunner(previous_runner_);
    window_.reset();
    data_.reset();
    ParamsIni = saved_ini_;
    ProgramFolder = saved_folder_;
  }
  void Trigger(const char* name) {
    auto* action = window_->StringGrid1->findChild<QAction*>(name);
    ASSERT_NE(action, nullptr) << name;
    action->trigger();
  }
  // The flow-correction dialog answered with these texts (OK), its caption
  // and first field noted.
  void AnswerCorrections(std::string qmin, std::string q02, std::string qmax) {
    previous_runner_ = foundation::SetModalRunner([=, this](QDialog& dialog) {
      auto* cor = dynamic_cast<TFGazCor*>(&dialog);
      if (!cor) return kModalCancel;
      caption_ = cor->windowTitle().toStdString();
      shown_min_ = cor->EditMin->text().toStdString();
      cor->EditMin->setText(QString::fromStdString(qmin));
      cor->EditMid->setText(QString::fromStdString(q02));
      cor->EditMax->setText(QString::fromStdString(qmax));
      return kModalOk;
    });
  }

  testsupport::TempDir dir_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ini_ = nullptr;
  std::string saved_folder_;
  std::unique_ptr<testsupport::ScopedDataFolder> data_;
  radio::RadioTaskQueue queue_;
  bool workbench_open_ = true;
  std::unique_ptr<TIrbasStend> window_;
  ModalRunner previous_runner_;
  std::string caption_, shown_min_;
};

TEST_F(StandMeterWrites, TypedCorrectionsAreQueuedAsTheirBytes) {
  AnswerCorrections("1,0", "0.5", "-2");
  Trigger("pmCorrToCnt");
  EXPECT_EQ(caption_, "Коррекция счётчика 26-1234");
  EXPECT_TRUE(shown_min_ == "0,977" || shown_min_ == "0.977") << shown_min_;
  ASSERT_EQ(queue_.Count(), 1);
  EXPECT_TRUE(WritesPacketHolds(*queue_.Tasks()[0], {0x0F, 0xF0, 0x08, 0xF7, 0xE1, 0x1E}));

  queue_.ClearTasks();
  Trigger("pmZeroCorrToCnt");
  ASSERT_EQ(queue_.Count(), 1);
  EXPECT_TRUE(WritesPacketHolds(*queue_.Tasks()[0], {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF}));
}

// The dialog's fields, filled with the meter's present corrections and
// confirmed unchanged, write the meter's own bytes back, whatever the
// calibration scale its packet reports (2, 3, 4 or 6 poles).
TEST_F(StandMeterWrites, PrefilledCorrectionsConfirmedUnchangedWriteTheMetersOwnBytes) {
  previous_runner_ = foundation::SetModalRunner([](QDialog& dialog) {
    return dynamic_cast<TFGazCor*>(&dialog) ? kModalOk : kModalCancel;
  });
  gasstand::RAMP_PLACE& place = window_->Places().Place(1, 0);
  for (uint8_t scale_bits = 0; scale_bits < 4; ++scale_bits) {
    // Codes whose percent the dialog takes at every scale (at most 8.26 %).
    for (const int code : {-42, -31, -1, 0, 1, 15, 42}) {
      SCOPED_TRACE(testing::Message() << "scale bits " << int{scale_bits} << ", code " << code);
      const auto byte = static_cast<uint8_t>(code);
      place.LastPacket[21] = byte;
      place.LastPacket[22] = static_cast<uint8_t>(-code);
      place.LastPacket[23] = byte;
      place.LastPacket[24] = static_cast<uint8_t>(scale_bits << 2);
      queue_.ClearTasks();
      Trigger("pmCorrToCnt");
      ASSERT_EQ(queue_.Count(), 1);
      const auto neg = static_cast<uint8_t>(-code);
      EXPECT_TRUE(WritesPacketHolds(*queue_.Tasks()[0], {byte, static_cast<uint8_t>(~byte), neg,
                                                          static_cast<uint8_t>(~neg), byte, static_cast<uint8_t>(~byte)}));
    }
  }
}

TEST_F(StandMeterWrites, ACorrectionTheMeterCannotCarryIsRefusedWithItsRange) {
  testsupport::ScriptedDialogs boxes;
  boxes.Expect("9", IDOK);
  AnswerCorrections("1", "9", "0");
  Trigger("pmCorrToCnt");
  EXPECT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(queue_.Count(), 0);
}

// A pressure correction beyond the meter's byte is refused naming the value
// as it reads, an exact half of its last decimal rounded away from zero.
TEST_F(StandMeterWrites, ARefusedPressureCorrectionIsNamedRoundedHalfAwayFromZero) {
  for (const auto& [percent, named] : {std::pair{9.105, "9,11"}, std::pair{-8.405, "-8,41"}}) {
    std::string text = named;
    for (char& c : text)
      if (c == ',') c = foundation::SystemDecimalSeparator();
    previous_runner_ = foundation::SetModalRunner([p = percent](QDialog& dialog) {
      auto* pressure = dynamic_cast<TFormIrbasP*>(&dialog);
      if (!pressure) return kModalCancel;
      pressure->P = p;
      return kModalOk;
    });
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("«" + text + "»", IDOK);
    Trigger("pmWritePk");
    EXPECT_EQ(boxes.Shown().size(), 1u) << percent;
    EXPECT_EQ(queue_.Count(), 0);
  }
}

TEST_F(StandMeterWrites, ATypedReadingIsQueuedAndNothingWhileTheRadioBlockWindowIsClosed) {
  testsupport::ScriptedDialogs boxes;
  boxes.Expect("Введите значение в м.куб. ...", IDOK, "123,456");
  Trigger("pmNewVolume");
  EXPECT_EQ(queue_.Count(), 1);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].caption, "Показания счетчика 26-1234");

  queue_.ClearTasks();
  workbench_open_ = false;
  Trigger("pmZeroCorrToCnt");
  EXPECT_EQ(queue_.Count(), 0);

  // A row without a meter does nothing.
  workbench_open_ = true;
  window_->StringGrid1->setCurrentCell(3, 1);
  Trigger("pmZeroCorrToCnt");
  EXPECT_EQ(queue_.Count(), 0);
}

TEST_F(StandMeterWrites, TheWriteBoxesFollowEachOtherAndTheRunningCopy) {
  TIrbasStend& w = *window_;
  w.Store().settings.EnableCorrToCnt = 1;
  w.ShowCorrToCntChecks(true);
  w.CheckBoxCorrToCnt1->click();
  EXPECT_FALSE(w.CheckBoxCorrToCnt2->isChecked());
  EXPECT_EQ(w.Store().settings.EnableCorrToCnt, 0);
  // Not running: the run's copy is the next start's business.
  w.Run().run.EnableCorrToCnt = 1;
  w.Run().state = 7;
  w.CheckBoxCorrToCnt2->click();
  EXPECT_TRUE(w.CheckBoxCorrToCnt1->isChecked());
  EXPECT_EQ(w.Store().settings.EnableCorrToCnt, 1);
  w.CheckBoxCorrToCnt2->click();
  EXPECT_EQ(w.Run().run.EnableCorrToCnt, 0);
  w.Run().state = 0;
  w.ShowCorrToCntChecks(false);
  EXPECT_TRUE(w.CheckBoxCorrToCnt1->isHidden());
}

}  // namespace

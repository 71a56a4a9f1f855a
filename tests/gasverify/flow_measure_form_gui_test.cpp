// The flow measurement window: the values of a measurement, the units, the
// report ini and the missing report program.

#include "gasverify/ui/flow_measure_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "gasstand/ui/gas_correction_dialogs.h"
#include "support/data_folder.h"
#include "support/key_chord.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace gasverify_ui {
namespace {

std::vector<uint8_t> FormImpulse(uint32_t litres, uint16_t stamp) {
  std::vector<uint8_t> p(26, 0);
  p[1] = 'g';
  p[2] = 345 & 0xFF;
  p[3] = 345 >> 8;
  p[4] = 12;
  for (int i = 0; i < 4; ++i) p[10 + i] = (litres >> (8 * i)) & 0xFF;
  p[16] = stamp & 0xFF;
  p[17] = stamp >> 8;
  return p;
}

TEST(FlowMeasureFormGuiTest, MeasurementReferenceUnitsAndReport) {
  testsupport::EnsureApp();
  testsupport::ScriptedDialogs dialogs;
  TFormGasRashod form(nullptr);
  form.SetMeter(345 + 12 * 65536);
  EXPECT_EQ(form.windowTitle().toStdString(), "Расход счётчика: 12-345");
  form.show();
  form.ButtonStart->click();
  EXPECT_FALSE(form.ButtonStart->isEnabled());
  EXPECT_TRUE(form.ButtonStop->isEnabled());
  form.AddPacket(FormImpulse(1000, 640), 45000.5);
  EXPECT_EQ(form.LabelRashod->toolTip().toStdString(), "") << "no flow yet, no hint";
  form.AddPacket(FormImpulse(1040, 640 + 36 * 64), 45000.5);
  EXPECT_EQ(form.LabelRashod->text().toStdString().substr(0, 4), "4000");
  const std::string sep(1, foundation::SystemDecimalSeparator());
  // The flow's hint names the volume it was measured over, in litres in
  // both units.
  EXPECT_EQ(form.LabelRashod->toolTip().toStdString(), "По объёму: 40" + sep + "00 л");
  form.SetCubicMetres(true);
  EXPECT_EQ(form.LabelRashod->toolTip().toStdString(), "По объёму: 40" + sep + "00 л");
  form.EditEtalon->setText("4");
  form.ButtonOkClick();
  EXPECT_EQ(form.LabelError->text().toStdString(), "0" + sep + "00 %");
  EXPECT_EQ(form.LabelRashod->text().toStdString(), "4" + sep + "0000 м3/ч");
  EXPECT_EQ(form.LabelUnit->text().toStdString(), "м3/ч");
  form.ButtonStop->click();
  EXPECT_TRUE(form.ButtonStart->isEnabled());
  testsupport::Screenshot(form, "flow_measure");

  testsupport::TempDir dir;
  const std::string data = dir.File("");
  dialogs.Expect("Не найдена программа отчёта:\n" + dir.File("bin/") + "NTabler3.exe", IDOK);
  EXPECT_FALSE(form.mReportClick(data, dir.File("bin/")));
  EXPECT_EQ(dialogs.Shown().back().caption, "ВНИМАНИЕ");
  const std::string ini = testsupport::ReadFileBytes(data + "NTabler3.ini");
  EXPECT_NE(ini.find("SN=12-345\r\n"), std::string::npos);
  EXPECT_NE(ini.find("Etalon=4 м3/ч\r\n"), std::string::npos);
}

}  // namespace
}  // namespace gasverify_ui

namespace gasverify_ui {
namespace {

// One window per meter; received packets reach every open window.
TEST(FlowMeasureFormGuiTest, OpenerAndPacketFanOut) {
  testsupport::EnsureApp();
  testsupport::ScriptedDialogs dialogs;
  TFormGasRashod* first = ShowGasRashodWindow(nullptr, 345 + 12 * 65536);
  EXPECT_EQ(ShowGasRashodWindow(nullptr, 345 + 12 * 65536), first);
  first->ButtonStartClick();
  FeedGasRashodWindows(FormImpulse(1000, 0), 45000.5);
  EXPECT_EQ(first->StatusPackets->text().toStdString(), "Пакетов: 1");
  EXPECT_FALSE(first->LabelStartVolume->text().isEmpty());
  first->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  FeedGasRashodWindows(FormImpulse(1000, 0), 45000.5);  // no window: nothing happens
}

}  // namespace
}  // namespace gasverify_ui

namespace gasverify_ui {
namespace {

// A per-window settings file of the test's own, put back afterwards.
struct FlowSettingsFile {
  testsupport::TempDir dir;
  std::unique_ptr<TFastIniFile> ini = std::make_unique<TFastIniFile>(dir.File("params.ini"));
  TFastIniFile* saved = ParamsIni;
  FlowSettingsFile() { ParamsIni = ini.get(); }
  ~FlowSettingsFile() { ParamsIni = saved; }
};

std::vector<std::string> MenuTexts(const QMenu* menu) {
  std::vector<std::string> texts;
  for (const QAction* a : menu->actions()) texts.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  return texts;
}

void CloseNow(QWidget* w) {
  w->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// "Файл" with the report and the organisation; the organisation, the unit,
// the "on top" mark and the placement are kept for the next window.
TEST(FlowMeasureFormGuiTest, FileMenuAndKeptSettings) {
  testsupport::EnsureApp();
  testsupport::ScriptedDialogs dialogs;
  FlowSettingsFile settings;
  testsupport::ScopedDataFolder folders;
  testsupport::TempDir data;
  DataFolder = data.File("");
  ProgramFolder = data.File("bin/");

  QPointer<TFormGasRashod> form = ShowGasRashodWindow(nullptr, 345 + 12 * 65536);
  EXPECT_EQ(MenuTexts(form->mFile), (std::vector<std::string>{"Отчёт...", "Название организации...", "-", "Выход"}));
  EXPECT_EQ(form->StatusOrg->text().toStdString(), "ООО ТВЕК Вортан");
  EXPECT_FALSE(form->mOnTop->isChecked());
  EXPECT_TRUE(form->mLitr->isChecked());

  dialogs.Expect("Введите название организации", IDCANCEL);
  EXPECT_FALSE(form->mOrgClick());
  EXPECT_EQ(form->StatusOrg->text().toStdString(), "ООО ТВЕК Вортан");
  dialogs.Expect("Введите название организации", IDOK, "АО Газприбор");
  form->mOrg->trigger();
  EXPECT_EQ(dialogs.Shown().back().caption, "Отчёт");
  EXPECT_EQ(dialogs.Shown().back().value, "ООО ТВЕК Вортан") << "the current name is offered";
  EXPECT_EQ(form->StatusOrg->text().toStdString(), "АО Газприбор");
  form->mM3->trigger();
  EXPECT_EQ(form->LabelUnit->text().toStdString(), "м3/ч");
  form->mOnTop->trigger();
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(form->isVisible());

  // "Отчёт..." writes the ini in the data folder; the missing program is told.
  dialogs.Expect("Не найдена программа отчёта:\n" + ProgramFolder + "NTabler3.exe", IDOK);
  form->mReport->trigger();
  EXPECT_NE(testsupport::ReadFileBytes(DataFolder + "NTabler3.ini").find("Org=АО Газприбор\r\n"), std::string::npos);
  testsupport::Screenshot(*form, "flow_measure_settings");
  form->move(60, 70);
  form->resize(520, 610);
  const QRect placed = form->geometry();
  form->mExit->trigger();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());

  QPointer<TFormGasRashod> again = ShowGasRashodWindow(nullptr, 345 + 12 * 65536);
  EXPECT_EQ(again->StatusOrg->text().toStdString(), "АО Газприбор");
  EXPECT_TRUE(again->mM3->isChecked());
  EXPECT_EQ(again->LabelUnit->text().toStdString(), "м3/ч");
  EXPECT_TRUE(again->mOnTop->isChecked());
  EXPECT_TRUE(again->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(again->size(), placed.size());
  again->mLitr->trigger();
  CloseNow(again);
  EXPECT_FALSE(ParamsIni->ReadBool("FormGasRashod", "Unit", true));
}

// A 'g' packet of meter 12-345 with its corrections (signed bytes 21..23,
// scale 2: 15.36 per per cent) and the radio block that heard it.
BUFFER_PACKET CorrectionPacket(int8_t qmin, int8_t qmid, int8_t qmax, uint8_t source) {
  std::vector<uint8_t> p = FormImpulse(1000, 640);
  p[0] = 26;
  p[21] = static_cast<uint8_t>(qmin);
  p[22] = static_cast<uint8_t>(qmid);
  p[23] = static_cast<uint8_t>(qmax);
  BUFFER_PACKET packet;
  packet.SetPacket(p);
  packet.Info.Source = source;
  packet.Info.Address = 7;
  return packet;
}

struct QueuedCorrection {
  uint8_t source = 0;
  uint32_t id = 0;
  std::array<uint8_t, 3> bytes{};
};

void PressCtrlK(QWidget* target) {
  // Ctrl goes up again afterwards: a held Ctrl would turn the later tests'
  // clicks into Ctrl-clicks.
  testsupport::PressKeys(*target, Qt::Key_K, Qt::ControlModifier);
}

// Ctrl+K: after the workbench's access check, the correction dialog shows
// the meter's corrections of the last packet; what the operator typed goes
// to the meter through the radio block that heard it, a field left as shown
// keeps the meter's own byte, and a value the byte cannot carry is refused
// with its range.
TEST(FlowMeasureFormGuiTest, CtrlKWritesOnlyWhatTheOperatorTypedOrSaw) {
  testsupport::EnsureApp();
  testsupport::ScriptedDialogs dialogs;
  bool access = false;
  int access_asked = 0;
  std::vector<QueuedCorrection> queued;
  GasRashodWorkbench bench;
  bench.check_access = [&] {
    ++access_asked;
    return access;
  };
  bench.queue_correction = [&](const TTDVE& info, uint32_t id, const gasverify::FlowCorrectionWrite& write) {
    queued.push_back({info.Source, id, write.bytes});
  };
  TFormGasRashod form(nullptr, bench);
  form.SetMeter(345 + 12 * 65536);
  form.show();

  struct Typed {
    const char* what;
    std::array<const char*, 3> fields;  // nullptr: left as shown
    int result;
    std::optional<std::array<uint8_t, 3>> bytes;
    const char* refusal;
  };
  const Typed cases[] = {
      {"Qmin typed with a comma, the rest as shown", {"1,5", nullptr, nullptr}, QDialog::Accepted,
       std::array<uint8_t, 3>{23, 0xFD, 2}, nullptr},
      {"all typed, truncated toward zero", {"-0.5", "0.1", "8,27"}, QDialog::Accepted,
       std::array<uint8_t, 3>{0xF9, 1, 127}, nullptr},
      {"beyond the byte", {"9", nullptr, nullptr}, QDialog::Accepted, std::nullopt, "9"},
      {"no number", {nullptr, "abc", nullptr}, QDialog::Accepted, std::nullopt, "abc"},
      {"cancelled", {"1", "1", "1"}, QDialog::Rejected, std::nullopt, nullptr},
  };
  std::vector<std::array<std::string, 3>> dialog_texts;
  const Typed* current = nullptr;
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& d) {
    auto* cor = dynamic_cast<TFGazCor*>(&d);
    if (!cor) return static_cast<int>(QDialog::Rejected);
    QLineEdit* edits[3] = {cor->EditMin, cor->EditMid, cor->EditMax};
    dialog_texts.push_back({edits[0]->text().toStdString(), edits[1]->text().toStdString(),
                            edits[2]->text().toStdString()});
    if (dialog_texts.size() == 1) testsupport::Screenshot(*cor, "flow_measure_correction");
    // A packet heard meanwhile changes nothing of this write.
    FeedGasRashodWindows(CorrectionPacket(50, 50, 50, 9), 45000.6);
    for (int i = 0; i < 3; ++i)
      if (current->fields[i]) edits[i]->setText(QString::fromUtf8(current->fields[i]));
    return current->result;
  });

  // Refused access, then no packet yet: no dialog, nothing written.
  PressCtrlK(&form);
  EXPECT_EQ(access_asked, 1);
  access = true;
  PressCtrlK(&form);
  EXPECT_TRUE(dialog_texts.empty());

  const std::string sep(1, foundation::SystemDecimalSeparator());
  for (const Typed& c : cases) {
    SCOPED_TRACE(c.what);
    current = &c;
    FeedGasRashodWindows(CorrectionPacket(2, -3, 2, 4), 45000.5);
    if (c.refusal) dialogs.Expect(c.refusal, IDOK);
    const size_t before = queued.size();
    // Pressed while the reference is being typed: the window takes it.
    form.EditEtalon->setText("4");
    form.EditEtalon->setFocus();
    PressCtrlK(form.EditEtalon);
    EXPECT_EQ(form.EditEtalon->text().toStdString(), "4");
    ASSERT_FALSE(dialog_texts.empty());
    EXPECT_EQ(dialog_texts.back(), (std::array<std::string, 3>{"0" + sep + "13", "-0" + sep + "20", "0" + sep + "13"}));
    if (c.bytes) {
      ASSERT_EQ(queued.size(), before + 1);
      EXPECT_EQ(queued.back().bytes, *c.bytes);
      EXPECT_EQ(queued.back().source, 4) << "through the radio block of the packet shown";
      EXPECT_EQ(queued.back().id, 345u + 12 * 65536);
    } else {
      EXPECT_EQ(queued.size(), before);
    }
    if (c.refusal) {
      EXPECT_EQ(dialogs.Shown().back().caption, "Внимание");
      EXPECT_NE(dialogs.Shown().back().text.find("8" + sep + "27"), std::string::npos) << dialogs.Shown().back().text;
    }
  }
  foundation::SetModalRunner(previous);
}

}  // namespace
}  // namespace gasverify_ui

namespace gasverify_ui {
namespace {

// "Копировать корекцию": the correction that cancels the error shown.
TEST(FlowMeasureFormGuiTest, CopyCorrectionNegatesTheErrorShown) {
  testsupport::EnsureApp();
  testsupport::ScriptedDialogs dialogs;
  TFormGasRashod form(nullptr);
  form.SetMeter(345 + 12 * 65536);
  form.ButtonStartClick();
  form.AddPacket(FormImpulse(1000, 640), 45000.5);
  form.AddPacket(FormImpulse(1040, 640 + 36 * 64), 45000.5);  // 4000 l/h
  form.EditEtalon->setText("5000");
  form.ButtonOkClick();
  const std::string sep(1, foundation::SystemDecimalSeparator());
  ASSERT_EQ(form.LabelError->text().toStdString(), "-20" + sep + "00 %");
  ASSERT_EQ(form.LabelError->actions().size(), 1);
  EXPECT_EQ(form.LabelError->actions()[0]->text().toStdString(), "Копировать корекцию");
  QApplication::clipboard()->setText("x");
  form.LabelError->actions()[0]->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "20" + sep + "00");
}

}  // namespace
}  // namespace gasverify_ui

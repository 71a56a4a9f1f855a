// The LRG-DIN window against a simulated module on a pseudo-terminal: the
// main window's entry opens it and its first poll fills the grid
// (screenshot); the firmware update refuses a wrong image with a box before
// any request, runs in timer steps under the progress window and stops on
// Esc without an error box; the desktop shortcut.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QDeadlineTimer>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "engineering/lrg_device.h"
#include "engineering/ui/lrg_io_module_form.h"
#include "engineering/ui/lrg_graph_form.h"
#include "engineering/ui/lrg_setup_form.h"
#include "foundation/ui/late_charts.h"
#include "foundation/ui/modal_runner.h"
#include "instruments/device_factory.h"
#include "engineering/ui/register_engineering.h"
#include "services/progress_seam.h"
#include "sim/controller_sim.h"
#include "sim/io_module_sim.h"
#include "lines/adapter_instruments.h"
#include "support/event_pump.h"
#include "support/meter_window_test.h"
#include "support/stored_timeout_cases.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

using engineering_ui::TLrgForm;

constexpr int kLrgWindowCom = 89;

// An Intel HEX file of the image bytes 0x200..last (16 bytes a record).
std::string LrgHexFile(int last, uint16_t hwid, uint8_t major, uint8_t minor) {
  std::vector<uint8_t> image(static_cast<size_t>(last + 1), 0xFF);
  for (int i = 0x208; i <= last; ++i) image[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 3);
  image[0x204] = minor;
  image[0x205] = major;
  image[0x206] = static_cast<uint8_t>(hwid);
  image[0x207] = static_cast<uint8_t>(hwid >> 8);
  std::ostringstream out;
  for (int at = 0x200; at <= last; at += 16) {
    const int n = std::min(16, last + 1 - at);
    unsigned sum = static_cast<unsigned>(n + (at >> 8) + (at & 0xFF));
    char head[16];
    std::snprintf(head, sizeof head, ":%02X%04X00", n, at);
    out << head;
    for (int k = 0; k < n; ++k) {
      char b[4];
      std::snprintf(b, sizeof b, "%02X", image[static_cast<size_t>(at + k)]);
      out << b;
      sum += image[static_cast<size_t>(at + k)];
    }
    char cs[4];
    std::snprintf(cs, sizeof cs, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    out << cs << "\n";
  }
  out << ":00000001FF\n";
  return out.str();
}

// The progress window as the test sees it: Esc at a given position.
class LrgProgress final : public ProgressHandler {
 public:
  void ShowProgress(int maximum, const std::string& caption) override {
    if (maximum > 0) captions.push_back(caption);
    shown = maximum > 0;
  }
  bool SetProgress(int position) override {
    ++sets;
    return esc_at > 0 && sets >= esc_at && position > 0;
  }
  void ProcessMessagesThrottled() override {}
  std::vector<std::string> captions;
  bool shown = false;
  int sets = 0;
  int esc_at = 0;
};

class LrgWindow : public testsupport::MeterWindowTest<sim::IoModuleLine, kLrgWindowCom> {
 protected:
  void SetUp() override {
    MeterWindowTest::SetUp();
    meter_.address = 5;
    for (uint16_t r = 0; r <= 36; ++r) meter_.SetHolding(r, 0);
    for (uint16_t r = 100; r <= 135; ++r) meter_.SetHolding(r, 0);
    meter_.SetHolding(0, 5);
    meter_.SetHolding(1, 0x5678);
    meter_.SetHolding(2, 0x1234);
    meter_.SetHolding(3, 0x0190);
    meter_.SetHolding(8, 0x0205);
    meter_.SetHolding(10, 3346);
    meter_.SetHolding(4096, 0x2000);
    ini_->WriteInteger("LrgForm", "TimeOut", static_cast<int>(sim::kLoadedMachineAnswerMs / 4));
    previous_ = services::SetProgressHandler(&progress_);
  }
  void TearDown() override {
    services::SetProgressHandler(previous_);
    MeterWindowTest::TearDown();
  }
  std::unique_ptr<QDialog> Open() {
    devkit::ForgetFamily("engineering");
    devkit::RegisterFamily("engineering", &engineering_ui::RegisterEngineering);
    const devkit::MenuEntry* found = nullptr;
    for (const devkit::MenuEntry& entry : devkit::MenuEntries())
      if (entry.family == "engineering" && entry.name == "aLrgDin") found = &entry;
    EXPECT_NE(found, nullptr);
    if (!found) return nullptr;
    EXPECT_EQ(found->direct_tool->prompt, "MODBUS адрес устройства");
    EXPECT_EQ(found->direct_tool->data_key, "Lrg");
    return found->direct_tool->make_window(nullptr, "5", kLrgWindowCom);
  }
  std::string WriteHex(const std::string& name, const std::string& text) {
    const std::string path = dir_.File(name);
    std::ofstream(path) << text;
    return path;
  }
  testsupport::ScriptedDialogs dialogs_;
  LrgProgress progress_;
  ProgressHandler* previous_ = nullptr;
};

TEST_F(LrgWindow, OpensFromTheMenuAndPollsAfterASecond) {
  auto window = Open();
  auto* form = dynamic_cast<TLrgForm*>(window.get());
  ASSERT_NE(form, nullptr);
  form->show();
  EXPECT_TRUE(meter_.Requests().empty());  // the first poll comes a second later
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->session().data_valid; }));
  EXPECT_EQ(form->Rows(), 39);
  EXPECT_EQ(form->Cell(1, 2), "12-345678");
  EXPECT_EQ(form->Cell(1, 6), "25.00 °C");
  EXPECT_EQ(form->Cell(0, 37), "Расход");
  EXPECT_EQ(form->windowTitle().toStdString().rfind("Модуль \"LRG-DIN\" адр:5", 0), 0u);
  EXPECT_FALSE(testsupport::Screenshot(*form, "engineering_lrg_din_window").empty());
  form->close();
  devkit::ForgetFamily("engineering");
}

TEST_F(LrgWindow, UpdateRefusesAWrongModuleAndStopsOnEsc) {
  auto window = Open();
  auto* form = dynamic_cast<TLrgForm*>(window.get());
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(form->PollModule());
  meter_.ClearRequests();
  dialogs_.Expect("Аппаратный идентификатор модуля - 3346 не совпадает с \nидентификатором прошивки - 3347", IDOK);
  EXPECT_FALSE(form->StartUpdate(WriteHex("other.hex", LrgHexFile(0x1F80, 3347, 2, 5))));
  dialogs_.Expect("Ошибочная длина (4096...32768): 0", IDOK);
  EXPECT_FALSE(form->StartUpdate(WriteHex("cut.hex", LrgHexFile(0x1F80, 3346, 2, 5).substr(0, 300))));
  EXPECT_TRUE(meter_.Requests().empty());

  // Esc at the third block: "Обновление прервано....", no box, the controls
  // back.
  progress_.esc_at = 3;
  ASSERT_TRUE(form->StartUpdate(WriteHex("good.hex", LrgHexFile(0x1F80, 3346, 2, 5))));
  EXPECT_FALSE(form->SpeedButtonRenew->isEnabled());
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !form->Updating(); }));
  EXPECT_TRUE(form->SpeedButtonRenew->isEnabled());
  EXPECT_EQ(form->PanelText(2), "Обновление прервано....");
  EXPECT_FALSE(progress_.shown);
  ASSERT_FALSE(progress_.captions.empty());
  EXPECT_EQ(progress_.captions[0], "Обновление ПО модуля LRG-DIN... (Esc - прервать)");
  EXPECT_TRUE(meter_.Programming());  // no finish key went out
  EXPECT_EQ(meter_.Launches(), 0);
  form->close();
  devkit::ForgetFamily("engineering");
}

TEST_F(LrgWindow, ShortcutStartsTheWindowWithItsAddress) {
  const std::string config = dir_.File("xdg");
  const std::string desktop = dir_.File("Рабочий стол");
  ASSERT_EQ(std::system(("mkdir -p '" + config + "' '" + desktop + "'").c_str()), 0);
  std::ofstream(config + "/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"" << desktop << "\"\n";
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string kept = old ? old : "";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  TLrgForm form(nullptr, "5", kLrgWindowCom);
  dialogs_.Expect("Ярлык \"LRG-DIN\" успешно создан", IDOK);
  form.mShortcutClick();
  if (old)
    setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  const std::string file = desktop + "/LRG-DIN.desktop";
  std::ifstream in(file);
  ASSERT_TRUE(in.good()) << file;
  std::string line, exec;
  while (std::getline(in, line))
    if (line.rfind("Exec=", 0) == 0) exec = line;
  ASSERT_GE(exec.size(), 9u);
  EXPECT_EQ(exec.substr(exec.size() - 9), "-lrg -a=5") << exec;
  if (std::system("command -v desktop-file-validate > /dev/null 2>&1") == 0)
    EXPECT_EQ(std::system(("desktop-file-validate '" + file + "'").c_str()), 0);
  form.close();
}

// The registry's LRG-DIN instrument opens the module window at its address.
TEST_F(LrgWindow, RegistryInstrumentOpensTheWindow) {
  devkit::ForgetFamily("engineering");
  devkit::RegisterFamily("engineering", &engineering_ui::RegisterEngineering);
  const devkit::WindowOpener* opener = nullptr;
  for (const devkit::WindowEntry& entry : devkit::WindowOpeners())
    if (entry.family == "engineering" && entry.instrument_type == device_LRG::kLrgType) opener = &entry.open;
  ASSERT_NE(opener, nullptr);
  std::unique_ptr<rs_device> lrg(CreateDevice(device_LRG::kLrgType));
  ASSERT_NE(dynamic_cast<device_LRG*>(lrg.get()), nullptr);
  lrg->set_addr("5");
  int opened = 0;
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
    auto* form = dynamic_cast<TLrgForm*>(&dialog);
    EXPECT_NE(form, nullptr);
    if (form) {
      EXPECT_EQ(form->session().address, 5);
      EXPECT_TRUE(form->PollModule());
      EXPECT_EQ(form->Cell(1, 1), "5");
      ++opened;
    }
    return int(QDialog::Rejected);
  });
  (*opener)(nullptr, *lrg, kLrgWindowCom);
  foundation::SetModalRunner(previous);
  EXPECT_EQ(opened, 1);
  devkit::ForgetFamily("engineering");
}

// The line search's "Приборы" → "Модуль LRG-DIN" behind a line adapter:
// the family registers the window by its class name; it opens on the
// adapter's line address with the typed Modbus address and polls.
TEST_F(LrgWindow, OpensBehindALineAdapterFromTheLineSearch) {
  devkit::ForgetFamily("engineering");
  devkit::RegisterFamily("engineering", &engineering_ui::RegisterEngineering);
  const devkit::AdapterWindowMaker* make = devkit::FindAdapterInstrumentWindow("TLrgForm");
  ASSERT_NE(make, nullptr);
  std::unique_ptr<QDialog> window = (*make)(nullptr, "5", kLrgWindowCom);
  auto* form = dynamic_cast<TLrgForm*>(window.get());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->session().address, 5);
  EXPECT_EQ(form->session().port, kLrgWindowCom);
  EXPECT_TRUE(form->PollModule());
  EXPECT_EQ(form->Cell(1, 1), "5");
  form->close();
  // An address typed behind the adapter that no module can have opens no
  // window: 300 is refused with its range, not taken as 44.
  for (const char* text : {"300", "0", "5x"}) {
    dialogs_.Expect("247", IDOK);
    EXPECT_EQ((*make)(nullptr, text, kLrgWindowCom), nullptr) << text;
  }
  devkit::ForgetFamily("engineering");
}

// "Настройки": the setup window filled from the last poll; its calibration
// frame follows the module every second while its page shows, works out K
// from a reference current and saves A and K; a channel's range goes out as
// its type and two floats; a failed refresh turns the frames red and
// disables the P1 and P2 type groups.
TEST_F(LrgWindow, SetupWindowCalibratesAndWritesRanges) {
  meter_.SetHolding(11, 2000);  // P1: ADC 2000, K 100, A 400
  meter_.SetHolding(13, 100);
  meter_.SetHolding(15, 400);
  meter_.SetHolding(17, 1);
  TLrgForm form(nullptr, "5", kLrgWindowCom);
  ASSERT_TRUE(form.PollModule());
  engineering_ui::TLrgSetupForm* setup = form.SetupClick();
  ASSERT_NE(setup, nullptr);
  EXPECT_TRUE(setup->Types[0][1]->isChecked());
  EXPECT_TRUE(setup->GroupChannel[2]->isVisible());  // firmware 2.x: P3 and P4 too
  EXPECT_FALSE(testsupport::Screenshot(*setup, "engineering_lrg_din_setup").empty());
  form.RefreshSetup();  // the first page: nothing read
  EXPECT_EQ(setup->Frames[0]->LabelI->text().toStdString(), "");
  setup->PageControl1->setCurrentIndex(1);
  form.RefreshSetup();
  engineering_ui::TFrameLrgKalib* frame = setup->Frames[0];
  EXPECT_EQ(frame->LabelI->text().toStdString(), "16.000");
  EXPECT_EQ(frame->LabelAdc->text().toStdString(), "2000");
  EXPECT_FALSE(testsupport::Screenshot(*setup, "engineering_lrg_din_calibration").empty());
  meter_.SetHolding(13, 0);
  form.RefreshSetup();
  EXPECT_EQ(frame->LabelI->text().toStdString(), "Ошибка");

  frame->EditA->setText("400");
  frame->EditI->setText(" 16,0 ");
  frame->ButtonCalibrate->click();
  EXPECT_EQ(frame->EditK->text().toStdString(), "100");
  EXPECT_EQ(frame->EditI->text().toStdString(), "16,0");
  meter_.ClearRequests();
  frame->ButtonSave->click();
  EXPECT_EQ(meter_.Holding(15), 400);
  EXPECT_EQ(meter_.Holding(13), 100);

  setup->PageControl1->setCurrentIndex(0);
  setup->Types[1][0]->setChecked(true);
  setup->EditMin[1]->setText("0");
  setup->EditMax[1]->setText("10");
  meter_.ClearRequests();
  setup->WriteChannel(2);
  std::vector<std::pair<uint16_t, uint16_t>> writes;
  for (const auto& r : meter_.Requests())
    if (r.function == 6) writes.emplace_back(r.start, r.value);
  const std::vector<std::pair<uint16_t, uint16_t>> expected = {{18, 0}, {24, 0}, {25, 0}, {26, 0x4120}, {27, 0}};
  EXPECT_EQ(writes, expected);
  // A number that is not one is refused with its range; nothing is written.
  setup->EditMax[1]->setText("10,,5");
  meter_.ClearRequests();
  dialogs_.Expect("10,,5", IDOK);
  setup->WriteChannel(2);
  EXPECT_TRUE(meter_.Requests().empty());

  setup->PageControl1->setCurrentIndex(1);
  meter_.fault = sim::IoModuleLine::Fault::kSilent;
  form.session().timeout = 100;
  form.session().attempts = 1;
  form.RefreshSetup();
  EXPECT_EQ(frame->LabelAdc->text().toStdString(), "Ошибка");
  EXPECT_NE(frame->LabelAdc->styleSheet().indexOf("red"), -1);
  EXPECT_FALSE(setup->GroupType[0]->isEnabled());
  EXPECT_FALSE(setup->GroupType[1]->isEnabled());
  EXPECT_FALSE(setup->Types[0][0]->isChecked() || setup->Types[0][1]->isChecked());
  form.close();
}

// "Смена адреса MODBUS": 300 is refused with its message and nothing is
// written; a good address is written and the window follows the module.
TEST_F(LrgWindow, AddressChangeFromTheMenu) {
  TLrgForm form(nullptr, "5", kLrgWindowCom);
  ASSERT_TRUE(form.PollModule());
  meter_.ClearRequests();
  dialogs_.Expect("", IDOK, "300");
  dialogs_.Expect("Задан неверный адрес 300. Адрес должен быть от 1 до 247 !", IDOK);
  form.mChangeAddress->trigger();
  EXPECT_TRUE(meter_.Requests().empty());
  dialogs_.Expect("", IDOK, "9");
  dialogs_.Expect("Адрес упешно изменен с 5 на 9", IDOK);
  form.mChangeAddress->trigger();
  EXPECT_EQ(meter_.Holding(0), 9);
  EXPECT_EQ(form.session().address, 9);
  form.close();
}

// "График": the one graphs window gets a point per channel every second
// (P3 and P4 with their labels from firmware 2 on; only P1 and P2 for 1.x);
// "Очистить" empties it and plotting goes on.
TEST_F(LrgWindow, GraphsFollowTheModule) {
  meter_.SetHolding(6, 0x4120);  // P2: 10 bar
  TLrgForm form(nullptr, "5", kLrgWindowCom);
  ASSERT_TRUE(form.PollModule());
  engineering_ui::TLrgGraphForm* graph = form.GraphClick();
  EXPECT_EQ(form.GraphClick(), graph);
  form.RefreshSetup();
  form.RefreshSetup();
  EXPECT_EQ(graph->Points(0), 2);
  EXPECT_EQ(graph->Points(1), 2);
  EXPECT_EQ(graph->Points(3), 2);
  EXPECT_TRUE(graph->LabelShown(3));
  EXPECT_EQ(graph->Chart1->Points(1).back().y(), 10.0);
  EXPECT_FALSE(testsupport::Screenshot(*graph, "engineering_lrg_din_graphs").empty());
  graph->mClear->trigger();
  EXPECT_EQ(graph->Points(0), 0);
  form.RefreshSetup();
  EXPECT_EQ(graph->Points(0), 1);
  graph->close();
  QApplication::processEvents();

  meter_.SetHolding(8, 0x0105);
  ASSERT_TRUE(form.PollModule());
  graph = form.GraphClick();
  form.RefreshSetup();
  EXPECT_EQ(graph->Points(0), 1);
  EXPECT_EQ(graph->Points(2), 0);
  EXPECT_FALSE(graph->LabelShown(2));
  EXPECT_FALSE(graph->LabelShown(3));
  form.close();
}

// The chart's pop-up: the value axis's bounds are typed with ',' or '.',
// a text that is not a number is refused with its range and changes
// nothing, and later points no longer move a bound the operator set until
// "Автомасштаб" is ticked again.
TEST_F(LrgWindow, GraphBoundsAreTypedAndKeptUntilAutoScale) {
  meter_.SetHolding(4, 0x4120);  // P1: 10 bar
  TLrgForm form(nullptr, "5", kLrgWindowCom);
  ASSERT_TRUE(form.PollModule());
  engineering_ui::TLrgGraphForm* graph = form.GraphClick();
  std::vector<std::string> captions;
  for (QAction* a : graph->PopupMenu1->actions()) captions.push_back(a->text().toStdString());
  EXPECT_EQ(captions, (std::vector<std::string>{"Копировать в буфер обмена картинку BMP",
                                                "Копировать в буфер обмена картинку WMF",
                                                "Копировать в буфер обмена картинку EMF", "Печать", "Очистить",
                                                "Задать минимальное значение", "Задать максимальное значение",
                                                "Автомасштаб"}));
  form.RefreshSetup();
  dialogs_.Expect("Укажите минимальное значение ", IDOK, "1,5");
  graph->pmMin->trigger();
  EXPECT_DOUBLE_EQ(graph->Chart1->ValueMin(), 1.5);
  dialogs_.Expect("Укажите максимальное значение ", IDOK, "40.25");
  graph->pmMax->trigger();
  EXPECT_DOUBLE_EQ(graph->Chart1->ValueMax(), 40.25);
  dialogs_.Expect("", IDOK, "abc");
  dialogs_.Expect("не принято", IDOK);
  graph->pmMax->trigger();
  EXPECT_DOUBLE_EQ(graph->Chart1->ValueMax(), 40.25);
  meter_.SetHolding(4, 0x42C8);  // 100 bar: outside the bounds set
  form.RefreshSetup();
  EXPECT_DOUBLE_EQ(graph->Chart1->ValueMin(), 1.5);
  EXPECT_DOUBLE_EQ(graph->Chart1->ValueMax(), 40.25);
  EXPECT_FALSE(graph->AutoScale());
  graph->pmAuto->trigger();
  EXPECT_TRUE(graph->pmAuto->isChecked());
  EXPECT_GE(graph->Chart1->ValueMax(), 100.0);
  form.close();
}

// "Прочитать информацию" shows and copies the two flash words; the time-out
// and attempts are taken only within their ranges.
TEST_F(LrgWindow, InformationTimeoutAndAttempts) {
  meter_.SetHolding(4085, 0x1A2B);
  meter_.SetHolding(4086, 0x1FBF);
  TLrgForm form(nullptr, "5", kLrgWindowCom);
  ASSERT_TRUE(form.PollModule());
  const std::string info = "FLASH[0x200]=1A2B\nFLASH[0x202]=1FBF";
  dialogs_.Expect(info + "\nСкопировано в буфер обмена...", IDOK);
  form.mInfoClick();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), info);
  dialogs_.Expect("", IDOK, "6000");
  dialogs_.Expect("6000", IDOK);
  const int32_t timeout = form.session().timeout;
  form.mTimeout->trigger();
  EXPECT_EQ(form.session().timeout, timeout);
  dialogs_.Expect("", IDOK, "250");
  form.mTimeout->trigger();
  EXPECT_EQ(form.session().timeout, 250);
  dialogs_.Expect("", IDOK, "51");
  dialogs_.Expect("51", IDOK);
  form.mAttempts->trigger();
  EXPECT_EQ(form.session().attempts, 5);
  dialogs_.Expect("", IDOK, "3");
  form.mAttempts->trigger();
  EXPECT_EQ(form.session().attempts, 3);
  form.close();
  EXPECT_EQ(ini_->ReadInteger("LrgForm", "Attempts", 0), 3);
}

// The grid's pop-up exports what the poll showed, to a text and a CSV file.
TEST_F(LrgWindow, GridPopupExportsTheParameters) {
  TLrgForm form(nullptr, "5", kLrgWindowCom);
  ASSERT_TRUE(form.PollModule());
  const auto item = [&form](const char* name) {
    QAction* found = nullptr;
    for (QAction* a : form.StringGrid1->actions())
      if (a->objectName() == name) found = a;
    return found;
  };
  const struct {
    const char* name;
    const char* caption;
    const char* file;
  } items[] = {{"pmToText", "Экспорт в текстовый файл", "lrg.txt"},
               {"pmToExcel", "Экспорт в CSV - файл для Microsoft Excel", "lrg.csv"}};
  for (const auto& i : items) {
    QAction* action = item(i.name);
    ASSERT_NE(action, nullptr) << i.name;
    EXPECT_TRUE(action->isVisible()) << i.name;
    EXPECT_EQ(action->text().toStdString(), i.caption);
    const std::string path = dir_.File(i.file);
    dialogs_.Expect("", IDOK, path);
    dialogs_.Expect("Отчет сохранен", IDOK);
    dialogs_.Expect("Открыть сохраненный файл", IDNO);
    action->trigger();
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("12-345678"), std::string::npos) << i.name;
  }
  ASSERT_NE(item("pmMicrosoftEcxel"), nullptr);
  EXPECT_EQ(item("pmMicrosoftEcxel")->text().toStdString(), "Экспорт в Microsoft Ecxel");
  form.close();
}

// "Настройка T1" / "Настройка T2": shown by firmware version; "Записать"
// sends the type, the counter's two words and the weight's float; a
// counter that is not a number is refused and nothing is written.
TEST_F(LrgWindow, TemperatureInputSetup) {
  meter_.SetHolding(19, 2);
  meter_.SetHolding(28, 1);
  meter_.SetHolding(29, 2);
  TLrgForm form(nullptr, "5", kLrgWindowCom);
  ASSERT_TRUE(form.PollModule());
  engineering_ui::TLrgSetupForm* setup = form.SetupClick();
  EXPECT_TRUE(setup->GroupInput[0]->isVisible());
  EXPECT_TRUE(setup->GroupInput[1]->isVisible());
  EXPECT_EQ(setup->InputType[0]->currentIndex(), 2);
  EXPECT_EQ(setup->EditCounter[0]->text().toStdString(), std::to_string(65536 + 2));
  setup->InputType[1]->setCurrentIndex(1);
  setup->EditCounter[1]->setText("70000");
  setup->EditWeight[1]->setText("0,5");
  meter_.ClearRequests();
  setup->WriteInput(2);
  std::vector<std::pair<uint16_t, uint16_t>> writes;
  for (const auto& r : meter_.Requests())
    if (r.function == 6) writes.emplace_back(r.start, r.value);
  const std::vector<std::pair<uint16_t, uint16_t>> expected = {
      {119, 1}, {128, 1}, {129, 70000 - 65536}, {132, 0x3F00}, {133, 0}};
  EXPECT_EQ(writes, expected);
  setup->EditCounter[1]->setText("-1");
  meter_.ClearRequests();
  dialogs_.Expect("-1", IDOK);
  setup->WriteInput(2);
  EXPECT_TRUE(meter_.Requests().empty());
  setup->close();

  meter_.SetHolding(8, 0x0103);
  ASSERT_TRUE(form.PollModule());
  setup = form.SetupClick();
  EXPECT_FALSE(setup->GroupInput[0]->isVisible());
  EXPECT_FALSE(setup->GroupChannel[2]->isVisible());
  form.close();
}

// The stored answer time-out comes back within what the window's own box
// lets through (1 to 5000 ms); a value that is no number is the default.
TEST_F(LrgWindow, AStoredTimeOutOpensWithinItsRange) {
  for (const auto& c : testsupport::StoredTimeoutCases(100, 1, 5000, 1500)) {
    testsupport::StoreTimeout(*ini_, "LrgForm", "TimeOut", c);
    std::unique_ptr<QDialog> window = Open();
    auto* form = dynamic_cast<TLrgForm*>(window.get());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->session().timeout, c.expected) << testsupport::Describe(c);
  }
}

// The stored attempt count comes back within what the window's own box
// lets through (1 to 50).
TEST_F(LrgWindow, StoredAttemptsOpenWithinTheirRange) {
  auto cases = testsupport::StoredTimeoutCases(5, 1, 50, 7);
  cases.push_back({true, "999999999", 50});
  for (const auto& c : cases) {
    testsupport::StoreTimeout(*ini_, "LrgForm", "Attempts", c);
    std::unique_ptr<QDialog> window = Open();
    auto* form = dynamic_cast<TLrgForm*>(window.get());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->session().attempts, c.expected) << testsupport::Describe(c);
  }
}

// The line search's "Приборы" entry offers an address the window takes
// (it once offered 0, which the window then refused).
TEST_F(LrgWindow, TheLineSearchOffersAnAddressTheWindowTakes) {
  Open();  // registers the family
  const lines::AdapterInstrument* entry = nullptr;
  for (const lines::AdapterInstrument& e : lines::AdapterInstruments())
    if (std::string(e.window_class) == "TLrgForm") entry = &e;
  ASSERT_NE(entry, nullptr);
  const devkit::AdapterWindowMaker* make = devkit::FindAdapterInstrumentWindow("TLrgForm");
  ASSERT_NE(make, nullptr);
  std::unique_ptr<QDialog> window = (*make)(nullptr, entry->default_text, kLrgWindowCom);
  EXPECT_NE(window, nullptr) << "offered \"" << entry->default_text << "\"";
  EXPECT_STREQ(entry->default_text, "1");
}

}  // namespace

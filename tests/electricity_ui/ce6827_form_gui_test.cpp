// The CE6827M1 window against the simulated concentrator and meter on a
// pseudo-terminal: the pages read at opening and by their buttons
// (screenshots), a silent meter, the writes checked in the meter's memory
// with the refusals that send nothing, and the tariff program page: its
// cancelled read that leaves unread months out of the write, the editing
// rules of the points and dates, and the write.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "electricity/ui/ce6827_form.h"
#include "foundation/number_text.h"
#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "services/current_connection.h"
#include "services/progress_seam.h"
#include "sim/ce6827_uspd_sim.h"
#include "support/event_loop_hold.h"
#include "support/event_pump.h"
#include "support/fake_com.h"
#include "support/loopback_peers.h"
#include "support/operator_close.h"
#include "support/pluggable_pty.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "ui_ce6827_form.h"

namespace {

constexpr int kCe6827WindowCom = 77;
constexpr int kCe6827PulledCom = 78;
// The longest the window may keep the operator waiting: an Esc or close
// taken, or a stretch of the event loop held.
constexpr uint64_t kCe6827TakenMs = 500;

std::string Ce6827Cell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

// The number's point (the first) in the user's separator; the unit keeps
// its own.
std::string Ce6827Decimal(const char* text) {
  std::string out = text;
  const size_t point = out.find('.');
  if (point != std::string::npos) out[point] = foundation::SystemDecimalSeparator();
  return out;
}

// The shared progress window: records what is shown and cancels at one
// position.
class Ce6827Progress final : public ProgressHandler {
 public:
  Ce6827Progress() : previous_(services::SetProgressHandler(this)) {}
  ~Ce6827Progress() override { services::SetProgressHandler(previous_); }
  void ShowProgress(int maximum, const std::string& caption) override { captions.push_back({maximum, caption}); }
  bool SetProgress(int position) override { return position == cancel_at; }
  void ProcessMessagesThrottled() override {}
  int cancel_at = -1;
  std::vector<std::pair<int, std::string>> captions;

 private:
  ProgressHandler* previous_;
};

class Ce6827Window : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(pty_.ok());
    pty_.MapAsCom(kCe6827WindowCom);
    auto pending = std::make_shared<std::string>();
    pty_.StartResponder([this, pending](const std::vector<uint8_t>& chunk) {
      std::lock_guard<std::mutex> lock(mutex_);
      pending->append(chunk.begin(), chunk.end());
      return meter_.Take(*pending);
    });
    saved_connection_ = CurrentConnection;
    CurrentConnection = &connection_;
  }
  void TearDown() override {
    CurrentConnection = saved_connection_;
    pty_.StopPeer();
  }
  // The window with the meter's pauses taken out; its first read is left
  // to the test.
  std::unique_ptr<TFormCe6827> Open(uint8_t address = 1, uint8_t password = 0, bool start = false) {
    auto form = std::make_unique<TFormCe6827>(nullptr, kCe6827WindowCom, address, password);
    FormCe6827 = form.get();
    form->meter().AnswerDelay = 0;
    form->meter().RetryPause = 0;
    if (!start) form->StartTimer->stop();
    return form;
  }
  template <typename F>
  auto Meter(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(meter_);
  }
  std::vector<sim::Ce6827UspdMeter::Heard> Heard() {
    return Meter([](sim::Ce6827UspdMeter& m) { return m.heard; });
  }
  void ClearHeard() {
    Meter([](sim::Ce6827UspdMeter& m) {
      m.heard.clear();
      return 0;
    });
  }

  testsupport::PtyPair pty_;
  std::mutex mutex_;
  sim::Ce6827UspdMeter meter_;
  TRawRS232Connection connection_;
  TZVDConnection* saved_connection_ = nullptr;
};

TEST_F(Ce6827Window, PagesReadAtOpeningAndByTheirButtons) {
  auto form = Open(1, 0, true);
  Ui::TFormCe6827& ui = form->ui();
  EXPECT_EQ(form->windowTitle().toStdString(), "Электросчетчик ЦЭ6827М1: адрес = 1");
  EXPECT_EQ(form->link().TimeOut, 600u);
  EXPECT_EQ(ui.PageControl1->count(), 6);
  EXPECT_EQ(ui.PageControl1->tabText(4).toStdString(), "Тарифная программа");
  // The start timer reads "Инфо" once.
  testsupport::PumpEventsUntil([&] { return !Ce6827Cell(ui.InfoGrid, 13, 1).empty(); });
  EXPECT_FALSE(form->StartTimer->isActive());
  for (int row = 1; row <= 13; ++row) {
    EXPECT_FALSE(Ce6827Cell(ui.InfoGrid, row, 0).empty()) << row;
    EXPECT_FALSE(Ce6827Cell(ui.InfoGrid, row, 1).empty()) << row;
  }
  EXPECT_EQ(Ce6827Cell(ui.InfoGrid, 1, 1), "ЦЭ6827M1");
  EXPECT_EQ(Ce6827Cell(ui.InfoGrid, 2, 1), "Т1, Т2");
  EXPECT_EQ(Ce6827Cell(ui.InfoGrid, 4, 1), "Да");
  EXPECT_EQ(Ce6827Cell(ui.InfoGrid, 7, 1), "12345678");
  EXPECT_EQ(Ce6827Cell(ui.InfoGrid, 8, 1), "3");
  EXPECT_EQ(Ce6827Cell(ui.InfoGrid, 9, 1), "00000001");
  EXPECT_EQ(Ce6827Cell(ui.InfoGrid, 11, 1), "12:34:56");
  EXPECT_EQ(Ce6827Cell(ui.InfoGrid, 12, 1), "10");
  EXPECT_EQ(Ce6827Cell(ui.InfoGrid, 13, 1), "4");
  EXPECT_EQ(ui.DateBox->date(), QDate(2024, 3, 15));
  EXPECT_EQ(ui.AddressBox->text().toStdString(), "1");
  EXPECT_EQ(form->PanelText(1), "");
  EXPECT_EQ(form->PanelText(2), "");
  form->resize(640, 480);
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "electricity_ce6827_window").empty());

  ui.UpdateValues->click();
  EXPECT_EQ(ui.PageControl1->currentWidget(), ui.TabSheet2);
  EXPECT_EQ(Ce6827Cell(ui.ValuesGrid, 1, 1), Ce6827Decimal("534.12 кВт. ч"));
  EXPECT_EQ(Ce6827Cell(ui.ValuesGrid, 2, 1), Ce6827Decimal("100.01 кВт. ч"));
  EXPECT_EQ(Ce6827Cell(ui.ValuesGrid, 4, 1), Ce6827Decimal("168.00 кВт"));
  EXPECT_EQ(Ce6827Cell(ui.ValuesGrid, 5, 1), Ce6827Decimal("2.00 кВт"));
  EXPECT_EQ(Ce6827Cell(ui.ValuesGrid, 7, 0), "Максимальная мощность за пред. месяц");

  // Sums: the row of January is the meter's record 12, February record 1.
  ui.UpdateSums->click();
  EXPECT_EQ(Ce6827Cell(ui.SumsGrid, 1, 0), "на начало Января");
  EXPECT_EQ(Ce6827Cell(ui.SumsGrid, 1, 1), Ce6827Decimal("0.12"));
  EXPECT_EQ(Ce6827Cell(ui.SumsGrid, 2, 1), Ce6827Decimal("0.01"));
  EXPECT_EQ(Ce6827Cell(ui.SumsGrid, 12, 0), "на начало Декабря");

  // The log from its oldest record; an erased record shows "???".
  ui.UpdateLog->click();
  EXPECT_EQ(Ce6827Cell(ui.LogGrid, 0, 0), "Время");
  EXPECT_EQ(Ce6827Cell(ui.LogGrid, 1, 0), "01.02 10:45");
  EXPECT_EQ(Ce6827Cell(ui.LogGrid, 1, 1), "запись в EPROM по интерфейсу");
  EXPECT_EQ(Ce6827Cell(ui.LogGrid, 2, 0), "???");
  EXPECT_EQ(Ce6827Cell(ui.LogGrid, 16, 0), "???");
  EXPECT_EQ(form->PanelText(2), "");

  // Auto-update keeps "Обновить" off while it runs.
  ui.AutoUpdate->setChecked(true);
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_FALSE(ui.UpdateValues->isEnabled());
  ui.AutoUpdate->setChecked(false);
  EXPECT_TRUE(ui.UpdateValues->isEnabled());
  form->close();
}

TEST_F(Ce6827Window, FaultsShowTheirTextAndTheReadGoesOn) {
  // The meter answers on an in-memory line, inside the write of each
  // request: every answer waits in the receiver before the window starts
  // to wait for it, however loaded the machine, so that a late answer is
  // never taken for a silent meter; the time-out is only waited out by the
  // attempts that get no whole answer.
  auto* port = new testsupport::FakeCom;
  std::string pending;
  port->SetResponder([this, &pending](const testsupport::FakeCom::Bytes& request) {
    return Meter([&](sim::Ce6827UspdMeter& m) {
      pending.append(request.begin(), request.end());
      return m.Take(pending);
    });
  });
  TRawRS232Connection line(kPortLocal, std::unique_ptr<COM>(port));
  CurrentConnection = &line;
  auto form = Open();
  Ui::TFormCe6827& ui = form->ui();
  form->link().TimeOut = 300;
  Meter([](sim::Ce6827UspdMeter& m) { return m.fault = sim::Ce6827UspdMeter::Fault::kSilent; });
  ui.UpdateInfo->click();
  EXPECT_EQ(form->PanelText(1), "Чтение конфигурации");
  EXPECT_EQ(form->PanelText(2), "Соединение; Нет ответа");
  EXPECT_EQ(Ce6827Cell(ui.InfoGrid, 1, 1), "");
  EXPECT_EQ(Heard().size(), 3u) << "three attempts of the one request";

  // A spoiled answer is tried again; the read goes on past it.
  struct Case {
    sim::Ce6827UspdMeter::Fault fault;
    int count;
    std::string row1;
  };
  const Case cases[] = {
      {sim::Ce6827UspdMeter::Fault::kWrongChecksum, 2, Ce6827Decimal("534.12 кВт. ч")},
      {sim::Ce6827UspdMeter::Fault::kGarbled, 3, "???"},
      {sim::Ce6827UspdMeter::Fault::kShort, 3, "???"},
  };
  for (const Case& c : cases) {
    Meter([&](sim::Ce6827UspdMeter& m) {
      m.fault = c.fault;
      m.fault_count = c.count;
      return 0;
    });
    ui.UpdateValues->click();
    EXPECT_EQ(Ce6827Cell(ui.ValuesGrid, 1, 1), c.row1) << static_cast<int>(c.fault);
    EXPECT_EQ(Ce6827Cell(ui.ValuesGrid, 4, 1), Ce6827Decimal("168.00 кВт"));
    EXPECT_EQ(form->PanelText(2), "") << "cleared at the end of the page";
  }
}

TEST_F(Ce6827Window, WritesReachTheMeterAndRefusalsSendNothing) {
  auto form = Open();
  Ui::TFormCe6827& ui = form->ui();
  testsupport::ScriptedDialogs dialogs;

  ui.DateBox->setDate(QDate(2024, 3, 15));
  ui.TimeBox->setTime(QTime(13, 45, 7, 600));
  ui.SpeedButton6->click();
  EXPECT_EQ(form->PanelText(1), "");
  Meter([](sim::Ce6827UspdMeter& m) {
    EXPECT_EQ(m.ram[32], 0x87);
    EXPECT_EQ(m.ram[33], 15);
    EXPECT_EQ(m.ram[34], 27);
    EXPECT_EQ(m.ram[35], 15);
    EXPECT_EQ(m.ram[36], 163);
    EXPECT_EQ(m.ram[37], 24);
    return 0;
  });

  // The configuration: three tariffs, external, no program, no daylight
  // saving; the resolution kept.
  ui.ConfCombo1->setCurrentIndex(2);
  ui.ConfCombo2->setCurrentIndex(1);
  ui.ProgramCheckBox->setChecked(false);
  ui.DaylightCheck->setChecked(false);
  ui.SpeedButton11->click();
  EXPECT_EQ(Meter([](sim::Ce6827UspdMeter& m) { return int(m.ram[11]); }), 0x80 | 0x20 | 0x10 | 2 << 1);
  EXPECT_EQ(Meter([](sim::Ce6827UspdMeter& m) { return int(m.eprom[604]); }), 0x80 | 0x20 | 0x10 | 2 << 1);

  // Refusals before any request.
  ClearHeard();
  for (const char* text : {"256", "-1", "a"}) {
    ui.AddressBox->setText(text);
    dialogs.Expect("Введите занчение 0 - 255 !", IDOK);
    ui.SpeedButton9->click();
  }
  ui.PasswordBox->setText("300");
  dialogs.Expect("Введите значение 0 - 255 !", IDOK);
  ui.SpeedButton12->click();
  ui.SerialBox->setText("1234567");
  dialogs.Expect("Введите правильный заводской номер: 8 цифр !", IDOK);
  ui.SpeedButton1->click();
  ui.AbonentBox->setText("1234x678");
  dialogs.Expect("Введите правильный абонентский номер: 8 цифр !", IDOK);
  ui.SpeedButton8->click();
  // Nine digits are no number of the field: not written as the first eight.
  ui.SerialBox->setText("123456789");
  dialogs.Expect("Введите правильный заводской номер: 8 цифр !", IDOK);
  ui.SpeedButton1->click();
  ui.AbonentBox->setText("876543210");
  dialogs.Expect("Введите правильный абонентский номер: 8 цифр !", IDOK);
  ui.SpeedButton8->click();
  EXPECT_TRUE(Heard().empty());
  ASSERT_EQ(dialogs.Shown().size(), 8u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "Ошибка");

  ui.SerialBox->setText("87654321");
  ui.SpeedButton1->click();
  EXPECT_EQ(Meter([](sim::Ce6827UspdMeter& m) { return int(m.eprom[44]); }), 0x21);
  EXPECT_EQ(Meter([](sim::Ce6827UspdMeter& m) { return int(m.eprom[47]); }), 0x87);

  // A new address and password: the next frames carry them.
  ui.AddressBox->setText("7");
  ui.SpeedButton9->click();
  ui.PasswordBox->setText("5");
  ui.SpeedButton12->click();
  EXPECT_EQ(form->PanelText(2), "");
  EXPECT_EQ(Meter([](sim::Ce6827UspdMeter& m) { return int(m.ram[40]); }), 7);
  EXPECT_EQ(Meter([](sim::Ce6827UspdMeter& m) { return int(m.eprom[606]); }), 5);
  ClearHeard();
  ui.UpdateValues->click();
  ASSERT_FALSE(Heard().empty());
  EXPECT_EQ(Heard().front().address, 7);
  EXPECT_EQ(Ce6827Cell(ui.ValuesGrid, 4, 1), Ce6827Decimal("168.00 кВт"));
}

// A spoilt acknowledgement of the clock write is not taken as done, and a
// spoilt refusal is not told as the meter's refusal.
TEST_F(Ce6827Window, SpoiltAcknowledgementsAndRefusalsAreNotTaken) {
  auto form = Open();
  Ui::TFormCe6827& ui = form->ui();
  form->link().TimeOut = 300;
  const std::string refusal = "Неправильный адрес, либо нет доступа";
  const int own = Meter([](sim::Ce6827UspdMeter& m) { return int(m.ram[41]); });
  const struct {
    const char* name;
    int password;
    sim::Ce6827UspdMeter::Fault fault;
  } cases[] = {
      {"acknowledgement, wrong check", own, sim::Ce6827UspdMeter::Fault::kWrongChecksum},
      {"acknowledgement, another operation", own, sim::Ce6827UspdMeter::Fault::kGarbled},
      {"acknowledgement cut short", own, sim::Ce6827UspdMeter::Fault::kShort},
      {"refusal, wrong check", own ^ 1, sim::Ce6827UspdMeter::Fault::kWrongChecksum},
      {"refusal, another operation", own ^ 1, sim::Ce6827UspdMeter::Fault::kGarbled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Meter([&](sim::Ce6827UspdMeter& m) {
      m.ram[41] = static_cast<uint8_t>(c.password);
      m.fault = c.fault;
      m.fault_count = -1;
      return 0;
    });
    ui.SpeedButton6->click();
    EXPECT_NE(form->PanelText(2), "") << "the write is not taken as done";
    EXPECT_EQ(form->PanelText(2).find(refusal), std::string::npos) << form->PanelText(2);
  }
  // The refusal whole is told.
  Meter([&](sim::Ce6827UspdMeter& m) { return m.fault = sim::Ce6827UspdMeter::Fault::kNone, 0; });
  ui.SpeedButton6->click();
  EXPECT_NE(form->PanelText(2).find(refusal), std::string::npos) << form->PanelText(2);
}

TEST_F(Ce6827Window, TariffProgramReadEditAndWrite) {
  // March's workday program in the meter: 00:00 T1, 08:00 T2.
  Meter([](sim::Ce6827UspdMeter& m) {
    m.eprom[96 + 1] = 64 + 16;
    for (int i = 2; i < 12; ++i) m.eprom[static_cast<size_t>(96 + i)] = 0xFF;
    return 0;
  });
  auto form = Open();
  Ui::TFormCe6827& ui = form->ui();
  testsupport::ScriptedDialogs dialogs;
  ASSERT_EQ(ui.ProgramTree->topLevelItemCount(), 1);
  EXPECT_EQ(ui.ProgramTree->topLevelItem(0)->text(0).toStdString(), "Тарифная программа не загружена");
  EXPECT_FALSE(ui.WriteProgram->isEnabled());
  EXPECT_FALSE(ui.ProgramTree->isEnabled());

  // A read cancelled after two months: all twelve shown, the ten unread
  // ones locked and left out of the write.
  Ce6827Progress progress;
  progress.cancel_at = 2;
  ui.ReadProgram->click();
  EXPECT_TRUE(form->Cancelled);
  EXPECT_EQ(form->PanelText(1), "Загрузка тарифной программы отменена");
  ASSERT_FALSE(progress.captions.empty());
  EXPECT_EQ(progress.captions.front().second, "Загрузка тарифных программ (ESC - прервать)");
  EXPECT_EQ(progress.captions.back().first, 0);
  QTreeWidgetItem* root = ui.ProgramTree->topLevelItem(0);
  ASSERT_EQ(root->childCount(), 12);
  EXPECT_EQ(root->child(11)->text(0).toStdString(), "Декабрь");
  EXPECT_FALSE(root->child(1)->isDisabled());
  EXPECT_TRUE(root->child(2)->isDisabled());
  EXPECT_TRUE(form->MonthRead(1));
  EXPECT_FALSE(form->MonthRead(2));
  EXPECT_TRUE(ui.WriteProgram->isEnabled());
  progress.cancel_at = -1;
  ClearHeard();
  ui.WriteProgram->click();
  EXPECT_EQ(form->PanelText(1), "Запись тарифной программы завершена");
  for (const auto& heard : Heard()) {
    ASSERT_GE(heard.payload.size(), 3u);
    const int address = (heard.payload[0] & 0x1F) << 8 | heard.payload[1];
    EXPECT_LT(address, 96) << "only January and February are written";
  }
  EXPECT_EQ(Meter([](sim::Ce6827UspdMeter& m) { return int(m.eprom[97]); }), 64 + 16);

  // A whole read: January's workday with its 00:00 row chosen.
  ui.ReadProgram->click();
  EXPECT_FALSE(form->Cancelled);
  EXPECT_EQ(form->PanelText(1), "Тарифная программа полностью загружена");
  root = ui.ProgramTree->topLevelItem(0);
  EXPECT_EQ(ui.ProgramTree->currentItem(), root->child(0)->child(0));
  EXPECT_EQ(ui.PanelCaption1->text().toStdString(), "Январь, Рабочий день");
  ASSERT_EQ(ui.ProgramList1->topLevelItemCount(), 1);
  EXPECT_EQ(ui.ProgramList1->currentItem(), ui.ProgramList1->topLevelItem(0));
  EXPECT_FALSE(ui.ComboBox1->isEnabled()) << "00:00 keeps its time";
  ui.ProgramTree->setCurrentItem(root->child(2)->child(0));
  ASSERT_EQ(ui.ProgramList1->topLevelItemCount(), 2);
  EXPECT_EQ(ui.ProgramList1->topLevelItem(1)->text(1).toStdString(), "8:00");
  EXPECT_EQ(ui.ProgramList1->topLevelItem(1)->text(2).toStdString(), "Т2");

  // Editing January's Saturday.
  ui.ProgramTree->setCurrentItem(root->child(0)->child(1));
  EXPECT_EQ(ui.PanelCaption1->text().toStdString(), "Январь, Суббота");
  ui.AddPoint1->click();
  ASSERT_EQ(ui.ProgramList1->topLevelItemCount(), 2);
  EXPECT_TRUE(ui.ComboBox1->isEnabled());
  EXPECT_FALSE(ui.ComboBox2->isEnabled()) << "a pending row has no tariff yet";
  form->ComboBox1Change(14);  // 07:00
  ASSERT_EQ(ui.ProgramList1->topLevelItemCount(), 2);
  EXPECT_EQ(ui.ProgramList1->currentItem()->text(1).toStdString(), "7:00");
  form->ComboBox2Change(2);
  EXPECT_EQ(ui.ProgramList1->currentItem()->text(2).toStdString(), "Т3");
  ui.AddPoint1->click();
  dialogs.Expect("Точка с таким временем уже задана", IDOK);
  form->ComboBox1Change(14);
  ASSERT_EQ(ui.ProgramList1->topLevelItemCount(), 3) << "the pending row stays";
  EXPECT_EQ(ui.ProgramList1->currentItem(), ui.ProgramList1->topLevelItem(2));
  EXPECT_EQ(ui.ComboBox1->currentIndex(), -1);
  // Choosing another row drops the pending one.
  ui.ProgramList1->setCurrentItem(ui.ProgramList1->topLevelItem(0));
  EXPECT_EQ(ui.ProgramList1->topLevelItemCount(), 2);
  dialogs.Expect("Точка 0:00 не может быть удалена", IDOK);
  ui.DeletePoint1->click();
  dialogs.Expect("Точка 0:00 не может быть изменена", IDOK);
  form->ComboBox1Change(3);
  // Up to twelve points; the twelfth turns "Добавить" off.
  for (int h = 20; ui.ProgramList1->topLevelItemCount() < 12; h += 2) {
    ui.AddPoint1->click();
    form->ComboBox1Change(h);
  }
  EXPECT_FALSE(ui.AddPoint1->isEnabled());
  ui.ProgramList1->setCurrentItem(ui.ProgramList1->topLevelItem(11));
  ui.DeletePoint1->click();
  EXPECT_TRUE(ui.AddPoint1->isEnabled());
  EXPECT_EQ(ui.ProgramList1->topLevelItemCount(), 11);
  EXPECT_EQ(ui.ProgramList1->currentItem(), ui.ProgramList1->topLevelItem(10)) << "the row before the last";

  // January's special dates: 25 a workday, 1 a Sunday.
  ui.ProgramTree->setCurrentItem(root->child(0)->child(3));
  EXPECT_FALSE(ui.PanelDates->isHidden());
  EXPECT_TRUE(ui.PanelZones->isHidden());
  EXPECT_EQ(ui.PanelCaption2->text().toStdString(), "Январь, особые даты");
  ui.AddPoint2->click();
  form->ComboBox3Change(24);
  ui.AddPoint2->click();
  form->ComboBox3Change(0);
  form->ComboBox4Change(2);
  ui.AddPoint2->click();
  dialogs.Expect("Дата с таким днем уже задана", IDOK);
  form->ComboBox3Change(24);
  ui.ProgramList2->setCurrentItem(nullptr);
  EXPECT_EQ(ui.ProgramList2->topLevelItemCount(), 2);
  EXPECT_FALSE(ui.DeletePoint2->isEnabled()) << "\"Удалить\" follows the selection";
  dialogs.Expect("Выберите точку, которую хотите удалить", IDOK);
  form->DeletePoint2Click();
  ui.PageControl1->setCurrentWidget(ui.TabSheet4);
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "electricity_ce6827_program").empty());

  ui.WriteProgram->click();
  EXPECT_EQ(form->PanelText(1), "Запись тарифной программы завершена");
  Meter([](sim::Ce6827UspdMeter& m) {
    // Workday 00:00 at T1, repeated once; the dates 1 (Sunday) and 25
    // (workday); Saturday 00:00, then 07:00 at T3.
    EXPECT_EQ(std::vector<uint8_t>(m.eprom.begin(), m.eprom.begin() + 16),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x81, 0x19, 0, 0}));
    EXPECT_EQ(m.eprom[16], 0x00);
    EXPECT_EQ(m.eprom[17], 128 + 14);
    EXPECT_EQ(m.eprom[18], 64 * 0 + 20);
    return 0;
  });

  // A cancelled write says so.
  progress.cancel_at = 0;
  ui.WriteProgram->click();
  EXPECT_EQ(form->PanelText(1), "Запись тарифной программы отменена");
  EXPECT_EQ(dialogs.Shown().size(), 5u);
}

// The adapter pulled out while the window is open and put back: the read
// meanwhile fails at once naming the port, and the next read after the
// adapter is back reaches the meter through the same window, which opens
// the port again by its name. The same for a network converter that
// resets its connection, and one that is down a while (its connections
// refused) and comes back on the same port.
TEST_F(Ce6827Window, APulledAdapterOrAClosedConverterIsOpenedAgainByTheNextRead) {
  const auto answer_all = [this](std::string& pending, const std::vector<uint8_t>& chunk) {
    return Meter([&](sim::Ce6827UspdMeter& m) {
      pending.append(chunk.begin(), chunk.end());
      return m.Take(pending);
    });
  };
  const std::string first_value = Ce6827Decimal("534.12 кВт. ч");
  {
    SCOPED_TRACE("a pulled adapter");
    testsupport::TempDir dir;
    std::string pending;
    testsupport::PluggablePty adapter(dir.File("ttyUSB0"),
                                      [&](const std::vector<uint8_t>& chunk) { return answer_all(pending, chunk); });
    ASSERT_TRUE(adapter.plugged());
    adapter.MapAsCom(kCe6827PulledCom);
    TRawRS232Connection line;
    CurrentConnection = &line;
    auto form = std::make_unique<TFormCe6827>(nullptr, kCe6827PulledCom, 1, 0);
    form->StartTimer->stop();
    form->meter().AnswerDelay = 0;
    form->meter().RetryPause = 0;
    Ui::TFormCe6827& ui = form->ui();
    ui.UpdateValues->click();
    ASSERT_EQ(Ce6827Cell(ui.ValuesGrid, 1, 1), first_value) << form->PanelText(2);

    adapter.Pull();
    pending.clear();
    QElapsedTimer clock;
    clock.start();
    ui.UpdateValues->click();
    EXPECT_LT(clock.elapsed(), 700) << "the gone port is asked again and again";
    EXPECT_EQ(Ce6827Cell(ui.ValuesGrid, 1, 1), first_value) << "no read was made";
    EXPECT_NE(form->PanelText(2).find("COM" + std::to_string(kCe6827PulledCom)), std::string::npos)
        << form->PanelText(2);

    ASSERT_TRUE(adapter.PlugBack());
    Meter([](sim::Ce6827UspdMeter& m) { return m.heard.clear(), 0; });
    ui.ValuesGrid->item(1, 1)->setText("");
    ui.UpdateValues->click();
    EXPECT_EQ(Ce6827Cell(ui.ValuesGrid, 1, 1), first_value) << form->PanelText(2);
    EXPECT_FALSE(Heard().empty());
    form.reset();
  }
  for (const bool down_a_while : {false, true}) {
    SCOPED_TRACE(down_a_while ? "a converter down a while" : "a converter that resets");
    std::mutex pending_mutex;
    std::map<size_t, std::string> pending;
    const testsupport::StreamHandler serve = [&](size_t connection, const testsupport::Bytes& got) {
      std::lock_guard<std::mutex> lock(pending_mutex);
      const std::vector<uint8_t> answer = answer_all(pending[connection], got);
      return answer.empty() ? std::vector<testsupport::Bytes>{} : std::vector<testsupport::Bytes>{answer};
    };
    auto converter = std::make_unique<testsupport::LoopbackTcpServer>(serve);
    const uint16_t converter_port = converter->port();
    TRawRS232Connection line(kPortRawTcp, "127.0.0.1", converter_port);
    CurrentConnection = &line;
    auto form = std::make_unique<TFormCe6827>(nullptr, 1, 1, 0);
    form->StartTimer->stop();
    form->meter().AnswerDelay = 0;
    form->meter().RetryPause = 0;
    Ui::TFormCe6827& ui = form->ui();
    ui.UpdateValues->click();
    ASSERT_EQ(Ce6827Cell(ui.ValuesGrid, 1, 1), first_value) << form->PanelText(2);
    ASSERT_TRUE(converter->WaitForClients(1, testsupport::kHungTestMs));

    if (down_a_while) {
      converter.reset();
      ui.UpdateValues->click();
      EXPECT_NE(form->PanelText(2).find(std::to_string(converter_port)), std::string::npos) << form->PanelText(2);
      converter = std::make_unique<testsupport::LoopbackTcpServer>(converter_port, serve);
    } else {
      converter->ResetClient(0);
      ASSERT_TRUE(testsupport::WaitUntil([&] { return line.AdapterPortLost(); }));
    }
    ui.ValuesGrid->item(1, 1)->setText("");
    ui.UpdateValues->click();
    EXPECT_EQ(Ce6827Cell(ui.ValuesGrid, 1, 1), first_value) << form->PanelText(2);
    form.reset();
  }
}

// A silent meter: the opening read and "Обновить" keep the program taking
// its events (no stretch over half a second without them), and an Esc or
// the window's close in the middle of a read, made from outside the
// window's thread once the meter heard a request, is taken within half a
// second; nothing more goes to the meter after it.
TEST_F(Ce6827Window, ASilentMeterHoldsNothingAndTheWindowEndsAtOnce) {
  Meter([](sim::Ce6827UspdMeter& m) { return m.fault = sim::Ce6827UspdMeter::Fault::kSilent; });
  {
    SCOPED_TRACE("the opening read");
    auto form = std::make_unique<TFormCe6827>(nullptr, kCe6827WindowCom, 1, 0);
    testsupport::EventLoopHold hold;
    form->show();
    testsupport::PumpEventsUntil([&] { return form->PanelText(2) == "Соединение; Нет ответа"; });
    EXPECT_EQ(form->PanelText(1), "Чтение конфигурации");
    EXPECT_LE(hold.WorstMs(), kCe6827TakenMs) << "the program was held while the meter was silent";
    form->close();
  }
  for (const testsupport::CloseWay way : {testsupport::CloseWay::kEsc, testsupport::CloseWay::kClose}) {
    SCOPED_TRACE(way == testsupport::CloseWay::kEsc ? "Esc" : "close");
    auto form = std::make_unique<TFormCe6827>(nullptr, kCe6827WindowCom, 1, 0);
    form->StartTimer->stop();
    form->show();
    QApplication::processEvents();
    ClearHeard();
    bool finished = false;
    QElapsedTimer posted;
    qint64 taken_ms = -1;
    size_t heard_at_close = 0;
    QObject::connect(form.get(), &QDialog::finished, [&] {
      if (posted.isValid()) taken_ms = posted.elapsed();
      heard_at_close = Heard().size();
      finished = true;
    });
    const std::function<void()> post = testsupport::PrepareClose(way, form.get(), nullptr);
    std::atomic<bool> stop{false};
    std::thread operator_thread([&] {
      while (!stop && Heard().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (stop) return;
      posted.start();
      post();
    });
    testsupport::EventLoopHold hold;
    form->ui().UpdateValues->click();
    const qint64 ended_ms = posted.isValid() ? posted.elapsed() : -1;
    const uint64_t worst = hold.WorstMs();
    testsupport::PumpEventsUntil([&] { return finished; });
    stop = true;
    operator_thread.join();
    ASSERT_TRUE(finished);
    EXPECT_GE(taken_ms, 0);
    EXPECT_LT(taken_ms, static_cast<qint64>(kCe6827TakenMs)) << "the window takes the event during the read";
    EXPECT_LT(ended_ms, static_cast<qint64>(kCe6827TakenMs)) << "the read ends with the window";
    EXPECT_LE(worst, kCe6827TakenMs) << "the program was held while the meter was silent";
    EXPECT_EQ(Heard().size(), heard_at_close) << "a request after the window ended";
    EXPECT_FALSE(form->isVisible());
  }
}

}  // namespace

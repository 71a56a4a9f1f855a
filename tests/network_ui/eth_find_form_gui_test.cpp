// The network search v2 window against the device simulator on the
// loopback interface (the searches are pointed at the simulator's port):
// rows, details, writes with their answers, bad datagrams and the service
// pages.

#include "network/ui/eth_find_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "sim/netsearch_v2_sim.h"
#include "support/memory_keyring.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/layout_check.h"
#include "support/window_test.h"

namespace {



using Bytes = std::vector<uint8_t>;

// The records of a request after its head, as (type, value) pairs.
std::vector<std::pair<int, Bytes>> Records(const Bytes& request) {
  std::vector<std::pair<int, Bytes>> out;
  for (size_t pos = 9; pos + 2 <= request.size();) {
    const size_t n = request[pos + 1];
    out.emplace_back(request[pos], Bytes(request.begin() + pos + 2, request.begin() + pos + 2 + n));
    pos += 2 + n;
  }
  return out;
}

class EthFindFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(simulator_.ok());
    DataFolder = dir_.path();
    saved_ini_ = ParamsIni;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ParamsIni = ini_.get();
    network::SetSearchRoute({{"127.0.0.1"}, "127.0.0.1", simulator_.Port()});
  }
  void TearDown() override {
    form_.reset();
    network::SetSearchRoute(network::SearchRoute());
    ParamsIni = saved_ini_;
  }

  // Two sample devices; the first wants the write password "pw".
  void AddTwoDevices() {
    sim::NetSearchDevice first = sim::SampleNetSearchDevice(1);
    first.password_needed = true;
    first.password = "pw";
    simulator_.AddDevice(first);
    simulator_.AddDevice(sim::SampleNetSearchDevice(2));
  }

  void OpenWindow(int rows) {
    form_ = std::make_unique<TFormEthFind>(nullptr);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form_->ListView1->topLevelItemCount() == rows; }))
        << form_->ListView1->topLevelItemCount();
  }

  void Select(int row) {
    form_->ListView1->setCurrentItem(form_->ListView1->topLevelItem(row));
    ASSERT_EQ(form_->SelectedDevice(), form_->Devices().Get(row));
  }

  // Waits for the simulator to have heard `count` requests and the window
  // to have handled the answers.
  void WaitRequests(size_t count) {
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return simulator_.Requests().size() == count; }));
    // A write is settled when the device's answer has been judged.
    testsupport::PumpEventsUntil([&] {
      for (int i = 0; i < form_->Devices().Count(); ++i)
        if (form_->Devices().Get(i)->WriteState != 0 || form_->Devices().Get(i)->NewMacSet) return false;
      return true;
    });
    testsupport::PumpEvents(50);
  }

  testsupport::TempDir dir_;
  testsupport::ScopedDataFolder saved_folders_;
  TFastIniFile* saved_ini_ = nullptr;
  std::unique_ptr<TFastIniFile> ini_;
  sim::NetSearchV2Sim simulator_{"127.0.0.1", 0};
  std::unique_ptr<TFormEthFind> form_;
};

TEST_F(EthFindFormTest, TwoDevicesAreListedWithTheirColumnsAndDetails) {
  AddTwoDevices();
  OpenWindow(2);
  EXPECT_EQ(form_->windowTitle(), "ETHERNET поиск v2");
  EXPECT_EQ(form_->StatusBar1->text(), "Поиск в сетевых интерфейсах: 127.0.0.1");
  QTreeWidgetItem* row = form_->ListView1->topLevelItem(0);
  EXPECT_EQ(row->text(0), "ZIB-E2");
  EXPECT_EQ(row->text(1), "Щит ввода №1");
  EXPECT_EQ(row->text(2), "10.0.2.10");
  EXPECT_EQ(row->text(3), "00-1A-2B-3C-00-01");
  EXPECT_EQ(row->data(0, Qt::UserRole + 1).toInt(), 1);  // flags 1: locked
  EXPECT_EQ(form_->ListView1->topLevelItem(1)->data(0, Qt::UserRole + 1).toInt(), 0);
  // The hidden pages stay hidden without the access code.
  EXPECT_FALSE(form_->PageControl1->isTabVisible(form_->PageControl1->indexOf(form_->TabService)));
  EXPECT_FALSE(form_->ButtonUpdateNetwork->isEnabled());

  Select(0);
  EXPECT_EQ(form_->LabelName->text(), "ZIB-E2");
  EXPECT_EQ(form_->LabelVersion->text(), "2.4.1");
  EXPECT_EQ(form_->LabelSerial->text(), "1001");
  EXPECT_EQ(form_->LabelProdDate->text(), "22:13:20  14.11.2023");
  EXPECT_EQ(form_->LabelIp->text(), "10.0.2.10");
  EXPECT_EQ(form_->LabelGateway->text(), "10.0.2.1");
  EXPECT_EQ(form_->LabelInterface->text(), "127.0.0.1");
  EXPECT_TRUE(form_->LabelDrift->text() == "+0 c" || form_->LabelDrift->text() == "-1 c")
      << form_->LabelDrift->text().toStdString();
  EXPECT_TRUE(form_->ButtonTime->isHidden());
  EXPECT_FALSE(form_->PanelPassword->isHidden());
  EXPECT_EQ(form_->EditNetName->text(), "zib1");
  EXPECT_EQ(form_->EditDns2->text(), "8.8.4.4");
  EXPECT_TRUE(form_->RadioManual->isChecked());
  EXPECT_TRUE(form_->EditIp->isEnabled());
  EXPECT_EQ(form_->ComboBoxTimeZone->currentText(), "Europe/Moscow");
  EXPECT_FALSE(form_->ComboBoxTimeZone->isHidden());
  EXPECT_EQ(form_->EditLocation->text(), "Подвал");
  EXPECT_TRUE(form_->ButtonUpdateNetwork->isEnabled());

  form_->show();
  form_->resize(960, 520);
  testsupport::PumpEvents(50);
  const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
  const std::string png = testsupport::Screenshot(*form_, "eth_find_form");
  EXPECT_FALSE(png.empty());
  form_->close();
}

TEST_F(EthFindFormTest, OneRowPerDeviceAndMalformedDatagramsAddNone) {
  OpenWindow(0);
  form_->CheckBoxUseLog->click();
  ASSERT_TRUE(form_->UseLog());
  simulator_.AddDevice(sim::SampleNetSearchDevice(5));
  EthSearchThread first("10.9.9.1"), second("10.9.8.1");
  Bytes answer = simulator_.Answer(0, 0);
  form_->OnDeviceAnswer(&first, answer.data(), static_cast<int>(answer.size()));
  form_->OnDeviceAnswer(&second, answer.data(), static_cast<int>(answer.size()));
  ASSERT_EQ(form_->ListView1->topLevelItemCount(), 1);
  ASSERT_EQ(form_->Devices().Count(), 1);
  EXPECT_EQ(form_->Devices().Get(0)->Thread, &second);
  Select(0);
  EXPECT_EQ(form_->LabelInterface->text(), "10.9.8.1");

  // Length field off by one, another tool's request, a head cut short, a
  // spoofed huge length: no row, and the error lines in the log.
  Bytes wrong_length = simulator_.Answer(0, 0);
  wrong_length[4] = 0x77;  // another MAC, so a row would show
  wrong_length[0] = static_cast<uint8_t>(wrong_length[0] + 1);
  Bytes request = simulator_.Answer(0, 0);
  request[4] = 0x78;
  request[2] = 1;
  const Bytes cut = {5, 0, 0, 1, 2};
  Bytes spoofed(600, 0xFF);
  for (const Bytes* bad : std::initializer_list<const Bytes*>{&wrong_length, &request, &cut, &spoofed})
    form_->OnDeviceAnswer(&first, bad->data(), static_cast<int>(bad->size()));
  form_->OnDeviceAnswer(&first, nullptr, 0);
  EXPECT_EQ(form_->ListView1->topLevelItemCount(), 1);
  EXPECT_EQ(form_->Devices().Count(), 1);
  const std::string log = testsupport::ReadFileBytes(form_->LogFileName());
  EXPECT_NE(log.find("ERR:Thread 10.9.9.1: Error packet len="), std::string::npos) << log;
  EXPECT_NE(log.find(" != (len=" + std::to_string(wrong_length.size()) + ")\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("ERR:Thread 10.9.9.1: Error data[2]=1\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("INF: New mac found 00-1A-2B-3C-00-05\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("INF: Thread 10.9.8.1: Found 10.0.6.10 (00-1A-2B-3C-00-05)"), std::string::npos) << log;
}

// The devices' answers spoilt on the way (a length field that does not
// fit the datagram, as an answer cut short has; the direction of a
// request): a find answer adds no row; a write's answer, its acceptance or
// its refusal, is neither told as done nor as refused (any box fails the
// test). Whole answers after them are taken.
TEST_F(EthFindFormTest, SpoiltAnswersAddNoRowAndTellNoWrite) {
  using Fault = sim::NetSearchV2Sim::Fault;
  ini_->WriteBool("FormEthFind", "UseLog", true);
  AddTwoDevices();
  const auto log_count = [this](const std::string& part) {
    const std::string log = testsupport::ReadFileBytes(form_->LogFileName());
    size_t n = 0;
    for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
    return n;
  };
  const std::string bad_length = "ERR:Thread 127.0.0.1: Error packet len=";
  const std::string bad_direction = "ERR:Thread 127.0.0.1: Error data[2]=1";
  simulator_.SetFault(Fault::kBadLength);
  form_ = std::make_unique<TFormEthFind>(nullptr);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return log_count(bad_length) >= 2; }));
  simulator_.SetFault(Fault::kWrongDirection);
  form_->mStartSearchClick();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return log_count(bad_direction) >= 2; }));
  EXPECT_EQ(form_->ListView1->topLevelItemCount(), 0);
  EXPECT_EQ(form_->Devices().Count(), 0);

  simulator_.SetFault(Fault::kNone);
  form_->mStartSearchClick();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form_->ListView1->topLevelItemCount() == 2; }));

  // The second device takes the write and answers flags 0 (done); the first
  // refuses the wrong password (flags 3). Both answers come spoilt.
  const struct {
    int row;
    Fault fault;
  } writes[] = {{1, Fault::kBadLength}, {0, Fault::kWrongDirection}};
  size_t heard = 0;
  for (const auto& w : writes) {
    SCOPED_TRACE(w.row);
    Select(w.row);
    simulator_.SetFault(w.fault);
    const std::string& spoilt = w.fault == Fault::kBadLength ? bad_length : bad_direction;
    const size_t before = log_count(spoilt);
    if (w.row == 1) {
      form_->EditDescription->setText("Новое описание");
      form_->ButtonUpdateSystem->click();
    } else {
      form_->EditWritePassword->setText("bad");
      form_->EditIp->setText("10.0.2.99");
      form_->ButtonUpdateNetwork->click();
    }
    ++heard;
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return simulator_.Requests().size() == heard; }));
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return log_count(spoilt) > before; }));
    EXPECT_EQ(form_->Devices().Get(w.row)->WriteState, 1) << "the write is still waiting for its answer";
  }
  EXPECT_EQ(simulator_.Device(1).records.at(18).size(), 27u) << "the write did reach the device";
  form_.reset();
}

TEST_F(EthFindFormTest, WriteReachesTheDeviceAndEachAnswerGivesItsBox) {
  AddTwoDevices();
  OpenWindow(2);
  testsupport::ScriptedDialogs dialogs;
  Select(0);

  // A typed address is taken whole: 10.0.2.300 is refused, not sent as
  // 10.0.2.44, and nothing of the request goes out.
  form_->EditWritePassword->setText("bad");
  for (const char* typed : {"10.0.2.300", "10.0.2", "10.0.2.9x"}) {
    form_->EditIp->setText(typed);
    dialogs.Expect(std::string("Неверный IP адрес: \"") + typed + "\"", IDOK);
    form_->ButtonUpdateNetwork->click();
  }

  // A wrong write password: the device refuses with flags 3.
  form_->EditIp->setText("10.0.2.99");
  dialogs.Expect("Не удалось записать в устройство...\nУказан неверный пароль!", IDOK);
  form_->ButtonUpdateNetwork->click();
  WaitRequests(1);
  EXPECT_EQ(simulator_.Requests().size(), 1u) << "a refused address sent a request";
  EXPECT_EQ(simulator_.Device(0).records.at(9), (Bytes{10, 0, 2, 10}));

  // The right one: the new address, then the restart question; Yes restarts.
  Select(0);
  form_->EditWritePassword->setText("pw");
  form_->EditIp->setText("10.0.2.99");
  dialogs.Expect("Для применения параметров требуется перезагрузка! Перезагрузить ?", IDYES);
  form_->ButtonUpdateNetwork->click();
  WaitRequests(3);  // the write and the restart
  const auto requests = simulator_.Requests();
  const Bytes& write = requests[1];
  EXPECT_EQ(write[2], 1);  // direction: request
  EXPECT_EQ((Bytes(write.begin() + 3, write.begin() + 9)), (Bytes{0x00, 0x1A, 0x2B, 0x3C, 0x00, 0x01}));
  EXPECT_EQ(write[0] | (write[1] << 8), static_cast<int>(write.size()));
  EXPECT_EQ(Records(write), (std::vector<std::pair<int, Bytes>>{{9, {10, 0, 2, 99}}, {2, {'p', 'w'}}}));
  EXPECT_EQ(Records(requests[2]), (std::vector<std::pair<int, Bytes>>{{255, {}}, {2, {'p', 'w'}}}));
  EXPECT_EQ(simulator_.Device(0).restarts, 1);
  EXPECT_EQ(form_->Devices().Get(0)->WriteState, 0);

  // Flags 0 after a write: the success box. The second device needs no password.
  Select(1);
  form_->EditDescription->setText("Новое описание");
  dialogs.Expect("Запись выполнена успешно...", IDOK);
  form_->ButtonUpdateSystem->click();
  WaitRequests(4);
  EXPECT_EQ(Records(simulator_.Requests()[3]),
            (std::vector<std::pair<int, Bytes>>{{18, Bytes{0xD0, 0x9D, 0xD0, 0xBE, 0xD0, 0xB2, 0xD0, 0xBE, 0xD0, 0xB5,
                                                            ' ', 0xD0, 0xBE, 0xD0, 0xBF, 0xD0, 0xB8, 0xD1, 0x81, 0xD0,
                                                            0xB0, 0xD0, 0xBD, 0xD0, 0xB8, 0xD0, 0xB5}}}));

  // A device that refuses every write: flags 2.
  simulator_.ChangeDevice(1, [](sim::NetSearchDevice& d) { d.refuse_writes = true; });
  Select(1);
  form_->RadioAuto->click();
  EXPECT_FALSE(form_->EditIp->isEnabled());
  dialogs.Expect("Не удалось записать в устройство...", IDOK);
  form_->ButtonUpdateNetwork->click();
  WaitRequests(5);
  // Only the address mode: the disabled address fields are not sent.
  EXPECT_EQ(Records(simulator_.Requests()[4]), (std::vector<std::pair<int, Bytes>>{{8, {1}}}));
  ASSERT_EQ(dialogs.Shown().size(), 7u);  // the three refused addresses first
  EXPECT_EQ(dialogs.Shown()[6].text, "Не удалось записать в устройство...");
  // Nothing went to a device nobody chose.
  for (const Bytes& r : simulator_.Requests()) EXPECT_TRUE(r[8] == 1 || r[8] == 2);
}

// A device that reports no DNS records: its two DNS fields show empty and
// "Назначить вручную" sends the typed address without them; an empty field
// the device did report is still refused.
TEST_F(EthFindFormTest, FieldsTheDeviceDidNotReportAreNoTypedAddress) {
  sim::NetSearchDevice device = sim::SampleNetSearchDevice(2);
  device.records.erase(12);
  device.records.erase(13);
  simulator_.AddDevice(device);
  OpenWindow(1);
  testsupport::ScriptedDialogs dialogs;
  Select(0);
  EXPECT_EQ(form_->EditDns1->text(), "");
  EXPECT_EQ(form_->EditDns2->text(), "");
  form_->RadioManual->click();
  form_->EditIp->setText("10.0.2.99");
  dialogs.Expect("Для применения параметров требуется перезагрузка! Перезагрузить ?", IDNO);
  form_->ButtonUpdateNetwork->click();
  WaitRequests(1);
  ASSERT_EQ(simulator_.Requests().size(), 1u) << "nothing sent";
  const auto records = Records(simulator_.Requests()[0]);
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0], (std::pair<int, Bytes>{9, {10, 0, 2, 99}}));
  for (const auto& [type, value] : records) EXPECT_TRUE(type != 12 && type != 13) << "a DNS record sent";
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_NE(dialogs.Shown()[0].text.find("Для применения параметров требуется перезагрузка! Перезагрузить ?"),
            std::string::npos);

  // The mask the device reported, emptied: refused, nothing sent.
  Select(0);
  form_->RadioManual->click();
  form_->EditMask->setText("");
  dialogs.Expect("Неверный IP адрес: \"\"", IDOK);
  form_->ButtonUpdateNetwork->click();
  testsupport::PumpEvents(100);
  EXPECT_EQ(simulator_.Requests().size(), 1u);
}

TEST_F(EthFindFormTest, ClockIsOfferedWhenOffAndPasswordIsAlwaysWritten) {
  sim::NetSearchDevice device = sim::SampleNetSearchDevice(6);
  device.clock_offset = 3600;
  simulator_.AddDevice(device);
  simulator_.AddDevice(sim::SampleNetSearchDevice(7));
  OpenWindow(2);
  testsupport::ScriptedDialogs dialogs;
  Select(1);
  EXPECT_TRUE(form_->ButtonTime->isHidden());
  Select(0);
  EXPECT_FALSE(form_->ButtonTime->isHidden());
  EXPECT_TRUE(form_->LabelDrift->text().startsWith("+3"));
  dialogs.Expect("Запись выполнена успешно...", IDOK);
  form_->ButtonTime->click();
  WaitRequests(1);
  const auto records = Records(simulator_.Requests()[0]);
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0].first, 23);
  ASSERT_EQ(records[0].second.size(), 4u);
  const Bytes& v = records[0].second;
  const int64_t sent = v[0] | (v[1] << 8) | (v[2] << 16) | (static_cast<int64_t>(v[3]) << 24);
  EXPECT_LE(std::llabs(sent - QDateTime::currentSecsSinceEpoch()), 2);
  // The device's clock is right now: the button goes.
  EXPECT_TRUE(form_->ButtonTime->isHidden());

  // The new password: enabled only while both fields agree, or shown.
  Select(0);
  form_->EditPassword->setText("новый");
  EXPECT_FALSE(form_->ButtonUpdatePassword->isEnabled());
  form_->EditPassword2->setText("новый");
  EXPECT_TRUE(form_->ButtonUpdatePassword->isEnabled());
  form_->CheckBoxShowPassword->click();
  EXPECT_TRUE(form_->EditPassword2->isHidden());
  dialogs.Expect("Запись выполнена успешно...", IDOK);
  form_->ButtonUpdatePassword->click();
  WaitRequests(2);
  EXPECT_EQ(Records(simulator_.Requests()[1]),
            (std::vector<std::pair<int, Bytes>>{{25, {0xD0, 0xBD, 0xD0, 0xBE, 0xD0, 0xB2, 0xD1, 0x8B, 0xD0, 0xB9}}}));
  EXPECT_EQ(simulator_.Device(0).password, "новый");
}

TEST_F(EthFindFormTest, ServicePagesOpenWithTheCodeAndCheckTheirEntries) {
  sim::NetSearchDevice device = sim::SampleNetSearchDevice(3);
  device.test_result = 3;
  device.test_report = "Реле 2: нет ответа\nGSM: нет SIM";
  device.test_ms = 100;
  simulator_.AddDevice(device);
  OpenWindow(1);
  testsupport::ScriptedDialogs dialogs;
  Select(0);
  auto visible = [&](QWidget* page) { return form_->PageControl1->isTabVisible(form_->PageControl1->indexOf(page)); };

  // A wrong code opens nothing; the right one opens the pages and is kept,
  // in the keyring and not in the settings file.
  testsupport::MemoryKeyring keyring;
  dialogs.Expect("Введите пароль для доступа", IDOK, "1234");
  form_->FormKeyDown(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(visible(form_->TabService));
  dialogs.Expect("Введите пароль для доступа", IDOK, "74639158");
  form_->FormKeyDown(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(visible(form_->TabService));
  EXPECT_TRUE(visible(form_->TabTest));
  EXPECT_TRUE(visible(form_->TabConfig));  // the device names its options
  EXPECT_EQ(form_->PageControl1->currentWidget(), form_->TabService);
  EXPECT_EQ(ParamsIni->ReadString("FormEthFind", "Find2Pass", ""), "");
  EXPECT_EQ(foundation::ReadSecret("ethernet-search/access").secret, "74639158");
  // Stored: with Alt held too, no question.
  form_->FormKeyDown(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  EXPECT_EQ(dialogs.Shown().size(), 2u);

  Select(0);
  EXPECT_EQ(form_->EditSerNum->text(), "1003");
  EXPECT_EQ(form_->EditMac->text(), "00-1A-2B-3C-00-03");
  EXPECT_FALSE(form_->ButtonGetMac->isEnabled());
  EXPECT_FALSE(form_->ButtonGetSerNum->isEnabled());
  EXPECT_EQ(form_->LabelCert->text(), "Сертификаты ОК ...");
  EXPECT_FALSE(form_->CheckBoxOption[0]->isHidden());
  EXPECT_EQ(form_->CheckBoxOption[1]->text(), "  RS-485");
  EXPECT_TRUE(form_->CheckBoxOption[0]->isChecked());
  EXPECT_FALSE(form_->CheckBoxOption[1]->isChecked());
  EXPECT_TRUE(form_->CheckBoxOption[3]->isHidden());
  EXPECT_EQ(form_->LabelTestState->text(), "Готово к тесту");
  EXPECT_TRUE(form_->ButtonTest->isEnabled());

  // A field that is not one number of its range is refused with the range
  // and nothing is written (a year of 2106 once wrapped the 32-bit seconds);
  // an impossible date gives the box.
  struct Entry {
    const char *day, *month, *year, *hour, *minute;
  };
  const std::pair<Entry, const char*> refused[] = {
      {{"1", "13", "2024", "0", "0"}, "«13» не принято: введите число от 1 до 12"},
      {{"0", "1", "2024", "0", "0"}, "«0» не принято: введите число от 1 до 31"},
      {{"1", "1", "2024", "24", "0"}, "«24» не принято: введите число от 0 до 23"},
      {{"1", "1", "2024", "0", "60"}, "«60» не принято: введите число от 0 до 59"},
      {{"1", "1", "1999", "0", "0"}, "«1999» не принято: введите число от 2000 до 2105"},
      {{"1", "1", "2106", "0", "0"}, "«2106» не принято: введите число от 2000 до 2105"},
      {{"x", "1", "2024", "0", "0"}, "«x» не принято: введите число от 1 до 31"},
      {{"1,5", "1", "2024", "0", "0"}, "«1,5» не принято: введите число от 1 до 31"},
      {{"14", "11", "2023", "22", "13x"}, "«13x» не принято: введите число от 0 до 59"}};
  auto enter = [&](const Entry& e) {
    form_->EditDay->setText(e.day);
    form_->EditMonth->setText(e.month);
    form_->EditYear->setText(e.year);
    form_->EditHour->setText(e.hour);
    form_->EditMinute->setText(e.minute);
    form_->ButtonWriteProdTime->click();
  };
  for (const auto& [e, refusal] : refused) {
    dialogs.Expect(std::string("Значение ") + refusal, IDOK);
    enter(e);
  }
  dialogs.Expect("Invalid argument to date encode", IDOK);
  enter({"31", "4", "2024", "0", "0"});
  testsupport::PumpEvents(100);
  EXPECT_TRUE(simulator_.Requests().empty());
  EXPECT_EQ(form_->Devices().Get(0)->WriteState, 0);
  dialogs.Expect("Запись выполнена успешно...", IDOK);
  enter({"14", "11", "2023", "22", "13"});
  WaitRequests(1);
  EXPECT_EQ(Records(simulator_.Requests()[0]),
            (std::vector<std::pair<int, Bytes>>{{24, {0xEC, 0xF0, 0x53, 0x65}}}));  // 1700000000 - 20

  // The self-test: started on Yes, the search repeats on the ninth tick of
  // the second timer and the failed report is shown. The test gives the
  // ticks itself: the window's own second timer would add its own on a slow
  // machine.
  form_->Timer1->stop();
  Select(0);
  dialogs.Expect("для начала теста", IDYES);
  form_->ButtonTestClick();
  EXPECT_EQ(form_->LabelTestState->text(), "Тест запущен ...");
  EXPECT_FALSE(form_->ButtonTest->isEnabled());
  WaitRequests(2);
  EXPECT_EQ(Records(simulator_.Requests()[1]), (std::vector<std::pair<int, Bytes>>{{254, {}}}));
  // The device's answer to the start shows the running test.
  EXPECT_EQ(form_->LabelTestState->text(), "Тест выполняется");
  EXPECT_EQ(form_->RepeatCountdown(), 10);
  EXPECT_EQ(form_->Devices().Get(0)->WriteState, 0);  // no result box follows a test start
  testsupport::PumpEvents(200);  // the test ends in the simulator
  const int finds = simulator_.FindRequests();
  for (int tick = 1; tick <= 8; ++tick) {
    form_->Timer1Timer();
    testsupport::PumpEvents(20);
    EXPECT_EQ(simulator_.FindRequests(), finds) << tick;
  }
  form_->Timer1Timer();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return simulator_.FindRequests() == finds + 1; }));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form_->LabelTestState->text() == "Тест завершён с ошибками"; }));
  EXPECT_EQ(form_->MemoTest->toPlainText(), "Реле 2: нет ответа\nGSM: нет SIM");
  EXPECT_EQ(form_->RepeatCountdown(), 0);
  EXPECT_TRUE(form_->ButtonTest->isEnabled());
}

TEST_F(EthFindFormTest, ServiceEntriesForSerialNumberMacAndOptions) {
  sim::NetSearchDevice device = sim::SampleNetSearchDevice(4);
  device.records[26] = {};                             // no serial number yet
  device.records[14] = {0x02, 0, 0, 0, 0, 0};          // the factory MAC
  std::memcpy(device.mac, device.records[14].data(), 6);
  device.records[28] = {8};                            // an unknown certificate state
  simulator_.AddDevice(device);
  OpenWindow(1);
  testsupport::ScriptedDialogs dialogs;
  ParamsIni->WriteString("FormEthFind", "Find2Pass", "74639158");
  form_->FormKeyDown(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  Select(0);
  EXPECT_TRUE(form_->ButtonGetSerNum->isEnabled());
  EXPECT_TRUE(form_->ButtonGetMac->isEnabled());
  EXPECT_FALSE(form_->GroupBoxCert->isHidden());
  EXPECT_EQ(form_->LabelCert->text(), "");
  form_->EditSerNum->setText("77");
  EXPECT_FALSE(form_->ButtonGetSerNum->isEnabled());
  form_->EditSerNum->setText("0");
  EXPECT_TRUE(form_->ButtonGetSerNum->isEnabled());

  // The service is not configured here: its failure box, nothing written.
  dialogs.Expect("Не удалось получить номер:\n", IDOK);
  form_->ButtonGetSerNum->click();
  EXPECT_TRUE(form_->RememberedSerial().empty());

  // A new MAC: the answer carries it in its head and still finds this row.
  form_->EditMac->setText("00-1A-2B-3C-7F-01");
  dialogs.Expect("Запись выполнена успешно...", IDOK);
  form_->ButtonWriteMac->click();
  WaitRequests(1);
  const Bytes write = simulator_.Requests()[0];
  EXPECT_EQ((Bytes(write.begin() + 3, write.begin() + 9)), (Bytes{0x02, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Records(write), (std::vector<std::pair<int, Bytes>>{{14, {0x00, 0x1A, 0x2B, 0x3C, 0x7F, 0x01}}}));
  EXPECT_EQ(form_->ListView1->topLevelItemCount(), 1);
  EXPECT_EQ(form_->ListView1->topLevelItem(0)->text(3), "00-1A-2B-3C-7F-01");
  EXPECT_FALSE(form_->Devices().Get(0)->NewMacSet);

  // Options: the boxes as they stand, one byte.
  Select(0);
  form_->CheckBoxOption[1]->setChecked(true);
  form_->CheckBoxOption[2]->setChecked(false);
  dialogs.Expect("Запись выполнена успешно...", IDOK);
  form_->ButtonHwCfg->click();
  WaitRequests(2);
  EXPECT_EQ(Records(simulator_.Requests()[1]), (std::vector<std::pair<int, Bytes>>{{27, {0x03}}}));
}

}  // namespace

namespace {

// The option boxes' write goes over the options the device reports to a
// fresh find: an option the window has no box for stays as the device
// holds it, and so does a box another operator changed since the window
// showed it; a device that does not answer that find gets nothing, and the
// box says so.
TEST_F(EthFindFormTest, OptionsGoOverWhatTheDeviceHoldsJustBefore) {
  sim::NetSearchDevice device = sim::SampleNetSearchDevice(5);
  device.records[27][0] = 0x85;  // Реле and GSM on, and bit 7, which has no name
  simulator_.AddDevice(device);
  OpenWindow(1);
  Select(0);
  ASSERT_TRUE(form_->CheckBoxOption[0]->isChecked());
  ASSERT_TRUE(form_->CheckBoxOption[7]->isHidden());
  testsupport::ScriptedDialogs dialogs;
  struct Step {
    const char* what;
    uint8_t behind;   // the options another operator leaves before the write
    bool silent;      // the device then answers nothing
    uint8_t written;  // what the device holds after
  };
  const Step steps[] = {
      {"bit 7 stays", 0x85, false, 0x87},
      {"Реле switched off behind the window's back stays off", 0x84, false, 0x86},
      {"a silent device gets nothing", 0x80, true, 0x80},
  };
  size_t requests = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    Select(0);
    ASSERT_FALSE(form_->CheckBoxOption[1]->isChecked());
    simulator_.ChangeDevice(0, [&](sim::NetSearchDevice& d) { d.records[27][0] = step.behind; });
    if (step.silent) simulator_.SetFault(sim::NetSearchV2Sim::Fault::kSilent);
    form_->CheckBoxOption[1]->setChecked(true);  // RS-485 ticked
    if (step.silent) {
      dialogs.Expect("Не удалось прочитать конфигурацию устройства перед записью.\nНичего не записано.", IDOK);
      form_->ButtonHwCfg->click();
      ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return dialogs.Shown().size() == requests + 1; }));
      testsupport::PumpEvents(100);
      EXPECT_EQ(simulator_.Requests().size(), requests);
    } else {
      dialogs.Expect("Запись выполнена успешно...", IDOK);
      form_->ButtonHwCfg->click();
      WaitRequests(++requests);
      EXPECT_EQ(Records(simulator_.Requests().back()), (std::vector<std::pair<int, Bytes>>{{27, {step.written}}}));
    }
    EXPECT_EQ(simulator_.Device(0).records.at(27)[0], step.written);
    // The device back at the options the window first showed, found again,
    // for the next step.
    simulator_.ChangeDevice(0, [&](sim::NetSearchDevice& d) { d.records[27][0] = 0x85; });
    form_->mStartSearchClick();
    if (!step.silent)
      ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form_->ListView1->topLevelItemCount() == 1; }));
  }
}

}  // namespace

// The write guard's rows of the data loggers (write_guard.h): the EZM-GSM
// logger's window against the simulated logger on an in-memory line.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "guard_rig.h"
#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "logger/kvf_frames.h"
#include "logger/ui/kvf_form.h"
#include "logger/ui/kvf_service_forms.h"
#include "platform/safe_file.h"
#include "sim/kvf_logger_sim.h"
#include "support/fake_com.h"
#include "support/meter_window_test.h"
#include "support/scripted_dialogs.h"
#include "write_guard.h"

namespace {

using writeguard::Case;

constexpr int kLoggerGuardCom = 86;

class LoggerGuardKvf : public writeguard::Rig<testsupport::MeterWindowTest<sim::KvfLogger, kLoggerGuardCom>> {
 public:
  // The logger answers inside the write of each request, on a line in memory.
  LoggerGuardKvf() {
    auto* port = new testsupport::FakeCom;
    port->SetResponder([this](const testsupport::FakeCom::Bytes& request) -> std::vector<uint8_t> {
      std::lock_guard<std::mutex> lock(mutex_);
      return meter_.Take(request);
    });
    line_ = std::make_unique<TRawRS232Connection>(kPortLocal, std::unique_ptr<COM>(port));
    CurrentConnection = line_.get();
  }
  ~LoggerGuardKvf() override { CurrentConnection = &connection_; }
  std::string TempFile(const std::string& name) { return dir_.File(name); }
  template <class F>
  auto With(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(meter_);
  }
  // The logger falls silent and the window's read of it fails, as the
  // operator sees it; Answer() lets it speak again.
  void ReadWhileSilent(logger_ui::TFormKvf& form, testsupport::ScriptedDialogs& dialogs) {
    With([](sim::KvfLogger& l) { return l.fault = sim::KvfLogger::Fault::kSilent, 0; });
    dialogs.Expect("не отвечает", IDOK);
    form.SpeedButtonReadClick();
  }
  void Answer() {
    With([](sim::KvfLogger& l) { return l.fault = sim::KvfLogger::Fault::kNone, 0; });
  }
  std::vector<std::vector<uint8_t>> HeardOf(char letter) {
    return With([letter](sim::KvfLogger& l) {
      std::vector<std::vector<uint8_t>> frames;
      for (const auto& frame : l.heard)
        if (frame[0] == static_cast<uint8_t>(letter)) frames.push_back(frame);
      return frames;
    });
  }

 private:
  std::unique_ptr<TRawRS232Connection> line_;
};

// "Записать конфигурация": W (main block), X (interface block), U (each
// channel record) and Z 253 (the save). The record holds more than the
// pages show (reserved bytes, the device data of other meter types).
void LoggerGuardKvfWrite(Case c) {
  LoggerGuardKvf rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  logger_ui::TFormKvf form(nullptr, kLoggerGuardCom);
  form.Link().AnswerWait = 150;
  testsupport::ScriptedDialogs dialogs;
  if (c == Case::kNeverAnswered) {
    rig.ReadWhileSilent(form, dialogs);
    dialogs.Expect("Конфигурация не прочитана", IDOK);
    form.SpeedButtonWriteClick();
    EXPECT_TRUE(rig.HeardOf('W').empty());
    EXPECT_TRUE(rig.HeardOf('X').empty());
    EXPECT_TRUE(rig.HeardOf('U').empty());
    return;
  }
  form.SpeedButtonReadClick();
  ASSERT_EQ(form.PanelText(1), "Данные получены...");
  // Another operator changes the parts the pages don't show; the operator
  // here edits the server port.
  rig.With([](sim::KvfLogger& l) {
    l.main_block[236] = 0x5C;
    l.interface_block[50] = 0x77;
    l.interface_block[90] = 0x33;
    return 0;
  });
  form.EditSrvPort->setText(QStringLiteral("3001"));
  // The logger falls silent: nothing is written.
  rig.With([](sim::KvfLogger& l) { return l.fault = sim::KvfLogger::Fault::kSilent, 0; });
  dialogs.Expect("не отвечает", IDOK);
  form.SpeedButtonWriteClick();
  EXPECT_TRUE(rig.HeardOf('W').empty()) << "written from the old read";
  EXPECT_TRUE(rig.HeardOf('X').empty()) << "written from the old read";
  // It answers again: the parts not edited go back as it holds them now.
  rig.Answer();
  form.SpeedButtonWriteClick();
  EXPECT_EQ(form.PanelText(1), "Данные записаны ...");
  const auto w = rig.HeardOf('W');
  const auto x = rig.HeardOf('X');
  ASSERT_EQ(w.size(), 1u);
  ASSERT_EQ(x.size(), 1u);
  EXPECT_EQ(w[0][1 + 236], 0x5C) << "a reserved byte put back to its old value";
  EXPECT_EQ(x[0][1 + 50], 0x77) << "the device data put back to its old value";
  EXPECT_EQ(x[0][1 + 90], 0x33) << "a reserved byte put back to its old value";
  EXPECT_EQ(w[0][1 + 12] | (w[0][1 + 13] << 8), 3001) << "the operator's edit";
  rig.With([&](sim::KvfLogger& l) {
    EXPECT_EQ(l.main_block[236], 0x5C);
    EXPECT_EQ(l.main_block[12] | (l.main_block[13] << 8), 3001);
    return 0;
  });
}


// A value set of its own ("Установить время": Z 4 with the computer's
// clock; "Перезапуск": Z 252 with the restart word): the one Z request and
// nothing of the record, whatever was read before.
void LoggerGuardKvfSet(Case c, uint8_t index, void (logger_ui::TFormKvf::*action)(), const char* box) {
  LoggerGuardKvf rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  logger_ui::TFormKvf form(nullptr, kLoggerGuardCom);
  form.Link().AnswerWait = 150;
  testsupport::ScriptedDialogs dialogs;
  if (c == Case::kNeverAnswered) {
    rig.ReadWhileSilent(form, dialogs);
    rig.Answer();
  } else {
    form.SpeedButtonReadClick();
    ASSERT_EQ(form.PanelText(1), "Данные получены...");
    rig.With([](sim::KvfLogger& l) {
      l.main_block[236] = 0x5C;
      l.interface_block[12] = 99;
      return 0;
    });
  }
  rig.With([](sim::KvfLogger& l) { return l.heard.clear(), l.sets.clear(), 0; });
  if (box) dialogs.Expect(box, IDOK);
  (form.*action)();
  EXPECT_TRUE(rig.HeardOf('W').empty());
  EXPECT_TRUE(rig.HeardOf('X').empty());
  EXPECT_TRUE(rig.HeardOf('U').empty());
  rig.With([&](sim::KvfLogger& l) {
    ASSERT_EQ(l.sets.size(), 1u);
    EXPECT_EQ(l.sets[0].first, index);
    if (index == logger::kKvfRestartValue) EXPECT_EQ(l.sets[0].second, logger::kKvfRestartWord);
    if (c == Case::kChangedThenSilent) EXPECT_EQ(l.main_block[236], 0x5C) << "the record put back";
  });
}


// A config change of the pages written with "Записать конфигурация": the
// logger's record read again just before the write, and only what the
// operator changed goes over it. `setup` readies the logger before the
// read, `change` is another operator's change after it, `edit` the
// operator's; `check` looks at the interface block (X) and the main block
// (W) written.
struct LoggerGuardKvfEdit {
  std::function<void(sim::KvfLogger&)> setup;
  std::function<void(sim::KvfLogger&)> change;
  std::function<void(logger_ui::TFormKvf&)> edit;
  std::function<void(const std::vector<uint8_t>& w, const std::vector<uint8_t>& x)> check;
};

void LoggerGuardKvfPageEdit(Case c, const LoggerGuardKvfEdit& e) {
  LoggerGuardKvf rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.With([&](sim::KvfLogger& l) { return e.setup(l), 0; });
  logger_ui::TFormKvf form(nullptr, kLoggerGuardCom);
  form.Link().AnswerWait = 150;
  testsupport::ScriptedDialogs dialogs;
  if (c == Case::kNeverAnswered) {
    rig.ReadWhileSilent(form, dialogs);
    rig.Answer();
    e.edit(form);
    dialogs.Expect("Конфигурация не прочитана", IDOK);
    form.SpeedButtonWriteClick();
    EXPECT_TRUE(rig.HeardOf('W').empty());
    EXPECT_TRUE(rig.HeardOf('X').empty());
    EXPECT_TRUE(rig.HeardOf('U').empty());
    return;
  }
  form.SpeedButtonReadClick();
  ASSERT_EQ(form.PanelText(1), "Данные получены...");
  rig.With([&](sim::KvfLogger& l) { return e.change(l), 0; });
  e.edit(form);
  rig.With([](sim::KvfLogger& l) { return l.fault = sim::KvfLogger::Fault::kSilent, 0; });
  dialogs.Expect("не отвечает", IDOK);
  form.SpeedButtonWriteClick();
  EXPECT_TRUE(rig.HeardOf('W').empty()) << "written from the old read";
  EXPECT_TRUE(rig.HeardOf('X').empty()) << "written from the old read";
  rig.Answer();
  form.SpeedButtonWriteClick();
  EXPECT_EQ(form.PanelText(1), "Данные записаны ...");
  const auto w = rig.HeardOf('W');
  const auto x = rig.HeardOf('X');
  ASSERT_EQ(w.size(), 1u);
  ASSERT_EQ(x.size(), 1u);
  e.check(std::vector<uint8_t>(w[0].begin() + 1, w[0].end()), std::vector<uint8_t>(x[0].begin() + 1, x[0].end()));
}

// The interface block's bytes: the meter type (0..1) and the meter's data
// (48..79), whose first two bytes are the AKRON-01 flags.
constexpr size_t kLoggerGuardDeviceType = 0;
constexpr size_t kLoggerGuardAkronFlags = 48;
constexpr uint16_t kLoggerGuardAkronType = 4;

// "Счётчик АКРОН-01": the values the logger reads from the meter, a check
// box each. Another operator ticks the flag of value 3; this one unticks
// value 5: both hold.
void LoggerGuardKvfAkronFlags(Case c) {
  LoggerGuardKvfPageEdit(
      c, {[](sim::KvfLogger& l) {
            l.ver_minor = 5;  // firmware 1.5 knows the AKRON-01
            l.interface_block[kLoggerGuardDeviceType] = kLoggerGuardAkronType;
            l.interface_block[kLoggerGuardAkronFlags] = 0xA1;  // values 0, 5, 7
          },
          [](sim::KvfLogger& l) { l.interface_block[kLoggerGuardAkronFlags] |= 0x08; },
          [](logger_ui::TFormKvf& form) { form.CheckBoxAkron[5]->setChecked(false); },
          [](const std::vector<uint8_t>&, const std::vector<uint8_t>& x) {
            EXPECT_EQ(x[kLoggerGuardDeviceType], kLoggerGuardAkronType);
            EXPECT_EQ(x[kLoggerGuardAkronFlags], 0x89) << "another operator's flag put back, or the operator's lost";
            EXPECT_EQ(x[kLoggerGuardAkronFlags + 1], 0);
          }});
}

// "Использовать карту SIM2" (bit 15 of the flags in the main block, bytes
// 156..159 hold bits 0..31 low first): another operator switches the green
// light on (bit 16); this one ticks SIM2: both hold.
void LoggerGuardKvfSim2(Case c) {
  LoggerGuardKvfPageEdit(
      c, {[](sim::KvfLogger&) {},
          [](sim::KvfLogger& l) { l.main_block[158] |= 0x01; },
          [](logger_ui::TFormKvf& form) { form.CheckBoxSim2->setChecked(true); },
          [](const std::vector<uint8_t>& w, const std::vector<uint8_t>&) {
            EXPECT_EQ(w[157] & 0x80, 0x80) << "the operator's SIM2";
            EXPECT_EQ(w[158] & 0x01, 0x01) << "another operator's green light put back";
          }});
}

// The modem's own buttons: "Модем ВКЛ" / "Модем ВЫКЛ" (Z with the modem
// value) and the AT commands (N): each sends its one request, nothing of
// the record, whatever was read before.
void LoggerGuardKvfModem(Case c, const std::function<void(logger_ui::TFormKvf&)>& action,
                         const std::function<void(sim::KvfLogger&)>& check) {
  LoggerGuardKvf rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  logger_ui::TFormKvf form(nullptr, kLoggerGuardCom);
  form.Link().AnswerWait = 150;
  testsupport::ScriptedDialogs dialogs;
  if (c == Case::kNeverAnswered) {
    rig.ReadWhileSilent(form, dialogs);
    rig.Answer();
  } else {
    form.SpeedButtonReadClick();
    ASSERT_EQ(form.PanelText(1), "Данные получены...");
    rig.With([](sim::KvfLogger& l) { return l.main_block[236] = 0x5C, 0; });
  }
  rig.With([](sim::KvfLogger& l) { return l.heard.clear(), l.sets.clear(), l.modem_commands.clear(), 0; });
  action(form);
  EXPECT_TRUE(rig.HeardOf('W').empty());
  EXPECT_TRUE(rig.HeardOf('X').empty());
  EXPECT_TRUE(rig.HeardOf('U').empty());
  rig.With([&](sim::KvfLogger& l) { return check(l), 0; });
}

// "Обновление ПО": the logger names itself (V 255) just before the first
// block, and without that answer no block goes. Never answered: the logger
// is silent from the start. Changed, then silent: it answered the
// configuration read, then falls silent.
void LoggerGuardKvfFirmware(Case c) {
  LoggerGuardKvf rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  logger_ui::TFormKvf form(nullptr, kLoggerGuardCom);
  form.Link().AnswerWait = 150;
  testsupport::ScriptedDialogs dialogs;
  if (c == Case::kNeverAnswered) {
    rig.ReadWhileSilent(form, dialogs);
  } else {
    form.SpeedButtonReadClick();
    ASSERT_EQ(form.PanelText(1), "Данные получены...");
    rig.With([](sim::KvfLogger& l) {
      l.ver_major = 2;
      return l.fault = sim::KvfLogger::Fault::kSilent, 0;
    });
  }
  std::string file = "KVF_FILE";
  for (const uint8_t b : {0x04, 0x10, 0x00, 0x00, 0xEF, 0xBE, 0xAD, 0xDE}) file.push_back(static_cast<char>(b));
  for (int i = 0; i < 4100; ++i) file.push_back(static_cast<char>(i * 3 + 1));
  const std::string path = rig.TempFile("new.kvf");
  ASSERT_TRUE(sys::WriteFileAtomically(path, file));
  dialogs.Expect("Файл обновления KVF", IDOK, path);
  dialogs.Expect("обновление не начато", IDOK);
  form.mUpdateClick();
  EXPECT_TRUE(rig.HeardOf('A').empty()) << "a block sent to a logger that did not name itself just before";
  EXPECT_TRUE(rig.HeardOf('F').empty());
  EXPECT_TRUE(form.PollTimer()->isActive());
}

// "Калибровка KVF", "Ноль" of U1, then "Записать конфигурация": the zero
// is the ADC code the window shows, and it goes over the logger's record
// read just before the write. Never answered: no code is shown, "Ноль"
// stays disabled and nothing is written. Changed, then silent: nothing goes
// while the logger is silent; once it answers, the zero goes with the rest
// of the record as the logger holds it now.
void LoggerGuardKvfCalibration(Case c) {
  LoggerGuardKvf rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  logger_ui::TFormKvf form(nullptr, kLoggerGuardCom);
  form.Link().AnswerWait = 150;
  testsupport::ScriptedDialogs dialogs;
  rig.With([](sim::KvfLogger& l) { return l.adc1 = 528; });
  if (c == Case::kNeverAnswered) {
    rig.With([](sim::KvfLogger& l) { return l.fault = sim::KvfLogger::Fault::kSilent, 0; });
    dialogs.Expect("не отвечает", IDOK);
  }
  form.SpeedButtonReadClick();
  form.OpenCalibration(0);
  logger_ui::TFormKvfKalib* kalib = form.Calibration();
  ASSERT_NE(kalib, nullptr);
  kalib->Timer1->stop();
  kalib->Timer1Timer();
  const int16_t zero_before = form.Config().AnZero[0];
  if (c == Case::kNeverAnswered) {
    EXPECT_FALSE(kalib->SpeedButtonNull[0]->isEnabled());
    kalib->SpeedButtonNull[0]->click();
    EXPECT_EQ(form.Config().AnZero[0], zero_before);
    dialogs.Expect("Конфигурация не прочитана", IDOK);
    form.SpeedButtonWriteClick();
    EXPECT_TRUE(rig.HeardOf('W').empty());
    EXPECT_TRUE(rig.HeardOf('U').empty());
    return;
  }
  ASSERT_EQ(form.PanelText(1), "Данные получены...");
  ASSERT_TRUE(kalib->SpeedButtonNull[0]->isEnabled());
  kalib->SpeedButtonNull[0]->click();
  ASSERT_EQ(form.Config().AnZero[0], 528);
  // Another operator changes a byte no page shows; the input's code moves
  // on; the logger falls silent.
  rig.With([](sim::KvfLogger& l) {
    l.main_block[236] = 0x5C;
    l.adc1 = 900;
    return l.fault = sim::KvfLogger::Fault::kSilent, 0;
  });
  kalib->Timer1Timer();
  EXPECT_FALSE(kalib->SpeedButtonNull[0]->isEnabled()) << "a zero offered from a read that failed";
  dialogs.Expect("не отвечает", IDOK);
  form.SpeedButtonWriteClick();
  EXPECT_TRUE(rig.HeardOf('W').empty()) << "written from the old read";
  rig.Answer();
  form.SpeedButtonWriteClick();
  const auto w = rig.HeardOf('W');
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0][1 + 176] | w[0][1 + 177] << 8, 528) << "the zero the operator took";
  EXPECT_EQ(w[0][1 + 236], 0x5C) << "a byte no page shows put back to its old value";
}

}  // namespace

WRITE_GUARD_FAMILY(logger) {
  using writeguard::kBothCases;
  using writeguard::Row;
  return {
      Row{"kvf_config", "Устройство сбора данных ЕЗМ-GSM", "Записать конфигурация",
          "W main block, X interface block, U channel records, Z 253 save", kBothCases, &LoggerGuardKvfWrite},
      Row{"kvf_clock", "Устройство сбора данных ЕЗМ-GSM", "Установить время", "Z 4, the computer's clock",
          kBothCases,
          [](Case c) { LoggerGuardKvfSet(c, logger::kKvfClockValue, &logger_ui::TFormKvf::ButtonSetTimeClick, nullptr); }},
      Row{"kvf_restart", "Устройство сбора данных ЕЗМ-GSM", "Перезапуск", "Z 252, the restart word", kBothCases,
          [](Case c) { LoggerGuardKvfSet(c, logger::kKvfRestartValue, &logger_ui::TFormKvf::mRestartClick, nullptr); }},
      Row{"kvf_akron_flags", "Устройство сбора данных ЕЗМ-GSM", "АКРОН-01: флажки считываемых величин, Записать",
          "X interface block: the meter's data (AKRON-01 flags)", kBothCases, &LoggerGuardKvfAkronFlags},
      Row{"kvf_sim2", "Устройство сбора данных ЕЗМ-GSM", "Использовать карту SIM2, Записать",
          "W main block: bit 15 of the flags", kBothCases, &LoggerGuardKvfSim2},
      Row{"kvf_firmware", "Устройство сбора данных ЕЗМ-GSM", "Обновление ПО",
          "A blocks of 128 bytes, F with the length and the check value", kBothCases, &LoggerGuardKvfFirmware},
      Row{"kvf_calibration", "Калибровка KVF", "Ноль (U1), then Записать конфигурация",
          "W main block: the zero of U1 (bytes 176..177)", kBothCases, &LoggerGuardKvfCalibration},
      Row{"kvf_modem_on", "Устройство сбора данных ЕЗМ-GSM", "Модем ВКЛ", "Z with the modem value 1", kBothCases,
          [](Case c) {
            LoggerGuardKvfModem(c, [](logger_ui::TFormKvf& f) { f.SpeedButtonModemOnClick(); },
                                [](sim::KvfLogger& l) {
                                  ASSERT_EQ(l.sets.size(), 1u);
                                  EXPECT_EQ(l.sets[0].second, 1u);
                                });
          }},
      Row{"kvf_modem_off", "Устройство сбора данных ЕЗМ-GSM", "Модем ВЫКЛ", "Z with the modem value 0", kBothCases,
          [](Case c) {
            LoggerGuardKvfModem(c, [](logger_ui::TFormKvf& f) { f.SpeedButtonModemOffClick(); },
                                [](sim::KvfLogger& l) {
                                  ASSERT_EQ(l.sets.size(), 1u);
                                  EXPECT_EQ(l.sets[0].second, 0u);
                                });
          }},
      Row{"kvf_modem_at", "Устройство сбора данных ЕЗМ-GSM", "AT+CREG=2 (и другие кнопки команд модема)",
          "N with the button's AT command", kBothCases,
          [](Case c) {
            LoggerGuardKvfModem(c, [](logger_ui::TFormKvf& f) { f.SpeedButton4Click(); },
                                [](sim::KvfLogger& l) {
                                  EXPECT_TRUE(l.sets.empty());
                                  ASSERT_EQ(l.modem_commands.size(), 1u);
                                  EXPECT_EQ(l.modem_commands[0].rfind("AT+CREG=2", 0), 0u);
                                });
          }},
  };
}

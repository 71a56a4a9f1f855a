// The write guard's rows of the electricity meters (write_guard.h): the
// sessions of the Mercury 203, Mercury 200, Mercury 230, SET-4TM, CE303 and
// ПСЧ-3ТА against their simulated meters on pseudo-terminals (the SET-4TM on
// its in-memory line), and the windows of the Mercury 225.11 concentrator
// and of the CE6827M1 meter, whose writes the windows build themselves.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "electricity/ce303_session.h"
#include "electricity/ce6827_meter.h"
#include "electricity/merc200_session.h"
#include "electricity/merc200_texts.h"
#include "electricity/merc230_pty_fixture.h"
#include "electricity/merc230_texts.h"
#include "electricity/psch3ta_pty_fixture.h"
#include "electricity/set4tm_fake_line.h"
#include "electricity/set4tm_texts.h"
#include "electricity/ui/ce6827_form.h"
#include "electricity/ui/merc225_form.h"
#include "electricity/ui/merc230_form.h"
#include "electricity/ui/merc_find_form.h"
#include "electricity/ui/set4tm_form.h"
#include "electricity/ui/meters_windows.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "guard_rig.h"
#include "link/raw_serial_connection.h"
#include "services/current_connection.h"
#include "sim/ce303_meter_sim.h"
#include "sim/ce6827_uspd_sim.h"
#include "sim/controller_sim.h"
#include "sim/merc225_plc_sim.h"
#include "sim/mercury200_meter_sim.h"
#include "support/meter_line_test.h"
#include "support/meter_window_test.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "write_guard.h"
#include "support/event_pump.h"

namespace {

using writeguard::Case;
using ElectricityGuardBytes = std::vector<uint8_t>;

constexpr int kElectricityGuardCom = 145;
constexpr int kElectricityGuardCe303Com = 171;
constexpr int kElectricityGuardMerc225Com = 172;
constexpr int kElectricityGuardCe6827Com = 173;
constexpr int kElectricityGuardMerc200Com = 174;

// The computer's clock of the rows: 15.12.2026 19:30:05, a Tuesday.
std::tm ElectricityGuardNow() {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 15;
  t.tm_hour = 19;
  t.tm_min = 30;
  t.tm_sec = 5;
  t.tm_wday = 2;
  return t;
}

bool ElectricityGuardStartsWith(const ElectricityGuardBytes& bytes, std::initializer_list<uint8_t> head) {
  return bytes.size() >= head.size() && std::equal(head.begin(), head.end(), bytes.begin());
}

// Every box of the window answered (OK, Yes, or the next typed value for
// an input) and its text kept.
class ElectricityGuardBoxes {
 public:
  ElectricityGuardBoxes() {
    previous_ = foundation::SetDialogHandler([this](const DialogRequest& request) {
      texts.push_back(request.text);
      DialogAnswer answer;
      answer.button = (request.flags & 0x0F) == MB_YESNO || (request.flags & 0x0F) == MB_YESNOCANCEL ? IDYES : IDOK;
      if (request.kind == "input") {
        inputs.push_back(request.value);
        if (!typed.empty()) {
          answer.value = typed.front() == "=" ? request.value : typed.front();
          typed.pop_front();
        }
      }
      return answer;
    });
  }
  ~ElectricityGuardBoxes() { foundation::SetDialogHandler(previous_); }
  ElectricityGuardBoxes(const ElectricityGuardBoxes&) = delete;
  ElectricityGuardBoxes& operator=(const ElectricityGuardBoxes&) = delete;

  // The values the input boxes answer, in order ("=": the value offered).
  std::deque<std::string> typed;
  std::vector<std::string> texts;
  // The values the input boxes offered.
  std::vector<std::string> inputs;

 private:
  DialogHandler previous_;
};

// ---- Mercury 203 ----

struct ElectricityGuardView : electricity::Merc200View {
  void ReportError(const std::string& text) override { errors.push_back(text); }
  void SetStatus(int, const std::string&) override {}
  void SetCaption(const std::string&) override {}
  void Refresh() override {}
  std::vector<std::string> errors;
};

class ElectricityGuardMerc203
    : public writeguard::Rig<testsupport::MeterLineTest<sim::Merc200Meter, kElectricityGuardCom, std::vector<uint8_t>>> {
 public:
  ElectricityGuardMerc203() {
    meter_.address = 1234567;
    session = std::make_unique<electricity::Merc203Session>(&connection_, nullptr, &view, kElectricityGuardCom,
                                                            "1234567");
    session->Link.TimeOut = 300;
  }
  // (b): a poll answered, then the meter's state changed; (a) and (b): the
  // meter falls silent.
  void Prepare(Case c) {
    EXPECT_TRUE(session->OpenChannelAtBaud());
    if (c == Case::kChangedThenSilent) {
      session->PollPass();
      WithMeter([](sim::Merc200Meter& m) {
        m.load_control = 0xAA;
        m.group_address = 77;
        return 0;
      });
    }
    WithMeter([](sim::Merc200Meter& m) {
      m.fault = sim::Merc200Meter::Fault::kSilent;
      m.fault_count = -1;
      m.heard.clear();
      return 0;
    });
  }
  std::vector<std::vector<uint8_t>> Heard(uint8_t command) {
    return WithMeter([command](sim::Merc200Meter& m) {
      std::vector<std::vector<uint8_t>> out;
      for (const auto& h : m.heard)
        if (h.command == command) out.push_back(h.data);
      return out;
    });
  }

  ElectricityGuardView view;
  std::unique_ptr<electricity::Merc203Session> session;
};

// "Включить реле" / "Выключить реле": 0x71 with the operator's choice.
void ElectricityGuardMerc203Relay(Case c, bool on) {
  ElectricityGuardMerc203 rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  rig.session->WriteRelay(on);
  for (const auto& data : rig.Heard(0x71)) EXPECT_EQ(data, std::vector<uint8_t>{static_cast<uint8_t>(on ? 0x00 : 0xAA)});
}

// "Сетевой адрес" / "Групповой адрес": the typed address, and nothing for a
// text that is not one number ("42x" is not 42, "abc" is not 0).
void ElectricityGuardMerc203Address(Case c, bool group) {
  ElectricityGuardMerc203 rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  const uint8_t command = group ? 0x01 : 0x00;
  for (const char* text : {"42x", "abc", "", "4294967296", "0"}) {
    EXPECT_FALSE(rig.session->WriteAddress(group, text)) << text;
    EXPECT_TRUE(rig.Heard(command).empty()) << "sent for \"" << text << "\"";
    ASSERT_FALSE(rig.view.errors.empty()) << text;
    EXPECT_NE(rig.view.errors.back().find("4294967294"), std::string::npos) << rig.view.errors.back();
  }
  rig.session->WriteAddress(group, "42");
  for (const auto& data : rig.Heard(command)) EXPECT_EQ(data, (std::vector<uint8_t>{0, 0, 0, 42}));
}

// ---- Mercury 200 window (a Mercury 203 in it): the load control ----

class ElectricityGuardMerc200 : public writeguard::Rig<
                                    testsupport::MeterLineTest<sim::Merc200Meter, kElectricityGuardMerc200Com,
                                                               std::vector<uint8_t>>> {
 public:
  ElectricityGuardMerc200() {
    meter_.address = 1234567;
    session = std::make_unique<electricity::Merc200Session>(&connection_, nullptr, &view, kElectricityGuardMerc200Com,
                                                            "1234567", false);
    session->Link.TimeOut = 300;
  }
  using Rig::WithMeter;
  ElectricityGuardView view;
  std::unique_ptr<electricity::Merc200Session> session;
};

// "Управление нагрузкой": the choice goes out as 0x71 at the start of the
// next poll, and only the choice.
void ElectricityGuardMerc200LoadControl(Case c) {
  ElectricityGuardMerc200 rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kChangedThenSilent) {
    EXPECT_TRUE(rig.session->PollPass());
    rig.WithMeter([](sim::Merc200Meter& m) { return m.load_control = 0x55; });
  }
  rig.WithMeter([](sim::Merc200Meter& m) {
    m.fault = sim::Merc200Meter::Fault::kSilent;
    m.fault_count = -1;
    m.heard.clear();
    return 0;
  });
  const int off = electricity::MercLoadControlCode("Выключено");
  const int on = electricity::MercLoadControlCode("Включено");
  ASSERT_GE(off, 0);
  ASSERT_GE(on, 0);
  rig.session->PendingLoadControl = off;
  if (c == Case::kTwoInARow) rig.session->PendingLoadControl = on;
  const uint8_t chosen = static_cast<uint8_t>(c == Case::kTwoInARow ? on : off);
  rig.session->PollPass();
  const auto heard = rig.WithMeter([](sim::Merc200Meter& m) { return m.heard; });
  int writes = 0;
  for (const auto& h : heard) {
    if (h.command != 0x71) continue;
    ++writes;
    EXPECT_EQ(h.data, std::vector<uint8_t>{chosen});
  }
  EXPECT_LE(writes, 1) << "the choice goes out once";
}

// ---- Mercury 230 ----

class ElectricityGuardMerc230 : public writeguard::Rig<testsupport::Merc230Pty> {
 public:
  using Rig::Meter;
  ElectricityGuardMerc230() {
    session_->ExchangeTimeOut = 300;
    session_->Now = &ElectricityGuardNow;
  }
  electricity::Merc230Session& session() { return *session_; }
  testsupport::RecordingView& view() { return view_; }
  // (b): a poll answered, then the meter's ratios and display settings
  // changed; (a) and (b): the meter falls silent.
  void Prepare(Case c) {
    EXPECT_TRUE(session_->OpenChannel());
    if (c == Case::kChangedThenSilent) {
      EXPECT_TRUE(session_->PollPass());
      Meter([](sim::Mercury230Meter& m) {
        m.kn = 10;
        m.display_masks[2] = 0x07;
        m.display_times[1] = 9;
        return 0;
      });
    }
    Silence();
  }
  void Silence() {
    Meter([](sim::Mercury230Meter& m) {
      m.silent = true;
      m.requests.clear();
      return 0;
    });
  }
  // The requests heard that start with `head`.
  std::vector<testsupport::MeterBytes> Heard(std::initializer_list<uint8_t> head) {
    std::vector<testsupport::MeterBytes> out;
    for (const auto& r : Requests())
      if (ElectricityGuardStartsWith(r, head)) out.push_back(r);
    return out;
  }
};

// "Установить время": 03 0C with the computer's clock.
void ElectricityGuardMerc230Clock(Case c) {
  ElectricityGuardMerc230 rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  EXPECT_FALSE(rig.session().SetClock());
  const std::array<uint8_t, 8> clock = electricity::ClockBytes(ElectricityGuardNow());
  testsupport::MeterBytes expected{0x03, 0x0C};
  expected.insert(expected.end(), clock.begin(), clock.end());
  for (const auto& r : rig.Heard({0x03, 0x0C})) EXPECT_EQ(r, expected);
}

// "Смена адреса": 03 05 with the typed address.
void ElectricityGuardMerc230Address(Case c) {
  ElectricityGuardMerc230 rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  EXPECT_FALSE(rig.session().ChangeAddress(44));
  for (const auto& r : rig.Heard({0x03, 0x05})) EXPECT_EQ(r, (testsupport::MeterBytes{0x03, 0x05, 44}));
}

// The Mercury 230 window over the same line.
class ElectricityGuardMerc230Window : public ElectricityGuardMerc230 {
 public:
  ElectricityGuardMerc230Window() {
    testsupport::EnsureApp();
    saved_connection_ = CurrentConnection;
    CurrentConnection = &connection_;
    saved_ini_ = ParamsIni;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ParamsIni = ini_.get();
    DataFolder = dir_.path();
    form = std::make_unique<TMerc230>(nullptr, testsupport::kMerc230Com, "17");
    form->Timer1->stop();
    form->ExchangeTimeOut = 300;
    form->session().ExchangeTimeOut = 300;
  }
  ~ElectricityGuardMerc230Window() override {
    form.reset();
    electricity::DeleteMercFind();
    ParamsIni = saved_ini_;
    CurrentConnection = saved_connection_;
  }
  void Prepare(Case c) {
    EXPECT_TRUE(form->session().OpenChannel());
    if (c == Case::kChangedThenSilent) {
      EXPECT_TRUE(form->session().PollPass());
      Meter([](sim::Mercury230Meter& m) {
        m.kn = 10;
        m.kt = 20;
        return 0;
      });
    }
    Silence();
  }

  std::unique_ptr<TMerc230> form;

 private:
  testsupport::ScopedDataFolder saved_folders_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ini_ = nullptr;
  TZVDConnection* saved_connection_ = nullptr;
};

// "Коэффициенты трансформации": the two boxes offer the ratios the meter
// holds (the current ratio typed 7, the voltage ratio kept as offered),
// then 03 1B with both; a meter that does not give them refuses the action.
void ElectricityGuardMerc230Ratios(Case c) {
  ElectricityGuardBoxes boxes;
  ElectricityGuardMerc230Window rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  const auto present = rig.Meter([](sim::Mercury230Meter& m) { return std::pair{m.kn, m.kt}; });
  boxes.typed = {"7", "="};
  rig.form->pmKoefTrIClick();
  const std::vector<std::string> offered{std::to_string(present.second), std::to_string(present.first)};
  for (size_t i = 0; i < boxes.inputs.size() && i < offered.size(); ++i)
    EXPECT_EQ(boxes.inputs[i], offered[i]) << "box " << i << " offers a ratio the meter does not hold";
  for (const auto& r : rig.Heard({0x03, 0x1B})) {
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[2] << 8 | r[3], present.first) << "the voltage ratio as the meter holds it";
    EXPECT_EQ(r[4] << 8 | r[5], 7);
  }
}

// "Параметры индикации": the settings read just before the dialog, then
// 03 01 / 03 02 with the dialog's changes over what was read. Two dialogs
// one after the other: the second reads the first one's change back and
// keeps it.
void ElectricityGuardMerc230Display(Case c) {
  ElectricityGuardMerc230 rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  electricity::Merc230DisplayParams read;
  if (c != Case::kTwoInARow) {
    rig.Prepare(c);
    EXPECT_FALSE(rig.session().ReadDisplayParams(&read)) << "the dialog opens on a read";
    EXPECT_TRUE(rig.Heard({0x03, 0x01}).empty());
    EXPECT_TRUE(rig.Heard({0x03, 0x02}).empty());
    return;
  }
  ASSERT_TRUE(rig.session().OpenChannel());
  const auto edit = [&](size_t mask, uint8_t mask_value, size_t time, int time_value) {
    ASSERT_TRUE(rig.session().ReadDisplayParams(&read));
    std::array<uint8_t, 4> masks{read.masks[0], read.masks[2], read.masks[4], read.masks[6]};
    std::array<int, 4> times{read.times[0], read.times[1], read.times[2], read.times[3]};
    masks[mask] = mask_value;
    times[time] = time_value;
    ASSERT_TRUE(rig.session().WriteDisplayParams(electricity::EditDisplayParams(read, masks, times)));
  };
  edit(0, 0x3F, 0, 10);
  edit(1, 0x11, 3, 45);
  rig.Meter([](sim::Mercury230Meter& m) {
    EXPECT_EQ(m.display_masks[0], 0x3F) << "the second dialog undid the first";
    EXPECT_EQ(m.display_times[3], 45);
    return 0;
  });
}

// "Перезапустить счетчик": 03 16 alone.
void ElectricityGuardMerc230Restart(Case c) {
  ElectricityGuardMerc230 rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  EXPECT_FALSE(rig.session().Restart());
  for (const auto& r : rig.Heard({0x03, 0x16})) EXPECT_EQ(r, (testsupport::MeterBytes{0x03, 0x16}));
}

// ---- SET-4TM ----

class ElectricityGuardSet4 : public writeguard::Rig<testsupport::Set4Session> {
 public:
  ElectricityGuardSet4() { session_->Now = &ElectricityGuardNow; }
  electricity::Set4Tm2Session& session() { return *session_; }
  void Prepare(Case c) {
    if (c == Case::kChangedThenSilent) {
      EXPECT_TRUE(session_->PollPass());
      line_.Meter([](sim::Set4TmMeter& m) {
        m.kn = 10;
        m.kt = 20;
        return 0;
      });
    }
    line_.Meter([](sim::Set4TmMeter& m) {
      m.fault = sim::Set4TmMeter::Fault::kSilent;
      m.requests.clear();
      return 0;
    });
  }
  std::vector<ElectricityGuardBytes> Heard(std::initializer_list<uint8_t> head) {
    const auto requests = line_.Meter([](sim::Set4TmMeter& m) { return m.requests; });
    std::vector<ElectricityGuardBytes> out;
    for (const auto& r : requests)
      if (ElectricityGuardStartsWith(r, head)) out.push_back(r);
    return out;
  }
};

// "Установить время": 03 0C with the computer's clock.
void ElectricityGuardSet4Clock(Case c) {
  ElectricityGuardSet4 rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  EXPECT_FALSE(rig.session().SetClock());
  const std::array<uint8_t, 8> clock = electricity::Set4ClockBytes(ElectricityGuardNow());
  ElectricityGuardBytes expected{0x03, 0x0C};
  expected.insert(expected.end(), clock.begin(), clock.end());
  for (const auto& r : rig.Heard({0x03, 0x0C})) EXPECT_EQ(r, expected);
}

// "Смена адреса": 03 05 with the typed address.
void ElectricityGuardSet4Address(Case c) {
  ElectricityGuardSet4 rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  rig.session().ChangeAddress(44);
  for (const auto& r : rig.Heard({0x03, 0x05})) EXPECT_EQ(r, (ElectricityGuardBytes{0x03, 0x05, 44}));
}

// "Настройка интерфейса": 03 15 with the byte of the dialog's three choices.
void ElectricityGuardSet4Interface(Case c) {
  ElectricityGuardSet4 rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  const uint8_t byte = electricity::Set4InterfaceByte(1, 2, 3);
  rig.session().WriteInterface(byte);
  for (const auto& r : rig.Heard({0x03, 0x15})) EXPECT_EQ(r, (ElectricityGuardBytes{0x03, 0x15, byte}));
}

// The SET-4TM window over its line.
class ElectricityGuardSet4WindowBase : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    saved_connection_ = CurrentConnection;
    CurrentConnection = line_.connection.get();
    saved_ini_ = ParamsIni;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ParamsIni = ini_.get();
    DataFolder = dir_.path();
    form_ = std::make_unique<TFSet4Tm2>(nullptr, 3, electricity::ReadSet4Tm2AddressText("5").value());
    form_->Timer1->stop();
    form_->session().ExchangeTimeOut = 60;
    ASSERT_TRUE(form_->session().SetupPort(5, 0));
  }
  void TearDown() override {
    form_.reset();
    electricity::DeleteMercFind();
    ParamsIni = saved_ini_;
    CurrentConnection = saved_connection_;
  }

  testsupport::TempDir dir_;
  testsupport::Set4FakeLine line_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ini_ = nullptr;
  TZVDConnection* saved_connection_ = nullptr;
  testsupport::ScopedDataFolder saved_folders_;
  std::unique_ptr<TFSet4Tm2> form_;
};

class ElectricityGuardSet4Window : public writeguard::Rig<ElectricityGuardSet4WindowBase> {
 public:
  TFSet4Tm2& form() { return *form_; }
  testsupport::Set4FakeLine& line() { return line_; }
  void Prepare(Case c) {
    if (c == Case::kChangedThenSilent) {
      EXPECT_TRUE(form_->session().PollPass());
      line_.Meter([](sim::Set4TmMeter& m) {
        m.kn = 10;
        m.kt = 20;
        return 0;
      });
    }
    line_.Meter([](sim::Set4TmMeter& m) {
      m.fault = sim::Set4TmMeter::Fault::kSilent;
      m.requests.clear();
      return 0;
    });
  }
};

// "Коэффициент напряжения" / "Коэффициент тока": the box offers the ratio
// the meter holds, then 03 1B / 03 1C with the one ratio (kept as offered);
// a meter that does not give it refuses the action.
void ElectricityGuardSet4Ratio(Case c, uint8_t pp) {
  ElectricityGuardBoxes boxes;
  ElectricityGuardSet4Window rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  const uint16_t present =
      rig.line().Meter([pp](sim::Set4TmMeter& m) { return pp == 0x1B ? m.kn : m.kt; });
  boxes.typed = {"="};
  if (pp == 0x1B)
    rig.form().mKuClick();
  else
    rig.form().mKiClick();
  for (const std::string& offered : boxes.inputs)
    EXPECT_EQ(offered, std::to_string(present)) << "the box offers a ratio the meter does not hold";
  const auto requests = rig.line().Meter([](sim::Set4TmMeter& m) { return m.requests; });
  for (const auto& r : requests) {
    if (!ElectricityGuardStartsWith(r, {0x03, pp})) continue;
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[2] << 8 | r[3], present) << "the ratio as the meter holds it";
  }
}

// ---- CE303 ----

class ElectricityGuardCe303
    : public writeguard::Rig<testsupport::MeterLineTest<sim::Ce303Meter, kElectricityGuardCe303Com, std::string>> {
 public:
  ElectricityGuardCe303() {
    session = std::make_unique<electricity::Ce303Session>(&connection_, kElectricityGuardCe303Com, nullptr,
                                                          [this](const std::string& text) { errors.push_back(text); });
    session->TimeOut = 150;
    session->AddressText = "2";
    session->Password = "777777";
  }
  using Rig::WithMeter;
  std::unique_ptr<electricity::Ce303Session> session;
  std::vector<std::string> errors;
};

// "Записать адрес": sign-on, programming mode, password, then W1 IDPAS with
// the typed address.
void ElectricityGuardCe303Address(Case c) {
  ElectricityGuardCe303 rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  electricity::Ce303Session& s = *rig.session;
  if (c == Case::kChangedThenSilent) {
    EXPECT_TRUE(s.SignOn(s.AddressText));
    s.SendBreak();
    rig.WithMeter([](sim::Ce303Meter& m) { return m.serial = "0999"; });
  }
  rig.WithMeter([](sim::Ce303Meter& m) {
    m.fault = sim::Ce303Meter::Fault::kSilent;
    m.fault_count = -1;
    m.heard.clear();
    m.writes.clear();
    return 0;
  });
  // The window's steps.
  if (s.SignOn(s.AddressText) && s.SelectProgrammingMode() && s.SendPassword(s.Password)) {
    s.WriteParam("IDPAS(15)");
    s.SendBreak();
  }
  for (const std::string& heard : rig.WithMeter([](sim::Ce303Meter& m) { return m.heard; })) {
    if (heard.size() > 2 && heard[1] == 'W') EXPECT_NE(heard.find("IDPAS(15)"), std::string::npos) << heard;
  }
  EXPECT_TRUE(rig.WithMeter([](sim::Ce303Meter& m) { return m.writes.empty(); }));
}

// ---- ПСЧ-3ТА ----

class ElectricityGuardPsch : public writeguard::Rig<testsupport::Psch3taPty> {
 public:
  using Rig::Groups;
  using Rig::Requests;
  ElectricityGuardPsch() { session_->ExchangeTimeOut = 300; }
  electricity::Psch3taSession& session() { return *session_; }
  testsupport::Psch3taRecordingView& view() { return view_; }
  // (b): the settings read (as the settings dialog does on opening), then
  // the meter's category changed; (a) and (b): the meter falls silent.
  void Prepare(Case c) {
    EXPECT_TRUE(session_->InitPort());
    if (c == Case::kChangedThenSilent) {
      EXPECT_TRUE(session_->ReadSettings());
      WithMeter([](sim::Psch3taMeter& m) { return m.category = 7; });
    }
    WithMeter([](sim::Psch3taMeter& m) {
      m.fault = sim::Psch3taMeter::Fault::kSilent;
      return 0;
    });
    ClearHeard();
  }
  // The frames heard whose command (after the address and password) starts
  // with `command`; group frames too.
  std::vector<std::string> Heard(const std::string& command) {
    std::vector<std::string> out;
    for (const std::string& frame : Requests()) {
      const size_t at = frame.find(command, 1);
      if (at != std::string::npos && (at == 9 || at == 6)) out.push_back(frame.substr(at));
    }
    return out;
  }
  // The group commands heard, once the line has delivered `n` frames.
  std::vector<std::string> GroupsAfter(size_t n) {
    EXPECT_TRUE(HeardAtLeast(n));
    return Groups();
  }
  // Waits until the meter has heard `n` group commands (its thread may lag
  // behind a loaded machine); false after 10 s.
  bool GroupsAtLeast(size_t n) {
    return testsupport::WaitUntil([&] { return Groups().size() >= n; });
  }
};

// "Смена адреса": A with the typed address.
void ElectricityGuardPschAddress(Case c) {
  ElectricityGuardPsch rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  std::string report;
  EXPECT_FALSE(rig.session().ChangeAddress(13, &report));
  for (const std::string& command : rig.Heard("A0")) EXPECT_EQ(command.substr(0, 4), "A013");
}

// "Смена пароля": P with the typed password.
void ElectricityGuardPschPassword(Case c) {
  ElectricityGuardPsch rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  std::string report;
  EXPECT_FALSE(rig.session().ChangePassword("abc12", &report));
  for (const std::string& frame : rig.Requests()) {
    if (frame.find("PABC12") == std::string::npos) continue;
    EXPECT_EQ(frame.find("PABC12"), 9u) << frame;
  }
}

// "Установить время": the group commands C and D with the computer's clock.
void ElectricityGuardPschClock(Case c) {
  ElectricityGuardPsch rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  EXPECT_TRUE(rig.session().SetClock(ElectricityGuardNow()));
  EXPECT_EQ(rig.GroupsAfter(2), (std::vector<std::string>{"C193005", "D2151226"}));
}

// "Скорость счетчика": the group command S with the chosen speed.
void ElectricityGuardPschBaud(Case c) {
  ElectricityGuardPsch rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  EXPECT_TRUE(rig.session().SetMeterBaud(9600));
  EXPECT_EQ(rig.GroupsAfter(1), (std::vector<std::string>{"S09600"}));
}

// "Параметры": the settings dialog opens on a read; its changes (the energy
// and power limits, which carry the category) go out over the category
// the meter holds, or not at all.
void ElectricityGuardPschSettings(Case c) {
  ElectricityGuardPsch rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  if (c == Case::kNeverAnswered) {
    EXPECT_FALSE(rig.session().ReadSettings()) << "the dialog does not open";
    EXPECT_TRUE(rig.Heard("J").empty());
    return;
  }
  electricity::Psch3taSettings edited = rig.session().Settings;
  edited.energy_limit = 999;
  edited.power_limit = 300;
  rig.session().WriteSettings(edited);
  for (const std::string& command : rig.Heard("J")) EXPECT_EQ(command.substr(0, 3), "J07") << "the category held";
  for (const std::string& command : rig.Groups()) EXPECT_EQ(command.substr(0, 3), "L07") << "the category held";
}

// "Записать" of a holiday: ]W with the typed number, day and month.
void ElectricityGuardPschHoliday(Case c) {
  ElectricityGuardPsch rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  EXPECT_FALSE(rig.session().WriteHoliday(3, 8, 3));
  for (const std::string& command : rig.Heard("]W")) EXPECT_EQ(command.substr(0, 8), "]W030803");
}

// "Записать" of a tariff start and of a peak zone: the group commands B and
// A carry the category the meter holds, or nothing goes out.
void ElectricityGuardPschSchedule(Case c, bool peak) {
  ElectricityGuardPsch rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  const bool sent = peak ? rig.session().WritePeakZone(2, 4, 1, 7, 30, 90, true)
                         : rig.session().WriteTariffStart(0, 4, 1, 7, 30);
  if (sent) EXPECT_TRUE(rig.GroupsAtLeast(1));
  const std::vector<std::string> groups = rig.Groups();
  for (const std::string& command : groups) {
    EXPECT_NE(c, Case::kNeverAnswered) << "the category was never read: " << command;
    EXPECT_EQ(command.substr(1, 2), "07") << "the category the meter holds: " << command;
  }
}

// ---- Mercury 225.11 concentrator (window) ----

class ElectricityGuardMerc225
    : public writeguard::Rig<testsupport::MeterWindowTest<sim::Merc225Plc, kElectricityGuardMerc225Com>> {
 public:
  ElectricityGuardMerc225() {
    ParamsIni->WriteInteger("FormMerc225", "TimeOut", 300);
    auto made = electricity::MakeMerc225Window(nullptr, "", kElectricityGuardMerc225Com);
    FormMerc225 = dynamic_cast<TFormMerc225*>(made.get());
    form.reset(static_cast<TFormMerc225*>(made.release()));
    form->Timer1->stop();
  }
  ~ElectricityGuardMerc225() override {
    if (form) form->close();
  }
  template <typename F>
  auto Plc(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(meter_);
  }
  // (b): the concentrator read, then its configuration changed behind the
  // window's back (the zero threshold on, the network size 64); (a) and
  // (b): it falls silent.
  void Prepare(Case c) {
    if (c != Case::kNeverAnswered) {
      // The read that must succeed waits as long as a loaded machine takes;
      // the silent exchanges after it keep the short time-out.
      form->session().TimeOut = sim::kLoadedMachineAnswerMs;
      form->Timer1Timer();
      form->session().TimeOut = 300;
      EXPECT_EQ(form->NetworkSize, 18);
    }
    if (c == Case::kChangedThenSilent) {
      Plc([](sim::Merc225Plc& p) {
        p.config = static_cast<uint8_t>(p.config | 0x02);
        p.network_size = 64;
        return 0;
      });
    }
    if (c != Case::kTwoInARow) {
      Plc([](sim::Merc225Plc& p) {
        p.fault = sim::Merc225Plc::Fault::kSilent;
        p.fault_count = -1;
        return 0;
      });
    }
    Plc([](sim::Merc225Plc& p) {
      p.requests.clear();
      return 0;
    });
  }
  std::vector<ElectricityGuardBytes> Heard(uint8_t code) {
    return Plc([code](sim::Merc225Plc& p) {
      std::vector<ElectricityGuardBytes> out;
      for (const auto& r : p.requests)
        if (!r.empty() && r[0] == code) out.push_back(r);
      return out;
    });
  }

  std::unique_ptr<TFormMerc225> form;
};

// "Установить время": 0x01 with the computer's clock, nothing else.
void ElectricityGuardMerc225Clock(Case c) {
  ElectricityGuardBoxes boxes;
  ElectricityGuardMerc225 rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  rig.form->mSetTimeClick();
  for (const auto& r : rig.Heard(0x01)) EXPECT_EQ(r.size(), 8u);
  EXPECT_EQ(rig.Heard(0x00).size(), 0u);
}

// "Установить сетевой адрес": 0x06 with the typed address.
void ElectricityGuardMerc225Address(Case c) {
  ElectricityGuardBoxes boxes;
  ElectricityGuardMerc225 rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  boxes.typed.push_back("2ABC");
  rig.form->mSetAdrClick();
  for (const auto& r : rig.Heard(0x06)) EXPECT_EQ(r, (ElectricityGuardBytes{0x06, 0xBC, 0x2A}));
  if (c == Case::kNeverAnswered) EXPECT_TRUE(rig.Heard(0x06).empty()) << "refused before a read";
}

// "Скорость UART": 0x08 with the chosen code.
void ElectricityGuardMerc225Speed(Case c) {
  ElectricityGuardBoxes boxes;
  ElectricityGuardMerc225 rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  rig.form->mSet38400Click(1);
  for (const auto& r : rig.Heard(0x08)) EXPECT_EQ(r, (ElectricityGuardBytes{0x08, 1}));
}

// "Установить расчётный день": 0x09 with the typed day.
void ElectricityGuardMerc225Day(Case c) {
  ElectricityGuardBoxes boxes;
  ElectricityGuardMerc225 rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  boxes.typed.push_back("4");
  rig.form->mSetDayClick();
  for (const auto& r : rig.Heard(0x09)) EXPECT_EQ(r, (ElectricityGuardBytes{0x09, 4}));
}

// The configuration writes (0x00: network size, configuration byte): what
// the operator changed over the concentrator's present size and byte.
// `act` runs one action; `size` and `mask`/`bits` what it changes.
struct ElectricityGuardMerc225Config {
  const char* typed;  // the network size typed, or nullptr
  void (*act)(TFormMerc225&);
  int size;       // the size the action writes (0: the present one)
  uint8_t mask;   // the bits the action sets or clears
  uint8_t bits;   // their new values
};

void ElectricityGuardMerc225ConfigRow(Case c, const ElectricityGuardMerc225Config& action) {
  ElectricityGuardBoxes boxes;
  ElectricityGuardMerc225 rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  if (action.typed) boxes.typed.push_back(action.typed);
  const auto present = rig.Plc([](sim::Merc225Plc& p) { return std::pair{p.config, p.network_size}; });
  action.act(*rig.form);
  if (c == Case::kTwoInARow) {
    // A second configuration action right after (the zero threshold on):
    // the first one's change stays.
    rig.form->mZeroPorogOnClick(true);
    const auto after = rig.Plc([](sim::Merc225Plc& p) { return std::pair{p.config, p.network_size}; });
    EXPECT_EQ(after.first & action.mask, action.bits) << "the second action undid the first";
    EXPECT_EQ(after.first & 0x02, 0x02);
    EXPECT_EQ(after.second, action.size ? action.size : present.second) << "the second action undid the first";
    return;
  }
  for (const auto& r : rig.Heard(0x00)) {
    ASSERT_EQ(r.size(), 4u);
    EXPECT_NE(c, Case::kNeverAnswered) << "the configuration was never read";
    EXPECT_EQ(r[1] | r[2] << 8, action.size ? action.size : present.second) << "the network size held";
    EXPECT_EQ(r[3] & action.mask, action.bits);
    EXPECT_EQ(r[3] & ~action.mask, present.first & ~action.mask) << "the other bits as the concentrator holds them";
  }
}

// ---- CE6827M1 (window) ----

class ElectricityGuardCe6827Base : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(pty_.ok());
    pty_.MapAsCom(kElectricityGuardCe6827Com);
    auto pending = std::make_shared<std::string>();
    pty_.StartResponder([this, pending](const std::vector<uint8_t>& chunk) {
      std::lock_guard<std::mutex> lock(mutex_);
      pending->append(chunk.begin(), chunk.end());
      return meter_.Take(*pending);
    });
    saved_connection_ = CurrentConnection;
    CurrentConnection = &connection_;
    form_ = std::make_unique<TFormCe6827>(nullptr, kElectricityGuardCe6827Com, 1, 0);
    FormCe6827 = form_.get();
    form_->StartTimer->stop();
    form_->meter().AnswerDelay = 0;
    form_->meter().RetryPause = 0;
    form_->meter().Retries = 1;
    form_->link().TimeOut = 200;
  }
  void TearDown() override {
    form_.reset();
    CurrentConnection = saved_connection_;
    pty_.StopPeer();
  }

  testsupport::PtyPair pty_;
  std::mutex mutex_;
  sim::Ce6827UspdMeter meter_;
  TRawRS232Connection connection_;
  TZVDConnection* saved_connection_ = nullptr;
  std::unique_ptr<TFormCe6827> form_;
};

class ElectricityGuardCe6827 : public writeguard::Rig<ElectricityGuardCe6827Base> {
 public:
  TFormCe6827& form() { return *form_; }
  template <typename F>
  auto Meter(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(meter_);
  }
  template <class T>
  T* Child(const char* name) {
    T* child = form_->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  void Silence() {
    Meter([](sim::Ce6827UspdMeter& m) {
      m.fault = sim::Ce6827UspdMeter::Fault::kSilent;
      m.fault_count = -1;
      m.heard.clear();
      return 0;
    });
  }
  // (b): the pages read, then the meter's configuration byte changed (the
  // resolution and the half-hour values); (a) and (b): the meter falls
  // silent.
  void Prepare(Case c) {
    if (c == Case::kChangedThenSilent) {
      form_->ReadInfo();
      Meter([](sim::Ce6827UspdMeter& m) { return m.ram[11] = static_cast<uint8_t>(m.ram[11] ^ 0x0E); });
    }
    Silence();
  }
  // The writes heard (operations 1 and 3): memory, address and data.
  struct Write {
    bool eprom;
    int address;
    ElectricityGuardBytes data;
  };
  std::vector<Write> Writes() {
    std::vector<Write> out;
    for (const auto& h : Meter([](sim::Ce6827UspdMeter& m) { return m.heard; })) {
      if (h.payload.size() < 3) continue;
      const int op = (h.payload[0] >> 5) & 3;
      if (op != 1 && op != 3) continue;
      out.push_back({op == 3, (h.payload[0] & 0x1F) << 8 | h.payload[1],
                     ElectricityGuardBytes(h.payload.begin() + 3, h.payload.end())});
    }
    return out;
  }
};

// "Установить" (the typed date and time) and "С ПК": RAM 35..37 and 32..34.
void ElectricityGuardCe6827Clock(Case c, bool typed) {
  ElectricityGuardCe6827 rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  if (typed) {
    rig.Child<QDateEdit>("DateBox")->setDate(QDate(2024, 3, 15));
    rig.Child<QTimeEdit>("TimeBox")->setTime(QTime(13, 45, 7));
    rig.Child<QPushButton>("SpeedButton6")->click();
  } else {
    rig.Child<QPushButton>("SpeedButton7")->click();
  }
  for (const auto& w : rig.Writes()) {
    EXPECT_FALSE(w.eprom);
    EXPECT_TRUE(w.address == 35 || w.address == 32) << w.address;
    if (typed && w.address == 35) EXPECT_EQ(w.data, (ElectricityGuardBytes{15, 163, 24}));
    if (typed && w.address == 32) EXPECT_EQ(w.data, (ElectricityGuardBytes{7, 15, 27}));
  }
}

// "Записать" of the serial and subscriber numbers: EPROM 44 or 92 with the
// typed digits.
void ElectricityGuardCe6827Number(Case c, bool serial) {
  ElectricityGuardCe6827 rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  rig.Child<QLineEdit>(serial ? "SerialBox" : "AbonentBox")->setText("87654321");
  rig.Child<QPushButton>(serial ? "SpeedButton1" : "SpeedButton8")->click();
  for (const auto& w : rig.Writes()) {
    EXPECT_TRUE(w.eprom);
    EXPECT_EQ(w.address, serial ? 44 : 92);
    EXPECT_EQ(w.data, (ElectricityGuardBytes{0x21, 0x43, 0x65, 0x87}));
  }
}

// "Записать" of the address and of the password: EPROM 605 / 606 and RAM
// 40 / 41 with the typed byte.
void ElectricityGuardCe6827Access(Case c, bool address) {
  ElectricityGuardCe6827 rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  rig.Child<QLineEdit>(address ? "AddressBox" : "PasswordBox")->setText("7");
  rig.Child<QPushButton>(address ? "SpeedButton9" : "SpeedButton12")->click();
  for (const auto& w : rig.Writes()) {
    EXPECT_EQ(w.address, w.eprom ? (address ? 605 : 606) : (address ? 40 : 41));
    EXPECT_EQ(w.data, ElectricityGuardBytes{7});
  }
}

// "Записать" of the configuration: RAM 11 and EPROM 604 with the choices
// the operator changed over the configuration the meter holds when it is
// written (the other choices, the resolution and the half-hour values as
// the meter holds them); nothing, and a box, when the meter does not give
// its configuration just before.
void ElectricityGuardCe6827Config(Case c) {
  ElectricityGuardBoxes boxes;
  ElectricityGuardCe6827 rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const auto held = [&rig] {
    return rig.Meter([](sim::Ce6827UspdMeter& m) { return std::pair{m.ram[11], m.eprom[604]}; });
  };
  if (c == Case::kTwoInARow) {
    rig.form().ReadInfo();
    rig.Child<QComboBox>("ConfCombo1")->setCurrentIndex(2);
    rig.Child<QPushButton>("SpeedButton11")->click();
    rig.Child<QCheckBox>("DaylightCheck")->setChecked(false);
    rig.Child<QPushButton>("SpeedButton11")->click();
    EXPECT_EQ(rig.Meter([](sim::Ce6827UspdMeter& m) { return m.ram[11] >> 6; }), 2)
        << "the second write undid the first";
    EXPECT_EQ(held().first & 0x20, 0x20) << "the second change went out";
    EXPECT_TRUE(boxes.texts.empty());
    return;
  }
  if (c == Case::kChangedThenSilent) {
    // The page read; then another tool changes every other choice, the
    // resolution and the half-hour values while the meter still answers.
    // The operator changes the tariffs only: the rest goes back as the
    // meter holds it now, not as the page showed it.
    rig.form().ReadInfo();
    const uint8_t changed =
        rig.Meter([](sim::Ce6827UspdMeter& m) { return m.ram[11] = static_cast<uint8_t>(m.ram[11] ^ 0x3F); });
    rig.Child<QComboBox>("ConfCombo1")->setCurrentIndex(2);
    rig.Child<QPushButton>("SpeedButton11")->click();
    const auto expected = static_cast<uint8_t>((changed & 0x3F) | 2 << 6);
    EXPECT_EQ(held(), (std::pair<uint8_t, uint8_t>{expected, expected}))
        << "the choices the operator left alone as the meter holds them";
    EXPECT_TRUE(boxes.texts.empty());
  }
  rig.Prepare(c);
  const uint8_t present = rig.Meter([](sim::Ce6827UspdMeter& m) { return m.ram[11]; });
  rig.Child<QComboBox>("ConfCombo1")->setCurrentIndex(1);
  rig.Child<QPushButton>("SpeedButton11")->click();
  for (const auto& w : rig.Writes()) {
    ASSERT_EQ(w.data.size(), 1u);
    EXPECT_EQ(w.data[0] & 0x0E, present & 0x0E) << "resolution and half-hour values as the meter holds them";
  }
  EXPECT_TRUE(rig.Writes().empty()) << "written without the configuration read just before";
  EXPECT_EQ(boxes.texts.size(), 1u) << "the refusal is shown";
}

// "Записать" of the tariff programs: EPROM 48 (m - 1) .. + 44 of each month;
// a month goes out with the operator's edits over the program the meter
// holds, or not at all.
void ElectricityGuardCe6827Programs(Case c) {
  ElectricityGuardBoxes boxes;
  ElectricityGuardCe6827 rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  namespace rp = electricity::RateProgramCe6827;
  if (c == Case::kNeverAnswered) {
    rig.Silence();
    rig.form().ReadPrograms();
    for (int m = 0; m < 12; ++m) EXPECT_FALSE(rig.form().MonthRead(m));
    rig.form().WritePrograms();
    EXPECT_TRUE(rig.Writes().empty());
    return;
  }
  rig.form().ReadPrograms();
  for (int m = 0; m < 12; ++m) ASSERT_TRUE(rig.form().MonthRead(m)) << m;
  // Another operator puts 08:00 T2 into January's Sunday and March's
  // workday.
  rig.Meter([](sim::Ce6827UspdMeter& m) {
    m.eprom[32 + 1] = 64 + 16;
    m.eprom[96 + 1] = 64 + 16;
    return 0;
  });
  // The operator adds 07:00 T3 to January's Saturday.
  ASSERT_NE(rig.form().Program(0)->Saturday.Add(rp::RatePoint(14, 2)), nullptr);
  uint8_t saturday[12];
  rig.form().Program(0)->Saturday.Encode(saturday);
  if (c == Case::kChangedThenSilent) rig.Silence();
  rig.Meter([](sim::Ce6827UspdMeter& m) {
    m.heard.clear();
    return 0;
  });
  const auto eprom = rig.Meter([](sim::Ce6827UspdMeter& m) { return m.eprom; });
  rig.form().WritePrograms();
  if (c == Case::kChangedThenSilent) {
    EXPECT_TRUE(rig.Writes().empty()) << "January is not read again: its change is not written";
    ASSERT_EQ(boxes.texts.size(), 1u) << "the refusal is shown";
  }
  for (const auto& w : rig.Writes()) {
    ASSERT_TRUE(w.eprom);
    for (size_t i = 0; i < w.data.size(); ++i) {
      const int at = w.address + static_cast<int>(i);
      if (at >= 16 && at < 28)
        EXPECT_EQ(w.data[i], saturday[at - 16]) << "the operator's Saturday, byte " << at;
      else
        EXPECT_EQ(w.data[i], eprom[static_cast<size_t>(at)]) << "the meter's program, byte " << at;
    }
  }
  if (c == Case::kTwoInARow) {
    // Nothing silent: the edit went out and the other's change stayed; a
    // second edit (Sunday 20:00 T3) written right after keeps the first.
    rig.Meter([&](sim::Ce6827UspdMeter& m) {
      EXPECT_EQ(m.eprom[16 + 1], saturday[1]);
      EXPECT_EQ(m.eprom[32 + 1], 64 + 16);
      EXPECT_EQ(m.eprom[96 + 1], 64 + 16);
      return 0;
    });
    ASSERT_NE(rig.form().Program(0)->Sunday.Add(rp::RatePoint(40, 2)), nullptr);
    rig.form().WritePrograms();
    rig.Meter([&](sim::Ce6827UspdMeter& m) {
      EXPECT_EQ(m.eprom[16 + 1], saturday[1]) << "the second write undid the first";
      EXPECT_EQ(m.eprom[32 + 1], 64 + 16);
      EXPECT_EQ(m.eprom[32 + 2], 128 + 40);
      return 0;
    });
  }
}

void ElectricityGuardMerc225Transparent(TFormMerc225& f) { f.mTranspOnClick(true); }
void ElectricityGuardMerc225Opaque(TFormMerc225& f) { f.mTranspOnClick(false); }
void ElectricityGuardMerc225Plc(TFormMerc225& f) { f.mPLCOnClick(); }
void ElectricityGuardMerc225ZeroOn(TFormMerc225& f) { f.mZeroPorogOnClick(true); }
void ElectricityGuardMerc225ZeroOff(TFormMerc225& f) { f.mZeroPorogOnClick(false); }
void ElectricityGuardMerc225Size(TFormMerc225& f) { f.mSetNetSizeClick(); }

}  // namespace

WRITE_GUARD_FAMILY(electricity) {
  using writeguard::kAllCases;
  using writeguard::kBothCases;
  using writeguard::Row;
  using Config = ElectricityGuardMerc225Config;
  const auto merc225 = [](Config action) { return [action](Case c) { ElectricityGuardMerc225ConfigRow(c, action); }; };
  return {
      Row{"merc203_relay_on", "Меркурий-203", "Включить реле", "0x71, 0x00", kBothCases,
          [](Case c) { ElectricityGuardMerc203Relay(c, true); }},
      Row{"merc203_relay_off", "Меркурий-203", "Выключить реле", "0x71, 0xAA", kBothCases,
          [](Case c) { ElectricityGuardMerc203Relay(c, false); }},
      Row{"merc203_address", "Меркурий-203", "Сетевой адрес", "0x00, address (4 bytes)", kBothCases,
          [](Case c) { ElectricityGuardMerc203Address(c, false); }},
      Row{"merc203_group", "Меркурий-203", "Групповой адрес", "0x01, address (4 bytes)", kBothCases,
          [](Case c) { ElectricityGuardMerc203Address(c, true); }},
      Row{"merc200_load_control", "Меркурий-200", "Управление нагрузкой", "0x71, load-control code", kAllCases,
          &ElectricityGuardMerc200LoadControl},
      Row{"merc230_clock", "Меркурий-230", "Установить время", "03 0C, clock", kBothCases,
          &ElectricityGuardMerc230Clock},
      Row{"merc230_address", "Меркурий-230", "Смена адреса", "03 05, address", kBothCases,
          &ElectricityGuardMerc230Address},
      Row{"merc230_ratios", "Меркурий-230", "Коэффициенты трансформации", "03 1B, Kn, Kt", kBothCases,
          &ElectricityGuardMerc230Ratios},
      Row{"merc230_display", "Меркурий-230", "Параметры индикации", "03 01 masks, 03 02 times", kAllCases,
          &ElectricityGuardMerc230Display},
      Row{"merc230_restart", "Меркурий-230", "Перезапустить счетчик", "03 16", kBothCases,
          &ElectricityGuardMerc230Restart},
      Row{"set4_clock", "СЭТ-4ТМ", "Установить время", "03 0C, clock", kBothCases, &ElectricityGuardSet4Clock},
      Row{"set4_address", "СЭТ-4ТМ", "Смена адреса", "03 05, address", kBothCases, &ElectricityGuardSet4Address},
      Row{"set4_interface", "СЭТ-4ТМ", "Настройка интерфейса", "03 15, interface byte", kBothCases,
          &ElectricityGuardSet4Interface},
      Row{"set4_ratio_u", "СЭТ-4ТМ", "Коэффициент напряжения", "03 1B, Kn", kBothCases,
          [](Case c) { ElectricityGuardSet4Ratio(c, 0x1B); }},
      Row{"set4_ratio_i", "СЭТ-4ТМ", "Коэффициент тока", "03 1C, Ki", kBothCases,
          [](Case c) { ElectricityGuardSet4Ratio(c, 0x1C); }},
      Row{"ce303_address", "Электросчетчик CE303", "Записать адрес", "W1 IDPAS(address)", kBothCases,
          &ElectricityGuardCe303Address},
      Row{"psch_address", "Электросчетчик ПСЧ-3ТА", "Смена адреса", "A address", kBothCases,
          &ElectricityGuardPschAddress},
      Row{"psch_password", "Электросчетчик ПСЧ-3ТА", "Смена пароля", "P password", kBothCases,
          &ElectricityGuardPschPassword},
      Row{"psch_clock", "Электросчетчик ПСЧ-3ТА", "Установить время", "group C time, D date", kBothCases,
          &ElectricityGuardPschClock},
      Row{"psch_baud", "Электросчетчик ПСЧ-3ТА", "Скорость счетчика", "group S speed", kBothCases,
          &ElectricityGuardPschBaud},
      Row{"psch_settings", "Электросчетчик ПСЧ-3ТА", "Параметры",
          "K, J, ^W, ^T, G, _, <; group L, Z", kBothCases, &ElectricityGuardPschSettings},
      Row{"psch_holiday", "Параметры ПСЧ-3ТА", "Записать праздничный день", "]W number, day, month", kBothCases,
          &ElectricityGuardPschHoliday},
      Row{"psch_tariff_start", "Параметры ПСЧ-3ТА", "Записать начало тарифа", "group B/F category, start",
          kBothCases, [](Case c) { ElectricityGuardPschSchedule(c, false); }},
      Row{"psch_peak_zone", "Параметры ПСЧ-3ТА", "Записать пиковую зону", "group A category, zone", kBothCases,
          [](Case c) { ElectricityGuardPschSchedule(c, true); }},
      Row{"merc225_clock", "Концентратор PLC-1  Меркурий 225.11", "Установить время", "0x01, clock", kBothCases,
          &ElectricityGuardMerc225Clock},
      Row{"merc225_address", "Концентратор PLC-1  Меркурий 225.11", "Установить сетевой адрес", "0x06, address",
          kBothCases, &ElectricityGuardMerc225Address},
      Row{"merc225_speed", "Концентратор PLC-1  Меркурий 225.11", "Скорость UART 19200", "0x08, speed code",
          kBothCases, &ElectricityGuardMerc225Speed},
      Row{"merc225_billing_day", "Концентратор PLC-1  Меркурий 225.11", "Установить расчётный день", "0x09, day",
          kBothCases, &ElectricityGuardMerc225Day},
      Row{"merc225_network_size", "Концентратор PLC-1  Меркурий 225.11", "Установить размер сети",
          "0x00, size, configuration", kAllCases, merc225({"96", &ElectricityGuardMerc225Size, 96, 0, 0})},
      Row{"merc225_transparent_on", "Концентратор PLC-1  Меркурий 225.11", "Прозрачный режим Вкл",
          "0x00, size, configuration", kAllCases,
          merc225({nullptr, &ElectricityGuardMerc225Transparent, 0, 0x01, 0x01})},
      Row{"merc225_transparent_off", "Концентратор PLC-1  Меркурий 225.11", "Прозрачный режим Выкл",
          "0x00, size, configuration", kAllCases, merc225({nullptr, &ElectricityGuardMerc225Opaque, 0, 0x01, 0x00})},
      Row{"merc225_plc_on", "Концентратор PLC-1  Меркурий 225.11", "PLC интерфейс Вкл", "0x00, size, configuration",
          kAllCases, merc225({nullptr, &ElectricityGuardMerc225Plc, 0, 0x20, 0x00})},
      Row{"merc225_zero_on", "Концентратор PLC-1  Меркурий 225.11", "Нулевой порог Вкл", "0x00, size, configuration",
          kBothCases, merc225({nullptr, &ElectricityGuardMerc225ZeroOn, 0, 0x02, 0x02})},
      Row{"merc225_zero_off", "Концентратор PLC-1  Меркурий 225.11", "Нулевой порог Выкл",
          "0x00, size, configuration", kBothCases, merc225({nullptr, &ElectricityGuardMerc225ZeroOff, 0, 0x02, 0x00})},
      Row{"ce6827_clock", "Электросчетчик ЦЭ6827М1", "Установить", "RAM 35 date, RAM 32 time", kBothCases,
          [](Case c) { ElectricityGuardCe6827Clock(c, true); }},
      Row{"ce6827_clock_pc", "Электросчетчик ЦЭ6827М1", "С ПК", "RAM 35 date, RAM 32 time", kBothCases,
          [](Case c) { ElectricityGuardCe6827Clock(c, false); }},
      Row{"ce6827_serial", "Электросчетчик ЦЭ6827М1", "Заводской номер", "EPROM 44, 4 bytes", kBothCases,
          [](Case c) { ElectricityGuardCe6827Number(c, true); }},
      Row{"ce6827_subscriber", "Электросчетчик ЦЭ6827М1", "Абонентский номер", "EPROM 92, 4 bytes", kBothCases,
          [](Case c) { ElectricityGuardCe6827Number(c, false); }},
      Row{"ce6827_address", "Электросчетчик ЦЭ6827М1", "Адрес", "EPROM 605, RAM 40", kBothCases,
          [](Case c) { ElectricityGuardCe6827Access(c, true); }},
      Row{"ce6827_password", "Электросчетчик ЦЭ6827М1", "Пароль", "EPROM 606, RAM 41", kBothCases,
          [](Case c) { ElectricityGuardCe6827Access(c, false); }},
      Row{"ce6827_config", "Электросчетчик ЦЭ6827М1", "Конфигурация", "RAM 11, EPROM 604", kAllCases,
          &ElectricityGuardCe6827Config},
      Row{"ce6827_programs", "Электросчетчик ЦЭ6827М1", "Записать тарифную программу", "EPROM 48 (m - 1) .. + 44",
          kAllCases, &ElectricityGuardCe6827Programs},
  };
}

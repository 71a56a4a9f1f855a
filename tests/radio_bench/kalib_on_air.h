#pragma once
// The verification window ("Поверка счетчиков") on the radio block
// workbench whose simulated TDV-E has the battery gas meter 10-00001 in its
// air: the window's writes into the meter go through the workbench's task
// queue (the program's own WorkbenchMeterRadio), and the meter listens only
// after its own packets. The meter holds the corrections Qmin 2, 0.2 Qmax
// -3, Qmax 2 and the window is shown a packet that says so; Place puts it
// on the bench in row 1.

#include <QLabel>
#include <QTableWidget>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "gasverify/meter_commands.h"
#include "gasverify/place_file.h"
#include "gasverify/ui/kalib_form.h"
#include "link/link_settings.h"
#include "radio/packet_format.h"
#include "radio_bench/battery_meter_on_line.h"
#include "radiobench/ui/gpne_form.h"
#include "support/ask_flag.h"
#include "support/event_pump.h"
#include "support/temp_dir.h"

namespace testsupport {

inline constexpr uint16_t kKalibAirNumber = 1;
inline constexpr uint8_t kKalibAirYear = 10;
inline constexpr uint32_t kKalibAirMeter = 0xA0001;

// The meter's correction record: each code (Qmin, 0.2 Qmax, Qmax) and its
// complement, as EPROM 20..25 holds them.
inline std::array<uint8_t, 6> KalibAirRecord(int8_t qmin, int8_t mid, int8_t qmax) {
  const auto b = [](int8_t c) { return static_cast<uint8_t>(c); };
  return {b(qmin), static_cast<uint8_t>(~b(qmin)), b(mid), static_cast<uint8_t>(~b(mid)),
          b(qmax), static_cast<uint8_t>(~b(qmax))};
}

class KalibOnAir {
 public:
  explicit KalibOnAir(uint8_t tdve) : air_(tdve, kKalibAirNumber, kKalibAirYear, 4) {
    if (!air_.ready) return;
    air_.meter->SetEprom(20, KalibAirRecord(2, -3, 2));
    saved_ini_ = ParamsIni;
    saved_data_ = DataFolder;
    saved_program_ = ProgramFolder;
    ParamsIni = air_.ini.get();
    DataFolder = dir_.File("data/");
    ProgramFolder = dir_.File("bin/");
    std::filesystem::create_directories(DataFolder);
    std::filesystem::create_directories(ProgramFolder);
    form = air_.Open();
    ready = form->HasReceivers() && form->send_path().busy_countdown == 0;
    window = gasverify_ui::OpenKalib(nullptr, false, &radio_);
  }
  ~KalibOnAir() {
    delete gasverify_ui::Kalib;
    form.reset();
    if (!air_.ready) return;
    gasverify::ProgramPlaceErrors() = gasverify::DefaultPlaceErrors();
    ParamsIni = saved_ini_;
    DataFolder = saved_data_;
    ProgramFolder = saved_program_;
  }
  KalibOnAir(const KalibOnAir&) = delete;
  KalibOnAir& operator=(const KalibOnAir&) = delete;

  // The meter's packet as another receiver heard it: its reading and
  // corrections, the valve open.
  void Hear(int8_t qmin, int8_t mid, int8_t qmax) {
    std::vector<uint8_t> p(27, 0);
    p[0] = 27;
    p[1] = 'g';
    p[2] = kKalibAirNumber & 0xFF;
    p[3] = kKalibAirNumber >> 8;
    p[4] = kKalibAirYear;
    p[5] = 30;
    p[10] = 100;
    p[21] = static_cast<uint8_t>(qmin);
    p[22] = static_cast<uint8_t>(mid);
    p[23] = static_cast<uint8_t>(qmax);
    p[24] = 0x20;
    radio::SetPacketCrc(p);
    air_.model_state->Hear(p, 100);
  }
  // Heard as it holds its corrections and put on the bench in row 1, the
  // row chosen in the corrections table.
  bool Place() {
    Hear(2, -3, 2);
    if (!PumpEventsUntil([&] { return window->LabelQCnt->text() == "1"; })) return false;
    window->SpeedButtonUpClick();
    window->StringGridCorr->setCurrentCell(1, 0);
    return window->Bench().HoldsMeter(1);
  }
  // EPROM 20..25 of the meter now.
  std::array<uint8_t, 6> Held() {
    const auto e = air_.Eprom();
    std::array<uint8_t, 6> record{};
    std::copy_n(e.begin() + 20, 6, record.begin());
    return record;
  }
  radio::RF_TASK* PendingRead() { return PendingEpromTask(*form, 'e', 20); }

  bool ready = false;
  std::unique_ptr<TGpnE> form;
  gasverify_ui::TKalib* window = nullptr;
  BatteryMeterOnLine& Air() { return air_; }

 private:
  // One try a task: a read that gets no answer fails at the first report.
  Setting<int32_t> tries_{TestOpros, 1};
  BatteryMeterOnLine air_;
  gasverify::WorkbenchMeterRadio radio_{[this]() -> radio::RadioTaskQueue* { return form ? &form->tasks() : nullptr; }};
  TempDir dir_;
  TFastIniFile* saved_ini_ = nullptr;
  std::string saved_data_, saved_program_;
};

}  // namespace testsupport

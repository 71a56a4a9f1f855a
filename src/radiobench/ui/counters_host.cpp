// The workbench's side of the radio counters window: its menu item, the
// meter packets it hands over, the tasks the tiles queue, the packet store
// and the password, and what it does when the window closes.

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <span>
#include <vector>

#include "foundation/input_dialogs.h"
#include "foundation/ui/qt_text.h"
#include "foundation/window_message.h"
#include "foundation/ui/modal_runner.h"
#include "radio/bench/retrans_radio.h"
#include "radio/bench/retrans_setup_merge.h"
#include "radiobench/ui/gpne_form.h"
#include "foundation/fast_ini_file.h"
#include "gasverify/archive_view.h"
#include "gasverify/ui/archive_view_form.h"
#include "gasverify/ui/flow_measure_form.h"
#include "gasverify/ui/lobus_archive_form.h"
#include "radiobench/ui/block_dialogs.h"
#include "radiobench/ui/retrans_radio_form.h"
#include "radiobench/ui/tdvk_counter_write.h"
#include "radio/counters/counter_workbench.h"
#include "radio/counters/meter_tile.h"
#include "radio/counters/tile_block_write.h"
#include "radio/block_id.h"
#include "radio/radio_requests.h"
#include "radiocounters/ui/cnts_form.h"
#include "radiocounters/ui/par_graphs.h"
#include "radio/receive_path.h"
#include "radio/send_path.h"
#include "radio/frames/ui/frame_retrans.h"
#include "ui_tdvk_par.h"

class TGpnECountersHost final : public radio_counters::CounterWorkbench {
 public:
  explicit TGpnECountersHost(TGpnE& form) : form_(form) {}

  bool QueueRamRead(const TTDVE& info, uint32_t id, uint16_t address, uint8_t count,
                    const radio::RETRANS_ADDR& route) override {
    radio::RF_TASK* task = form_.tasks().QueueRamRead(info, id, address, count, route);
    if (task) task->retryOnTimeout = true;
    return task != nullptr;
  }
  bool QueueFlashRead(const TTDVE& info, uint32_t id, uint16_t address, uint8_t count,
                      const radio::RETRANS_ADDR& route) override {
    radio::RF_TASK* task = form_.tasks().QueueFlashRead(info, id, address, count, route);
    if (task) task->retryOnTimeout = true;
    return task != nullptr;
  }
  void SendNextRamRead(uint32_t id) override { form_.tasks().SendNextRamRead(id); }
  void SendNextFlashRead(uint32_t id) override { form_.tasks().SendNextFlashRead(id); }
  void DeleteFlashReadTasks(uint32_t id) override { form_.tasks().DeleteFlashReadTasks(id); }
  std::optional<radio::RETRANS_ADDR> AskRoute(uint32_t) override { return form_.CountersRoute(); }
  // The archive windows belong to the program's main window, so they stay
  // when the workbench closes; each frees itself when closed.
  QWidget* ArchiveOwner() const {
    QWidget* main = form_.parentWidget() ? form_.parentWidget()->window() : nullptr;
    return main ? main : &form_;
  }
  // Each completed read opens a new archive window.
  void ShowHourlyArchive(const radio_counters::MeterTile& tile) override {
    gasverify_ui::ShowArchiveWindow(ArchiveOwner(), gasverify::ArchiveSourceOf(tile), false);
  }
  void ShowDailySelection(const radio_counters::MeterTile& tile) override {
    gasverify_ui::ShowArchiveWindow(ArchiveOwner(), gasverify::ArchiveSourceOf(tile), true);
  }
  std::string PacketStorePath() const override { return form_.PacketStorePath(); }
  std::string RadioPassword() const override { return form_.settings().password; }
  std::vector<std::string> SiteNames() const override { return form_.receive_path().site_names; }
  bool HasRadioClient(const std::string& name) override {
    return form_.send_path().FindClient && form_.send_path().FindClient(name) != nullptr;
  }
  void CountersClosed() override {
    form_.counters_closed_once = true;
    // Started for the counters alone ("-cnts"): the program ends with them.
    for (size_t i = 1; i < form_.start_arguments.size(); ++i) {
      if (QString::fromStdString(form_.start_arguments[i]).startsWith("-cnts", Qt::CaseInsensitive)) {
        QMetaObject::invokeMethod(&form_, [form = &form_] { form->close(); }, Qt::QueuedConnection);
        break;
      }
    }
  }
  bool CreateObjectShortcut(const std::string& name, const std::string& extra) override {
    return form_.CreateObjectShortcut(name, extra);
  }
  radio::RadioTaskQueue* Tasks() override { return &form_.tasks(); }
  bool CheckAccess() override { return form_.CheckAccess(); }
  // The transceiver dialog on a meter's radio interface: the pairs the
  // meter sent show as stored, the others as their defaults.
  std::optional<radio_counters::RadioSetupValues> EditRadioSetup(
      const radio_counters::RadioSetupValues& preset) override {
    const uint8_t lo = static_cast<uint8_t>(preset.FrequencyDivider & 0xFF);
    const uint8_t hi = static_cast<uint8_t>(preset.FrequencyDivider >> 8);
    const uint8_t bytes[10] = {preset.PowerDeviation, static_cast<uint8_t>(~preset.PowerDeviation), lo,
                               static_cast<uint8_t>(~lo), hi, static_cast<uint8_t>(~hi), preset.BandwidthLna,
                               static_cast<uint8_t>(~preset.BandwidthLna), 0xFF, 0xFF};
    radio::RetransRadioSettings settings = radio::DecodeRetransRadio(bytes);
    settings.power_stored = preset.PowerFromMeter;
    settings.divider_stored = preset.FrequencyFromMeter;
    settings.receiver_stored = preset.BandwidthFromMeter;
    TRadioSetup dialog(&form_);
    dialog.SetSettings(settings);
    // The dialog gives some values back other than it was given (a
    // bandwidth code it does not know, a divider beyond its range): a field
    // the operator left alone keeps the meter's value.
    const auto untouched = radio::EncodeRetransRadio(dialog.GetSettings());
    if (foundation::ExecModal(dialog) != QDialog::Accepted) return std::nullopt;
    const auto encoded = radio::EncodeRetransRadio(dialog.GetSettings());
    const std::vector<uint8_t> merged =
        radio::MergeEditedFields(std::span<const uint8_t>(bytes, 8), std::span<const uint8_t>(untouched.data(), 8),
                                 std::span<const uint8_t>(encoded.data(), 8), radio::kRetransRadioFields);
    radio_counters::RadioSetupValues out = preset;
    out.PowerDeviation = merged[0];
    out.FrequencyDivider = static_cast<uint16_t>(merged[2] | merged[4] << 8);
    out.BandwidthLna = merged[6];
    return out;
  }
  // The parameter dialog of a meter tile; its number lime while the meter
  // reported its settings, red otherwise.
  std::optional<radio_counters::TdvkParamsEdit> EditTdvkParams(const radio_counters::TdvkParamsEdit& record,
                                                               bool known) override {
    TTdvkPar dialog(&form_);
    dialog.SetParams(record.record, record.password);
    dialog.ui().LabelNumber->setStyleSheet(known ? "color: lime" : "color: red");
    // The dialog's boxes have their own limits (attempts and time-out
    // 1..20, service period 0..24): a value the operator left alone keeps
    // the record's, whatever the dialog made of it.
    radio_counters::TdvkParamsEdit untouched = record;
    dialog.GetParams(untouched.record, untouched.password);
    if (foundation::ExecModal(dialog) != QDialog::Accepted) return std::nullopt;
    radio_counters::TdvkParamsEdit edited = record;
    dialog.GetParams(edited.record, edited.password);
    // Time-out, attempts, the period (two bytes, one value), each settings
    // bit, the service period.
    static constexpr radio::WrittenField kRecordFields[] = {
        {10, 10, 0xFF}, {11, 11, 0xFF}, {12, 13, 0xFF}, {14, 14, 0x01}, {14, 14, 0x02}, {14, 14, 0x04},
        {14, 14, 0x08}, {14, 14, 0x10}, {14, 14, 0x20}, {14, 14, 0x40}, {14, 14, 0x80}, {15, 15, 0xFF}};
    const std::vector<uint8_t> merged =
        radio::MergeEditedFields(record.record, untouched.record, edited.record, kRecordFields);
    radio_counters::TdvkParamsEdit out = record;
    std::copy(merged.begin(), merged.end(), out.record.begin());
    if (edited.password != untouched.password) out.password = edited.password;
    return out;
  }
  std::optional<std::pair<int, int32_t>> AskCounterWrite() override {
    radio_bench_ui::TFWrCnt dialog(&form_, ParamsIni, false);
    if (foundation::ExecModal(dialog) != QDialog::Accepted) return std::nullopt;
    return std::make_pair(dialog.ComboBoxCntNum->currentIndex(), dialog.Pulses);
  }
  std::optional<std::pair<uint32_t, radio::RETRANS_ADDR>> AskBlockId(uint32_t proposed) override {
    TAskId dialog(&form_);
    dialog.SetBlockId(proposed);
    dialog.FrameRetrans1->SetRetransAddr({});
    if (foundation::ExecModal(dialog) != QDialog::Accepted) return std::nullopt;
    return std::make_pair(dialog.GetBlockId().Value(), dialog.FrameRetrans1->GetRetransAddr());
  }
  std::optional<uint32_t> NextSerialFromFtp() override {
    const uint32_t id = form_.TakeNextSerialFromFtp(0);
    if (id == 0) return std::nullopt;
    return id;
  }
  bool QueueProgramming(const TTDVE& info, const radio::RETRANS_ADDR& route, uint32_t id) override {
    return form_.QueueProgramming(info, route, id) != nullptr;
  }
  bool QueueRetransRelay(const radio::RETRANS_ADDR& retrans, bool close) override {
    return form_.QueueRetransRelay(retrans, close) != nullptr;
  }
  void OpenParMonitor(uint32_t id, uint8_t kind) override { params_.OpenMonitor(id, kind); }
  bool StartSingleReading(uint32_t id) override { return form_.StartSingleReading(id); }
  std::optional<long> TdveAddress() const override { return form_.bench().line_address(); }
  void AddToGraph(uint32_t id, uint8_t kind) override { params_.AddToGraph(id, kind); }
  // The flow window writes its corrections after this window's access
  // check, through its task queue.
  void ShowGasRashodWindow(uint32_t id) override {
    gasverify_ui::GasRashodWorkbench bench;
    bench.check_access = [this] { return form_.CheckAccess(); };
    // The dialog showed the meter's last packet, which may be old by the
    // time the meter next listens: the corrections are read again just
    // before the write, which carries them with only the fields the
    // operator typed (a tile's block write).
    bench.queue_correction = [this](const TTDVE& info, uint32_t meter, const gasverify::FlowCorrectionWrite& write) {
      radio_counters::TileBlockWrite block =
          radio_counters::CounterCorrectionBlock(info, meter, write.shown, write.bytes, write.typed);
      radio_counters::QueueTileBlockWrite(form_.tasks(), std::move(block));
    };
    gasverify_ui::ShowGasRashodWindow(&form_, id, std::move(bench));
  }
  std::optional<int> OpenLobusArchive(uint32_t id, bool daily, const std::string& number) override {
    return gasverify_ui::OpenLobusArchive(&form_, id, daily, number);
  }
  std::optional<int> LobusDailyAnswer(uint32_t id, std::span<const uint8_t> packet) override {
    auto* window = gasverify_ui::FindLobusArchiveForm(id, gasverify::LobusView::Daily);
    return window ? window->TakeDailyAnswer(packet) : std::nullopt;
  }
  std::optional<std::pair<uint16_t, uint8_t>> LobusMonthlyReply(uint32_t id, std::span<const uint8_t> packet) override {
    auto* window = gasverify_ui::FindLobusArchiveForm(id, gasverify::LobusView::Monthly);
    const auto next = window ? window->TakeMonthlyReply(packet) : std::nullopt;
    if (!next) return std::nullopt;
    return std::make_pair(next->first, next->count);
  }
  radio_counters_ui::ParameterWindows& params() { return params_; }

 private:
  TGpnE& form_;
  radio_counters_ui::ParameterWindows params_{&form_, [this] { return form_.PacketStorePath(); }};
};

void TGpnE::InstallCounters() {
  counters_host_ = std::make_unique<TGpnECountersHost>(*this);
  mCounters = mView->addAction(foundation::U("Окно счетчиков"));
  mCounters->setObjectName("mCounters");
  mCounters->setShortcut(Qt::Key_F3);
  connect(mCounters, &QAction::triggered, this, [this] {
    // The window a Ctrl start opens next time; the packet page comes
    // forward with it.
    settings_.last_start = 1;
    PageControl1->setCurrentWidget(TabSheetPackets);
    ShowCountersWindow();
  });
  auto* button = new QPushButton(foundation::U("Счетчики"), Panel1);
  button->setObjectName("ButtonCnts");
  connect(button, &QPushButton::clicked, mCounters, &QAction::trigger);
  if (auto* strip = qobject_cast<QBoxLayout*>(Panel1->layout())) strip->insertWidget(1, button);
  // The meter packets open the window by themselves (unless the operator
  // closed it since the workbench opened); the others reach it only while
  // it is open.
  receive_.windows.AutoOpenCounters = [this](const BUFFER_PACKET&) {
    if (!Cnts && mAutoWindow->isChecked() && !counters_closed_once) ShowCountersWindow();
  };
  receive_.windows.CountersOpen = [] { return Cnts != nullptr; };
  receive_.windows.Counters = [](const BUFFER_PACKET& packet) {
    if (Cnts) Cnts->PushPacket(packet);
  };
  // The parameter monitors and graph windows of the tiles' commands.
  auto& params = static_cast<TGpnECountersHost&>(*counters_host_).params();
  receive_.windows.ParamMonitors = [&params](const BUFFER_PACKET& packet) {
    params.FeedMonitors(packet, radio::LocalTDateTimeNow());
  };
  receive_.windows.ParamGraphs = [&params](const BUFFER_PACKET& packet) {
    params.FeedGraphs(packet, radio::LocalTDateTimeNow());
  };
  tasks_.CounterCommandGone = [](uint32_t id) {
    if (Cnts) Cnts->MarkCounterHeard(id);
  };
  // A tile's mark of pending commands goes when none of its meter's is left
  // in the queue, whichever way the last one ended.
  tasks_.CounterCommandsEnded = [](uint32_t id) {
    if (Cnts) Cnts->MarkCommandsEnded(id);
  };
  // A block that confirmed its new identifier: its tile takes the new number.
  answers_.BlockRenumbered = [](uint32_t old_id, uint32_t new_id) {
    if (Cnts)
      foundation::PostWindowMessage(Cnts, 1428, static_cast<intptr_t>(old_id), static_cast<intptr_t>(new_id));
  };
}

TCnts* TGpnE::ShowCountersWindow() { return radio_counters_ui::ShowCounters(this, *counters_host_); }

std::optional<radio::RETRANS_ADDR> TGpnE::CountersRoute() {
  if (!mNeedRetrans->isChecked()) return radio::RETRANS_ADDR{};
  return ChooseRetransmitter({});
}

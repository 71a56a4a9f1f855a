/*
 * Connects the commissioning window's widgets to core_, which holds the settings and talks to the
 * controllers. A button press goes through Run: GatherValues copies the fields into core_.values,
 * the core does its step, and ShowValues writes values, lamps and page visibility back. The live
 * view and the memory dumps use the same core_.link, so timer polls stand aside while a
 * lift::LinkSeries object exists. The device is first addressed when the window is shown, not in
 * the constructor. FormClose stops the polls, stores the form and gives the borrowed connection
 * back.
 */
#include "lift/ui/pusko_nal_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QProcess>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cstdio>
#include <string>

#include "devkit/device_write.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/typed_number.h"
#include "foundation/ui/modal_runner.h"
#include "lift/cur_dir.h"
#include "lift/lift_param_set.h"
#include "lift/sig_names.h"
#include "link/controller_connection.h"
#include "platform/folders.h"
#include "platform/safe_file.h"
#include "services/current_connection.h"
#include "site/site_list.h"
#include "lift/ui/graph_ig_form.h"
#include "lift/ui/live_ig_frame.h"
#include "lift/ui/porog_frame.h"
#include "lift/ui/sig_mon_form.h"
#include "lift/ui/update_form.h"
#include "ui_pusko_nal_form.h"
#include "foundation/ui/qt_text.h"

namespace {
// Describes the threshold write that ButtonWritePorog passes to devkit::SendWrite together with
// the step itself.
DEVKIT_WRITE_ACTION(kYukvThreshold, "lift", "yukv_threshold", "Пуско-наладка", "Порог ЮКВ: Записать");
}  // namespace

// Set by OpenCommissioningWindow once the window is built and cleared when it is gone, so it is
// still null while the constructor runs.
TPuskoNal* PuskoNal = nullptr;

namespace {

using foundation::U;
std::string S(const QString& text) { return text.toStdString(); }

void Paint(QLabel* lamp, bool on) {
  lamp->setStyleSheet(on ? "background-color: #00FF00; border: 1px solid gray;"
                         : "background-color: #FF0000; border: 1px solid gray;");
}

// Looks a widget up by its object name at run time. A name that is not in the form gives null, and
// the callers here use the result without a test, so the numbered names in the form and in this
// code must change together.
template <typename T>
T* Find(QWidget* parent, const QString& name) {
  return parent->findChild<T*>(name);
}

// A field that a read empties: its number, or nullopt while it shows
// nothing.
std::optional<int32_t> FieldValue(const QSpinBox* spin) {
  // The text is examined because an emptied spin box still returns its last number from value().
  if (spin->cleanText().trimmed().isEmpty()) return std::nullopt;
  return spin->value();
}
// The counterpart of FieldValue: a missing value empties the field, so a later GatherValues gives
// nullopt again and not an old number.
void ShowField(QSpinBox* spin, const std::optional<int32_t>& value) {
  if (value) spin->setValue(*value);
  else spin->clear();
}

// The delays of the signal names file: the lift controller keeps them in
// steps of 5 s in one byte.
constexpr int32_t kMaxSignalDelay = 255 * 5;

// The link check's 10 ms poll (started by "Старт"), the wide message panel
// and the narrow one of the parameter file test, the connection held for
// the window's life.
devkit::PollWindowSetup PuskoNalSetup() {
  devkit::PollWindowSetup setup;
  setup.timer_ms = 10;
  setup.panel_widths = {400, 180};
  setup.panel_names = {"StatusMessage", "StatusFile"};
  setup.error_panel = 0;
  setup.message_panel = 0;
  setup.holds_connection = true;
  return setup;
}

void ShowFileFailure(const std::string& path) {
  foundation::MessageBoxText("Файл \"" + path + "\" не записан, прежний файл сохранен", MB_OK | MB_ICONERROR);
}

}  // namespace

// Builds the window without any exchange with the device; core_.Open waits for the first
// showEvent. The live view receives the address of core_.link, so it works over the same link as
// the buttons of this window.
TPuskoNal::TPuskoNal(QWidget* owner, int32_t object_index, uint8_t line_address)
    : devkit::TPollWindow(owner, PuskoNalSetup()), ui_(std::make_unique<Ui::TPuskoNal>()),
      core_(object_index, line_address) {
  ui_->setupUi(this);
  ui_->MainLayout->addWidget(StatusPanels());
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  SigNamesFilePath = GetObjectFilePath(object_index, "SigNames.ini");
  // The count must be known before FillLiftTypes below, which makes one row for each type.
  LoadLiftTypeCount();
  ui_->PageControl->setCurrentIndex(0);
  // The placement only: the link check's poll waits for "Старт".
  LoadPlacement();
  // The memory page stays hidden until Ctrl+M, handled in keyPressEvent.
  SetPageVisible(ui_->TabMemory, false);
  // The live view of the safety devices on the ИГ page.
  live_ = new TFrameLiveIg(ui_->TabIg, &core_.link);
  if (auto* grid = qobject_cast<QGridLayout*>(ui_->TabIg->layout()))
    grid->addWidget(live_, grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
  // The record's name carries the line address, so each block of a site has its own; floor.dat
  // below has no address and is common to the blocks of the site.
  live_->core().record_path =
      GetObjectFilePath(object_index, "Адрес" + std::to_string(line_address) + ".ig");
  live_->core().floor_path = GetObjectFilePath(object_index, "floor.dat");
  // Read from the fields whenever the graph is painted. The valueChanged connections below ask for
  // that repaint, so an edited threshold moves its line at once.
  live_->ig_thresholds = [this] {
    return std::array<int, 3>{ui_->SpinPorogR0->value(), ui_->SpinPorogR4L->value(), ui_->SpinPorogR4H->value()};
  };
  live_->ifgz_thresholds = [this] {
    return std::array<int, 4>{ui_->SpinMinMs->value(), ui_->SpinMaxMs->value(), ui_->SpinMinBs->value(),
                              ui_->SpinMaxBs->value()};
  };
  for (QSpinBox* spin : {ui_->SpinPorogR0, ui_->SpinPorogR4L, ui_->SpinPorogR4H, ui_->SpinMinMs, ui_->SpinMaxMs,
                         ui_->SpinMinBs, ui_->SpinMaxBs})
    connect(spin, &QSpinBox::valueChanged, live_, [this] { live_->PaintGraph->update(); });
  // The ИФГЗ fields show twice the stored byte: every byte the controller
  // may hold is shown as it is.
  for (QSpinBox* spin : {ui_->SpinMinMs, ui_->SpinMaxMs, ui_->SpinMinBs, ui_->SpinMaxBs})
    spin->setMaximum(lift::kIfgzShownMax);
  // While the live view samples, the controls that would start exchanges of their own or change
  // what it depends on are disabled and two pages are hidden. The call with false on stopping
  // brings them back, which is why the live view must be stopped through StopClick.
  live_->running_changed = [this](bool running) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui_->ButtonReadBtn, ui_->ButtonWriteBtn, ui_->SpinULine, ui_->ButtonMeasureLine,
             ui_->ButtonCalibrateLine, ui_->ButtonSaveAll, ui_->ButtonRead, ui_->ButtonReadAlarm,
             ui_->ButtonWriteAlarm, ui_->ButtonReadProt, ui_->ButtonWriteProt, ui_->ButtonResetLk,
             ui_->ButtonFullResetLk, ui_->ButtonStopLift, ui_->ButtonReadIg, ui_->ButtonWriteIg, ui_->SpinK110,
             ui_->ButtonMeasure110, ui_->ButtonCalibrate110, ui_->ButtonCheckAdr, ui_->ButtonWriteAdr})
      w->setEnabled(!running);
    SetPageVisible(ui_->TabLink, !running);
    SetPageVisible(ui_->TabSignals, !running);
  };
  live_->UpdateBrowseButtons();
  // A record may have appeared or gone since the page was last open, so its browse buttons are
  // decided again on each visit.
  connect(ui_->PageControl, &QTabWidget::currentChanged, live_, [this] {
    if (ui_->PageControl->currentWidget() == ui_->TabIg) live_->UpdateBrowseButtons();
  });
  // "Протокол сигналов" has no action.
  ui_->ButtonSigProtocol->hide();
  // The monitor is made on the first press with the lift type of that moment; while it exists, a
  // further press only shows it again.
  connect(ui_->ButtonSigMonitor, &QPushButton::clicked, this, [this] {
    if (!SigMon) new TSigMon(this, core_.address(), core_.object_index(), core_.values.lift_type);
    SigMon->show();
  });
  // The trip-log viewers of this block: non-modal windows of their own that
  // outlive this one and free themselves when closed.
  connect(ui_->ButtonIgTrips, &QPushButton::clicked, this, [this] {
    lift_ui::OpenTripLogViewer(nullptr, core_.object_index(), core_.address(), true);
  });
  connect(ui_->ButtonIfgzTrips, &QPushButton::clicked, this, [this] {
    lift_ui::OpenTripLogViewer(nullptr, core_.object_index(), core_.address(), false);
  });
  // Row 0 and column 0 hold the hexadecimal headings that DumpMemory writes, which leaves 16 by 16
  // cells for bytes.
  ui_->GridMemory->setRowCount(17);
  ui_->GridMemory->setColumnCount(17);
  ui_->GridMemory->horizontalHeader()->hide();
  ui_->GridMemory->verticalHeader()->hide();
  for (int i = 0; i < 17; ++i) {
    ui_->GridMemory->setColumnWidth(i, 32);
    ui_->GridMemory->setRowHeight(i, 20);
  }
  auto* frames = new QVBoxLayout(ui_->PorogLkBox);
  // The order of the frames is the order of core_.values.lk_thresholds; UpdateAlarmCaptions gives
  // them their titles through a table of its own.
  for (int i = 0; i < 7; ++i) {
    frames_[i] = new TFramePorogLK(ui_->PorogLkBox);
    frames_[i]->setObjectName(QString("FramePorogLK%1").arg(i + 1));
    frames->addWidget(frames_[i]);
  }
  ui_->ButtonStop->setEnabled(false);
  // The connection is borrowed (busy) for the window's life, without the
  // retry question.
  if (CurrentConnection) borrowed_ = CurrentConnection->BeginUse();
  // The line voltage is read after LoadForm so that the default saved from the field's context
  // menu wins over what the form restored. Without a saved value it is 24.0.
  if (ParamsIni) {
    foundation::LoadForm(*ParamsIni, this);
    ui_->EditULine->setText(U(ParamsIni->ReadString(S(objectName()), "U", "24.0")));
  }
  // The final ShowValues writes core_.values back into the fields, so the voltage must reach the
  // core first or it would be overwritten.
  core_.values.line_voltage = S(ui_->EditULine->text());
  FillLiftTypes();
  // Each step of a long read shows its status before the window repaints.
  core_.repaint = [this] {
    SetPanel(0, core_.status);
    QCoreApplication::processEvents();
  };
  core_.flags_changed = [this] {
    // Setting a box would otherwise fire its toggled handler, which calls back into the core and
    // redraws the window in the middle of a step.
    const QSignalBlocker a(ui_->CheckBoxOpen), b(ui_->CheckBoxUkl);
    ui_->CheckBoxOpen->setChecked(core_.values.use_open);
    ui_->CheckBoxUkl->setChecked(core_.values.use_ukl);
  };
  // The handlers are connected before the first ShowValues, so that selecting the lift type's row
  // there also fills the alarm captions.
  Connect();
  ShowValues();
}

TPuskoNal::~TPuskoNal() { Release(); }

// Reached from FormClose and again from the destructor; released_ makes the second call do
// nothing, so EndUse is called at most once for one BeginUse.
void TPuskoNal::Release() {
  if (released_) return;
  released_ = true;
  if (borrowed_ && CurrentConnection) CurrentConnection->EndUse();
  retry_question_off_.Release();
}

void TPuskoNal::SetPageVisible(QWidget* page, bool visible) {
  ui_->PageControl->setTabVisible(ui_->PageControl->indexOf(page), visible);
}

// Names are addressed by type and index: index 8 is the name of the type itself, 0 to 7 are its
// signals.
void TPuskoNal::FillLiftTypes() {
  ui_->ListLiftType->clear();
  for (int t = 0; t < LiftTypeCount; ++t) ui_->ListLiftType->addItem(U(GetSignalName(t, 8)));
}

void TPuskoNal::UpdateAlarmCaptions() {
  // The input thresholds' frames in the order SIG0 .. SIG4, DO, TO.
  static const int kFrameSignals[7] = {2, 3, 4, 5, 6, 1, 0};
  // Frame order differs from signal order: the first frame shows signal 2 and the last one signal
  // 0.
  for (int i = 0; i < 7; ++i) frames_[i]->setTitle(U(GetSignalName(core_.values.lift_type, kFrameSignals[i])));
  for (int i = 0; i < 8; ++i) {
    const QString name = U(GetSignalName(core_.values.lift_type, i));
    Find<QCheckBox>(this, QString("CheckBoxInv%1").arg(i))->setText(name);
    Find<QCheckBox>(this, QString("CheckBoxDelay%1").arg(i))->setText(name);
  }
}

// Copies the whole screen into core_.values. It has to run before a step, because ShowValues
// afterwards rewrites the fields and would drop edits the core has not seen.
void TPuskoNal::GatherValues() {
  lift::LiftSettings& v = core_.values;
  v.button_mask = 0;
  for (int i = 0; i < 8; ++i)
    if (Find<QCheckBox>(this, QString("CheckBoxBtn%1").arg(i))->isChecked()) v.button_mask |= 1 << i;
  v.line_coefficient = static_cast<uint8_t>(ui_->SpinULine->value());
  v.line_voltage = S(ui_->EditULine->text());
  v.protections = {ui_->CheckBoxFaza->isChecked(), ui_->CheckBoxIfgzOn->isChecked(), ui_->CheckBoxIgOn->isChecked()};
  v.norm_mask = 0;
  // A set bit means no delay, so the mask starts full and a ticked box clears its bit: with boxes
  // 0 and 3 ticked it becomes 0xFF & ~0x09 = 0xF6. ShowValues reverses this when it ticks the
  // boxes.
  v.time_mask = 0xFF;
  for (int i = 0; i < 8; ++i) {
    if (Find<QCheckBox>(this, QString("CheckBoxInv%1").arg(i))->isChecked()) v.norm_mask |= 1 << i;
    if (Find<QCheckBox>(this, QString("CheckBoxDelay%1").arg(i))->isChecked()) v.time_mask &= ~(1 << i);
  }
  v.delay_s = ui_->SpinDelay->value();
  v.floors = ui_->SpinFloors->value();
  // These fields may be empty after a read, and nullopt lets the core tell an empty field from a
  // zero.
  v.ig_zero = FieldValue(ui_->SpinPorogR0);
  v.ig_low4 = FieldValue(ui_->SpinPorogR4L);
  v.ig_high4 = FieldValue(ui_->SpinPorogR4H);
  v.ig_trip = FieldValue(ui_->SpinIgTime);
  v.ig_stop = ui_->CheckBoxIgStop->isChecked();
  v.ifgz = {FieldValue(ui_->SpinMinMs), FieldValue(ui_->SpinMaxMs), FieldValue(ui_->SpinMinBs),
            FieldValue(ui_->SpinMaxBs)};
  v.acceleration = ui_->SpinRazgon->value();
  v.protocol = ui_->RadioIfgz->isChecked() ? 1 : 0;
  v.k110 = static_cast<uint8_t>(ui_->SpinK110->value());
  v.supply_voltage = S(ui_->EditU110->text());
  for (int i = 0; i < 7; ++i) v.lk_thresholds[i] = frames_[i]->GetByte();
  // Stays -1 when none of the 17 threshold buttons is chosen.
  v.threshold_item = -1;
  for (int i = 0; i < 17; ++i)
    if (Find<QRadioButton>(this, QString("RadioPorog%1").arg(i))->isChecked()) v.threshold_item = i;
}

// The reverse of GatherValues, and also the place where lamps, versions, page visibility, the
// status panel and the save buttons follow the core. Any state the core changes must be shown here
// to reach the screen after a step.
void TPuskoNal::ShowValues() {
  const lift::LiftSettings& v = core_.values;
  for (int i = 0; i < 8; ++i) {
    Find<QCheckBox>(this, QString("CheckBoxBtn%1").arg(i))->setChecked(v.button_mask & (1 << i));
    Find<QCheckBox>(this, QString("CheckBoxInv%1").arg(i))->setChecked(v.norm_mask & (1 << i));
    Find<QCheckBox>(this, QString("CheckBoxDelay%1").arg(i))->setChecked(!(v.time_mask & (1 << i)));
  }
  ui_->SpinULine->setValue(v.line_coefficient);
  ui_->EditULine->setText(U(v.line_voltage));
  ui_->CheckBoxFaza->setChecked(v.protections[0]);
  ui_->CheckBoxIfgzOn->setChecked(v.protections[1]);
  ui_->CheckBoxIgOn->setChecked(v.protections[2]);
  ui_->SpinDelay->setValue(v.delay_s);
  ui_->SpinFloors->setValue(v.floors);
  ShowField(ui_->SpinPorogR0, v.ig_zero);
  ShowField(ui_->SpinPorogR4L, v.ig_low4);
  ShowField(ui_->SpinPorogR4H, v.ig_high4);
  ShowField(ui_->SpinIgTime, v.ig_trip);
  ui_->CheckBoxIgStop->setChecked(v.ig_stop);
  ShowField(ui_->SpinMinMs, v.ifgz[0]);
  ShowField(ui_->SpinMaxMs, v.ifgz[1]);
  ShowField(ui_->SpinMinBs, v.ifgz[2]);
  ShowField(ui_->SpinMaxBs, v.ifgz[3]);
  ui_->SpinRazgon->setValue(v.acceleration);
  (v.protocol == 1 ? ui_->RadioIfgz : ui_->RadioIg)->setChecked(true);
  ui_->SpinK110->setValue(v.k110);
  ui_->EditU110->setText(U(v.supply_voltage));
  {
    // Blocked because the toggled handlers of these two boxes call ShowValues themselves.
    const QSignalBlocker a(ui_->CheckBoxOpen), b(ui_->CheckBoxUkl);
    ui_->CheckBoxOpen->setChecked(v.use_open);
    ui_->CheckBoxUkl->setChecked(v.use_ukl);
  }
  ui_->CheckBoxOpen->setVisible(v.open_visible);
  ui_->CheckBoxUkl->setVisible(v.ukl_visible);
  for (int i = 0; i < 17; ++i) {
    auto* radio = Find<QRadioButton>(this, QString("RadioPorog%1").arg(i));
    // Qt refuses to uncheck the checked button of an exclusive group. Lifting the rule for a
    // moment lets a threshold_item of -1 leave all 17 unchecked.
    radio->setAutoExclusive(false);
    radio->setChecked(i == v.threshold_item);
    radio->setAutoExclusive(true);
  }
  // A type number beyond the list leaves the row as it is. A change of row runs the handler in
  // Connect, which stores the same type again and refreshes the captions.
  if (v.lift_type < ui_->ListLiftType->count()) ui_->ListLiftType->setCurrentRow(v.lift_type);
  // The position in this table is the index in core_.leds: leds[0] colours LED_BTN and leds[14]
  // LED_IFGZ. A name added or moved here needs the same change in the core's order.
  static const char* const kLeds[] = {"LED_BTN",   "LED_ULINE", "LED_ALARM",  "LED_ENABLE", "LED_U110",
                                      "LED_IG",    "LED_ADR",   "LED_BTN1",   "LED_ULINE1", "LED_ALARM1",
                                      "LED_ENABLE1", "LED_U1101", "LED_IG1",  "LED_ADR1",   "LED_IFGZ",
                                      "LED_PROT",  "LEDREVIZION", "LED_RAZGON", "LED_IFGZ_KS"};
  for (int i = 0; i < lift::kLedCount; ++i) Paint(Find<QLabel>(this, kLeds[i]), core_.leds[i]);
  for (int i = 0; i < 7; ++i) frames_[i]->SetByte(v.lk_thresholds[i]);
  ui_->LEDREVIZION->setToolTip(U(v.revision_hint));
  ui_->LabelVersionKs->setText(U(core_.version_ks_text));
  ui_->LabelVersionKs->setStyleSheet(core_.ks_version_red ? "color: red;" : "");
  ui_->LabelVersionLk->setText(U(core_.version_lk_text));
  // These three pages come and go with what the core has found, so their visibility is set again
  // after each step.
  SetPageVisible(ui_->TabPu, core_.page_pu);
  SetPageVisible(ui_->TabPorog, core_.page_porog);
  SetPageVisible(ui_->TabPorogLk, core_.page_porog_lk);
  SetPanel(0, core_.status);
  // Saving to a file is also offered when no lift controller is present, while writing everything
  // to the device needs SaveEnabled.
  const bool all = core_.SaveEnabled() || !core_.lk_present;
  ui_->BitBtnSave->setEnabled(all);
  ui_->ButtonSaveAll->setEnabled(core_.SaveEnabled());
}

// The one path for the device buttons and for the pages that read on opening. With gather false
// the core works on the values it already has. ShowValues runs whether or not the step succeeded,
// so failures become visible through the lamps and the status.
void TPuskoNal::Run(const std::function<void()>& step, bool gather) {
  if (gather) GatherValues();
  {
    // The signal monitor's poll waits while the steps let events run.
    lift::LinkSeries series;
    step();
  }
  ShowValues();
}

void TPuskoNal::Connect() {
  auto on = [this](QPushButton* b, std::function<void()> f, bool gather = true) {
    connect(b, &QPushButton::clicked, this, [this, f, gather] { Run(f, gather); });
  };
  // The name stands for the member core_, not for a local object, so the handlers that capture it
  // by reference stay valid after Connect returns, for as long as the window lives.
  lift::Commissioning& c = core_;
  on(ui_->ButtonReadBtn, [&c] { c.ReadButtons(); });
  on(ui_->ButtonWriteBtn, [&c] { c.WriteButtons(); });
  on(ui_->ButtonStdBtn, [&c] { c.StandardButtons(); });
  on(ui_->ButtonReadULine, [&c] { c.ReadLineCoefficient(); });
  on(ui_->ButtonWriteULine, [&c] { c.WriteLineCoefficient(); });
  on(ui_->ButtonMeasureLine, [&c] { c.MeasureLine(); });
  on(ui_->ButtonCalibrateLine, [&c] { c.CalibrateLine(); });
  on(ui_->ButtonReadProt, [&c] { c.ReadProtections(); });
  on(ui_->ButtonWriteProt, [&c] { c.WriteProtections(); });
  // ShowValues refreshes the captions only through a change of the list row, so after reading the
  // alarms they are set here directly.
  on(ui_->ButtonReadAlarm, [this, &c] {
    c.ReadAlarms();
    UpdateAlarmCaptions();
  });
  on(ui_->ButtonWriteAlarm, [&c] { c.WriteAlarms(); });
  on(ui_->ButtonStdAlarm, [&c] { c.StandardAlarms(); });
  on(ui_->ButtonReadIg, [&c] { c.ReadIg(); });
  on(ui_->ButtonWriteIg, [&c] { c.WriteIg(); });
  on(ui_->ButtonReadIfgz, [&c] { c.ReadIfgz(); });
  on(ui_->ButtonWriteIfgz, [&c] { c.WriteIfgz(); });
  on(ui_->ButtonStdIfgz, [&c] { c.StandardIfgz(); });
  on(ui_->ButtonReadRazgon, [&c] { c.ReadAcceleration(); });
  on(ui_->ButtonWriteRazgon, [&c] { c.WriteAcceleration(); });
  on(ui_->ButtonReadProtocol, [&c] { c.ReadProtocol(); });
  on(ui_->ButtonWriteProtocol, [&c] { c.WriteProtocol(); });
  on(ui_->ButtonCheckAdr, [&c] { c.CheckAddress(); });
  on(ui_->ButtonWriteAdr, [&c] { c.WriteAddress(); });
  on(ui_->ButtonResetLk, [&c] { c.ResetLk(); });
  on(ui_->ButtonFullResetLk, [&c] { c.PowerResetLk(); });
  on(ui_->ButtonStopLift, [&c] { c.StopLift(); });
  on(ui_->ButtonReadK110, [&c] { c.ReadK110(); });
  on(ui_->ButtonWriteK110, [&c] { c.WriteK110(); });
  on(ui_->ButtonMeasure110, [&c] { c.MeasureSupply(); });
  on(ui_->ButtonCalibrate110, [&c] { c.CalibrateSupply(); });
  on(ui_->ButtonReadPorog, [&c] { c.ReadThreshold(); });
  // The write does not start at once: it is given to devkit::SendWrite as a step of its own, and
  // Run shows the values when that call returns.
  on(ui_->ButtonWritePorog, [&c] { devkit::SendWrite(kYukvThreshold, [&c] { c.WriteThreshold(); }); });
  on(ui_->ButtonReadPu, [&c] { c.ReadPuSetting(); });
  on(ui_->ButtonWritePu, [&c] { c.WritePu(); });
  on(ui_->ButtonRead, [&c] { c.ReadAll(); });
  on(ui_->ButtonSaveAll, [&c] { c.WriteAll(); });
  // Each button puts one voltage into the seven frames: ButtonStd110 sets 55 and ButtonStd24 sets
  // 12. Nothing is sent until ButtonWritePorogLk is pressed.
  const std::pair<QPushButton*, int> standards[] = {
      {ui_->ButtonStd110, 55}, {ui_->ButtonStd24, 12}, {ui_->ButtonStd12, 6}, {ui_->ButtonStd5, 3}};
  // Structured bindings are not captured by lambdas with every compiler
  // the project builds with (clang 14): plain copies are.
  for (const auto& standard : standards) {
    const int volts = standard.second;
    connect(standard.first, &QPushButton::clicked, this, [this, volts] {
      for (TFramePorogLK* f : frames_) f->SetVolts(volts);
    });
  }
  on(ui_->ButtonReadPorogLk, [&c] { c.ReadLkThresholds(); });
  on(ui_->ButtonWritePorogLk, [&c] { c.WriteLkThresholds(); });
  // The buttons move a threshold by ten at a time. setValue keeps the result inside the box's
  // range, and in an emptied field the step starts from the last number: after 40 was cleared a
  // press shows 50.
  const std::pair<QPushButton*, QSpinBox*> tens[] = {
      {ui_->ButtonR0Up, ui_->SpinPorogR0},   {ui_->ButtonR4LUp, ui_->SpinPorogR4L}, {ui_->ButtonR4HUp, ui_->SpinPorogR4H},
      {ui_->ButtonMinMsUp, ui_->SpinMinMs},  {ui_->ButtonMaxMsUp, ui_->SpinMaxMs},  {ui_->ButtonMinBsUp, ui_->SpinMinBs},
      {ui_->ButtonMaxBsUp, ui_->SpinMaxBs}};
  for (const auto& [button, box] : tens) {
    QSpinBox* spin = box;
    connect(button, &QPushButton::clicked, spin, [spin] { spin->setValue(spin->value() + 10); });
  }
  const std::pair<QPushButton*, QSpinBox*> down[] = {
      {ui_->ButtonR0Down, ui_->SpinPorogR0},  {ui_->ButtonR4LDown, ui_->SpinPorogR4L}, {ui_->ButtonR4HDown, ui_->SpinPorogR4H},
      {ui_->ButtonMinMsDown, ui_->SpinMinMs}, {ui_->ButtonMaxMsDown, ui_->SpinMaxMs},  {ui_->ButtonMinBsDown, ui_->SpinMinBs},
      {ui_->ButtonMaxBsDown, ui_->SpinMaxBs}};
  for (const auto& [button, box] : down) {
    QSpinBox* spin = box;
    connect(button, &QPushButton::clicked, spin, [spin] { spin->setValue(spin->value() - 10); });
  }
  connect(ui_->CheckBoxOpen, &QCheckBox::toggled, this, [this](bool on) {
    core_.SetUseOpen(on);
    ShowValues();
  });
  connect(ui_->CheckBoxUkl, &QCheckBox::toggled, this, [this](bool on) {
    core_.SetUseUkl(on);
    ShowValues();
  });
  connect(ui_->ListLiftType, &QListWidget::currentRowChanged, this, [this](int row) {
    // The list reports row -1 when it is cleared or when SaveSignalType drops the selection.
    // Ignoring it keeps the core's lift type.
    if (row < 0) return;
    core_.values.lift_type = static_cast<uint8_t>(row);
    UpdateAlarmCaptions();
  });
  // The file dialogs may change the working folder: it is put back.
  connect(ui_->BitBtnSave, &QPushButton::clicked, this, [this] {
    CURDIR keep;
    // Taken from the screen first, so the file holds what the user sees, including edits not yet
    // written to the device.
    GatherValues();
    DialogRequest r;
    r.kind = "savefile";
    r.text = "Файлы настроек(*.lcf)|*.lcf";
    r.value = GetObjectFilePath(core_.object_index(), DefaultParamSetName(core_.address()));
    const DialogAnswer a = foundation::RunDialog(r);
    if (a.button != IDOK || a.value.empty()) return;
    const services::FileSave saved = SaveLiftParamSet(core_.GatherParamSet(), a.value);
    if (!saved) foundation::MessageBoxText(saved.reason, MB_OK | MB_ICONERROR);
  });
  connect(ui_->BitBtnRead, &QPushButton::clicked, this, [this] {
    CURDIR keep;
    DialogRequest r;
    r.kind = "openfile";
    r.text = "Файлы настроек(*.lcf)|*.lcf";
    r.value = GetObjectFilePath(core_.object_index(), DefaultParamSetName(core_.address()));
    const DialogAnswer a = foundation::RunDialog(r);
    if (a.button != IDOK || a.value.empty()) return;
    LiftParamSet set;
    std::string refusal;
    // A failed load without a refusal text ends quietly; in both cases the fields are left alone.
    if (!LoadLiftParamSet(set, a.value, &refusal)) {
      // A value no field can hold puts nothing into the window.
      if (!refusal.empty()) foundation::MessageBoxText(refusal, MB_OK | MB_ICONERROR);
      return;
    }
    // The screen is gathered before the set is applied, so settings the set does not replace keep
    // their edited values when ShowValues redraws the window.
    GatherValues();
    core_.ApplyParamSet(set);
    setWindowTitle(U("Пуско-наладочные работы  лифта: " + set.Name));
    UpdateAlarmCaptions();
    ShowValues();
  });
  connect(ui_->ButtonClose, &QPushButton::clicked, this, &QDialog::close);
  connect(ui_->ButtonKervun, &QPushButton::clicked, this, [] {
    // The table viewer of the speed devices: started from the working
    // folder when it is there, with no arguments.
    if (sys::FileExists("kervun.exe")) QProcess::startDetached(QStringLiteral("./kervun.exe"), {});
  });
  ui_->EditULine->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ui_->EditULine, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    QAction* save = menu.addAction(QString::fromUtf8("Сохранить как значение по умолчанию"));
    save->setObjectName("MenuSaveULine");
    // A menu closed without a choice returns null, which never equals save. The value goes under
    // the window's object name with key "U", where the constructor looks for it.
    if (menu.exec(ui_->EditULine->mapToGlobal(at)) == save && ParamsIni)
      ParamsIni->WriteString(S(objectName()), "U", S(ui_->EditULine->text()));
  });
  connect(ui_->ButtonOnce, &QPushButton::clicked, this, [this] { ManualExchange(); });
  connect(ui_->ButtonStart, &QPushButton::clicked, this, [this] {
    // Starts the counts of the link check afresh. The enabled state of ButtonStop then serves as
    // the sign that the check is on: Tick looks at it before each exchange.
    manual_ = {};
    ui_->ButtonStart->setEnabled(false);
    ui_->ButtonStop->setEnabled(true);
    PollTimer()->start();
  });
  connect(ui_->ButtonStop, &QPushButton::clicked, this, [this] {
    ui_->ButtonStart->setEnabled(true);
    ui_->ButtonStop->setEnabled(false);
    PollTimer()->stop();
  });
  connect(ui_->SpinSigType, &QSpinBox::valueChanged, this, [this] { ShowSignalType(); });
  connect(ui_->ButtonSigSave, &QPushButton::clicked, this, [this] { SaveSignalType(); });
  // Makes a new type from the texts now shown, by saving them under the next free number. With 4
  // types the count becomes 5, the number box moves to 4 and SaveSignalType writes the fields as
  // type 4.
  connect(ui_->ButtonNewType, &QPushButton::clicked, this, [this] {
    if (!sys::FileExists(SigNamesFilePath)) return;
    // Checked before the count is raised, so a wrong delay changes nothing. SaveSignalType checks
    // it once more for its other caller.
    if (!TypedSignalDelay()) return;
    const int n = LiftTypeCount;
    LiftTypeCount = n + 1;
    {
      // Without the blocker the new number would trigger ShowSignalType, which would replace the
      // texts that are about to be copied.
      const QSignalBlocker block(ui_->SpinSigType);
      ui_->SpinSigType->setMaximum(n);
      ui_->SpinSigType->setValue(n);
    }
    if (!SaveSignalType()) {
      // The count is again the one the file holds.
      ShowSignalsPage();
      return;
    }
    DialogRequest r;
    r.caption = "Сообщение";
    r.text = "Создан новый тип лифта на основе текущего...";
    foundation::RunDialog(r);
  });
  connect(ui_->ButtonDefaultNames, &QPushButton::clicked, this, [this] {
    const bool exists = sys::FileExists(SigNamesFilePath);
    // ShowSignalsPage hides this button while the file exists, so the question concerns a file
    // that has appeared since the page was last refreshed.
    if (exists) {
      DialogRequest r;
      r.caption = "ВНИМАНИЕ";
      r.text = "Файл SigNames.ini существует!...Вы уверены?";
      r.flags = MB_YESNO | MB_ICONERROR;
      if (foundation::RunDialog(r).button != IDYES) return;
      // The old file is kept as "SigNames.~in" by a copy; it stays in its
      // place until the new one is whole.
      const std::string kept = GetObjectFilePath(core_.object_index(), "SigNames.~in");
      // If the copy cannot be read or written, the handler returns before the names file is
      // touched.
      std::string bytes;
      if (!sys::ReadWholeFile(SigNamesFilePath, sys::kSettingsFileLimit, bytes) ||
          !sys::WriteFileAtomically(kept, bytes)) {
        foundation::MessageBoxText("Не удалось сохранить копию файла \"" + SigNamesFilePath + "\" в \"" + kept +
                                       "\", файл не записан",
                                   MB_OK | MB_ICONERROR);
        return;
      }
    }
    if (!WriteDefaultSignalNames(exists)) {
      ShowFileFailure(SigNamesFilePath);
      ShowSignalsPage();
      return;
    }
    DialogRequest done;
    done.caption = "";
    done.text = "Файл SigNames.ini создан...";
    foundation::RunDialog(done);
    ShowSignalsPage();
  });
  // Opening a threshold page reads its values from the device through Run; the signals page only
  // reloads what the names file holds.
  connect(ui_->PageControl, &QTabWidget::currentChanged, this, [this](int index) {
    QWidget* page = ui_->PageControl->widget(index);
    if (page == ui_->TabSignals) ShowSignalsPage();
    else if (page == ui_->TabPorog) Run([this] { core_.ReadThreshold(); });
    else if (page == ui_->TabPorogLk) Run([this] { core_.ReadLkThresholds(); });
  });
  // The second number is the kind that DumpMemory and DumpFile switch on: 0 and 1 select the two
  // controllers and 2 the third memory, with the same order in both tables.
  const std::pair<QPushButton*, int> dumps[] = {{ui_->ButtonEpromLk, 0}, {ui_->ButtonEpromKs, 1}, {ui_->ButtonGotsMem, 2}};
  for (const auto& dump : dumps) {
    const int kind = dump.second;
    connect(dump.first, &QPushButton::clicked, this, [this, kind] { DumpMemory(kind); });
  }
  const std::pair<QPushButton*, int> files[] = {{ui_->ButtonFlashLk, 0}, {ui_->ButtonFlashKs, 1}, {ui_->ButtonGotsRom, 2}};
  for (const auto& file : files) {
    const int kind = file.second;
    connect(file.first, &QPushButton::clicked, this, [this, kind] { DumpFile(kind); });
  }
  connect(ui_->ButtonUpdateLk, &QPushButton::clicked, this, [this] { StartUpdate(1); });
  connect(ui_->ButtonUpdateKs, &QPushButton::clicked, this, [this] { StartUpdate(0); });
  // A right click on a dump button puts its size into "Размер".
  const std::pair<QPushButton*, int> sizes[] = {{ui_->ButtonEpromLk, 256}, {ui_->ButtonEpromKs, 256},
                                                {ui_->ButtonGotsMem, 128}, {ui_->ButtonFlashLk, 2048},
                                                {ui_->ButtonFlashKs, 2048}, {ui_->ButtonGotsRom, 2048}};
  for (const auto& [button, bytes] : sizes) {
    const int size = bytes;
    // The custom policy turns a right click into the signal below. It only sets the size; the
    // reading still needs a left click.
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(button, &QWidget::customContextMenuRequested, this, [this, size] { ui_->SpinSize->setValue(size); });
  }
  connect(ui_->ButtonBoardLk, &QPushButton::clicked, this, [this] { BoardInfo(true); });
  connect(ui_->ButtonBoardKs, &QPushButton::clicked, this, [this] { BoardInfo(false); });
}

// Shows either the button that creates the names file or the type editor, never both. Types count
// from 0, so the highest number is LiftTypeCount - 1, and lowering the maximum may move the box to
// an existing type.
void TPuskoNal::ShowSignalsPage() {
  ui_->SpinSigType->setMaximum(LiftTypeCount - 1);
  const bool exists = sys::FileExists(SigNamesFilePath);
  ui_->ButtonDefaultNames->setVisible(!exists);
  ui_->GroupTypeEditor->setVisible(exists);
  if (exists) ShowSignalType();
}

// Reads the type chosen in SpinSigType from the names file. A set bit of norm ticks its box, while
// a set bit of time unticks it, the same sense as on the alarm page.
void TPuskoNal::ShowSignalType() {
  const int t = ui_->SpinSigType->value();
  for (int i = 0; i < 9; ++i) Find<QLineEdit>(this, QString("EditSig%1").arg(i))->setText(U(GetSignalName(t, i)));
  // A damaged alarm setting in the file is reported; the boxes keep what
  // they show.
  int32_t norm = 0, time = 0, delay = 0;
  std::string damaged;
  if (!ReadAlarmSettings(t, &norm, &time, &delay, &damaged)) {
    foundation::MessageBoxText(damaged, MB_OK | MB_ICONERROR);
    return;
  }
  for (int i = 0; i < 8; ++i) {
    Find<QCheckBox>(this, QString("CheckBoxSigInv%1").arg(i))->setChecked(norm & (1 << i));
    Find<QCheckBox>(this, QString("CheckBoxSigDelay%1").arg(i))->setChecked(!(time & (1 << i)));
  }
  ui_->EditSigDelay->setText(QString::number(delay));
}

// Accepts 0 to 255 * 5 = 1275 seconds. On nullopt the user has already seen the box with the
// range, so callers return without a message of their own.
std::optional<int32_t> TPuskoNal::TypedSignalDelay() {
  const std::string text = S(ui_->EditSigDelay->text());
  const auto delay = foundation::ReadFieldInteger(text, 0, kMaxSignalDelay);
  if (!delay) foundation::MessageBoxText(foundation::FieldRangeMessage(text, 0, kMaxSignalDelay), MB_OK | MB_ICONERROR);
  return delay;
}

// Writes nine names, two masks and the delay of the type in SpinSigType, and stops at the first
// failure. False means that the user has been told, either of a wrong delay or of a failed write.
bool TPuskoNal::SaveSignalType() {
  // The delay is checked before anything of the type is written.
  const auto delay = TypedSignalDelay();
  if (!delay) return false;
  const int t = ui_->SpinSigType->value();
  bool saved = true;
  for (int i = 0; i < 9 && saved; ++i)
    saved = SetSignalName(t, i, S(Find<QLineEdit>(this, QString("EditSig%1").arg(i))->text()));
  uint8_t norm = 0, delayed = 0;
  for (int i = 0; i < 8; ++i) {
    if (Find<QCheckBox>(this, QString("CheckBoxSigInv%1").arg(i))->isChecked()) norm |= 1 << i;
    if (Find<QCheckBox>(this, QString("CheckBoxSigDelay%1").arg(i))->isChecked()) delayed |= 1 << i;
  }
  // Subtracting from 255 inverts the eight bits, since a ticked delay is stored as a clear bit:
  // boxes 0 and 2 give delayed = 5 and a stored mask of 250.
  saved = saved && SetAlarmNormMask(t, norm) && SetAlarmTimeMask(t, static_cast<uint8_t>(255 - delayed)) &&
          SetTimeDelay(t, *delay);
  if (!saved) ShowFileFailure(SigNamesFilePath);
  // Done after a failure as well, so that the count and the list of types agree with the file
  // again. ButtonNewType relies on this to take back the count it raised.
  LoadLiftTypeCount();
  FillLiftTypes();
  // Drops the selection of the refilled list; the handler ignores -1, so the lift type in use does
  // not change.
  ui_->ListLiftType->setCurrentRow(-1);
  UpdateAlarmCaptions();
  return saved;
}

// Does one exchange with the typed address, command and data, for ButtonOnce and for the poll
// alike. manual_ lives between calls and carries the totals, so single presses count on from the
// last check until "Старт" clears it.
void TPuskoNal::ManualExchange() {
  core_.ManualExchange(manual_, static_cast<uint8_t>(ui_->SpinAdr->value()), static_cast<uint8_t>(ui_->SpinCmd->value()),
                       static_cast<uint8_t>(ui_->SpinData->value()));
  ui_->LabelAnswer1->setText(U(manual_.answer1));
  ui_->LabelAnswer2->setText(U(manual_.answer2));
  ui_->LabelMessage->setText(U(manual_.message));
  ui_->LabelTotal->setText(U(manual_.total_text));
  ui_->LabelGood->setText(U(manual_.good_text));
  ui_->LabelShare->setText(U(manual_.share_text));
}

// Reads SpinSize bytes in whole rows of 16, so a size of 100 gives 6 rows or 96 bytes. The cell
// follows from the address: r = 3 and col = 5 is byte 53, shown in row 4 and column 6, past the
// headings.
void TPuskoNal::DumpMemory(int kind) {
  // The page is locked because the processEvents calls below would let a second dump begin inside
  // this one.
  ui_->TabMemory->setEnabled(false);
  QTableWidget* grid = ui_->GridMemory;
  grid->clearContents();
  char text[8];
  for (int i = 1; i <= 16; ++i) {
    std::snprintf(text, sizeof text, "%02X", i - 1);
    grid->setItem(0, i, new QTableWidgetItem(text));
    std::snprintf(text, sizeof text, "%02X", (i - 1) * 16);
    grid->setItem(i, 0, new QTableWidgetItem(text));
  }
  SetPanel(0, "Ждите...Выполняется чтение...");
  QCoreApplication::processEvents();
  const int rows = ui_->SpinSize->value() / 16;
  for (int r = 0; r < rows; ++r) {
    for (int col = 0; col < 16; ++col) {
      const uint8_t address = static_cast<uint8_t>((r * 16 + col) % 256);
      uint8_t value = 0;
      bool ok = false;
      if (kind == 0) ok = core_.link.ReadLkByte(address, &value);
      else if (kind == 1) ok = core_.link.ReadKsRegister(address, &value);
      else ok = core_.link.ReadGotsMemoryByte(static_cast<uint32_t>((r / 16) * 256 + address), &value);
      // A byte that cannot be read shows as "xx" and the dump goes on, unlike DumpFile, which ends
      // at the first failure.
      if (ok) std::snprintf(text, sizeof text, "%02X", value);
      else std::snprintf(text, sizeof text, "xx");
      if (r < 16) grid->setItem(r + 1, col + 1, new QTableWidgetItem(text));
    }
    QCoreApplication::processEvents();
  }
  SetPanel(0, "Чтение закончено...");
  ui_->TabMemory->setEnabled(true);
}

// Saves a dump under a fixed name relative to the working folder, after a question. For kinds 0
// and 1 the size counts words, so 2048 gives a file of 4096 bytes; for kind 2 it counts bytes.
void TPuskoNal::DumpFile(int kind) {
  static const char* const kNames[] = {"LK.BIN", "KS.BIN", "GOTS.BIN"};
  DialogRequest question;
  question.caption = "ВНИМАНИЕ";
  question.text = std::string("Сохранить в файле \"") + kNames[kind] + "\" ?...";
  question.flags = MB_YESNO;
  if (foundation::RunDialog(question).button != IDYES) return;
  ui_->TabMemory->setEnabled(false);
  SetPanel(0, "Ждите...Выполняется чтение...");
  QCoreApplication::processEvents();
  std::string bytes;
  const int size = ui_->SpinSize->value();
  int n = 0;
  for (; n < size; ++n) {
    if (kind == 2) {
      uint8_t b = 0;
      if (!core_.link.ReadGotsRomByte(static_cast<uint32_t>(n), &b)) break;
      bytes.push_back(static_cast<char>(b));
      continue;
    }
    uint16_t w = 0;
    if (!(kind == 0 ? core_.link.ReadLkWord(static_cast<uint16_t>(n), &w)
                    : core_.link.ReadKsWord(static_cast<uint16_t>(n), &w)))
      break;
    // The low byte goes first: the word 0x120A is stored as 0A 12.
    bytes.push_back(static_cast<char>(w & 0xFF));
    bytes.push_back(static_cast<char>(w >> 8));
    if (n % 16 == 15) QCoreApplication::processEvents();
  }
  // The dump ends at the first failed read; the file holds what was read.
  int error = 0;
  if (!sys::WriteFileAtomically(kNames[kind], bytes, &error))
    foundation::MessageBoxText(std::string("Не удается записать файл ") + kNames[kind], MB_OK | MB_ICONERROR);
  SetPanel(0, kind == 0 ? "Чтение закончено..." + std::to_string(n) + " слов)" : std::string("Чтение закончено..."));
  ui_->TabMemory->setEnabled(true);
}

// Kind 1 comes from ButtonUpdateLk and 0 from ButtonUpdateKs. "No" to the question still goes on,
// only without comparing the board identifiers; Cancel leaves.
void TPuskoNal::StartUpdate(uint8_t kind) {
  DialogRequest question;
  question.caption = "ВНИМАНИЕ";
  question.text = "Проверять идентификаторы плат?";
  question.flags = MB_YESNOCANCEL;
  const int answer = foundation::RunDialog(question).button;
  if (answer == IDCANCEL) return;
  DialogRequest open;
  open.kind = "openfile";
  open.text = "Intel HEX files (*.HEX)|*.HEX";
  open.value = update_folder_;
  const DialogAnswer chosen = foundation::RunDialog(open);
  if (chosen.button != IDOK || chosen.value.empty()) return;
  // The folder is kept with its closing slash and offered at the next update. A path without a
  // slash leaves the earlier folder.
  const size_t slash = chosen.value.rfind('/');
  if (slash != std::string::npos) update_folder_ = chosen.value.substr(0, slash + 1);
  // The load runs on its own thread while this window waits: the timer
  // polls of the lift windows (the link check, the live view, the signal
  // monitor) hold off until it ends, so no exchange runs beside it on the
  // one connection.
  lift::LinkSeries series;
  auto form = std::make_unique<TFUpdate>(this, false, answer == IDYES, chosen.value, kind, core_.address());
  foundation::ExecModal(*form);
  // The form is destroyed before the global pointer is cleared, and series, declared earlier,
  // lasts until the function returns, so the polls stay off through both.
  form.reset();
  UpdateWindow = nullptr;
}

// Words 1 and 3 of the chosen controller give the text. If word 1 cannot be read the box shows
// "?", and if only word 3 fails the line about the page stands alone.
void TPuskoNal::BoardInfo(bool lk) {
  std::string text = "?";
  uint16_t word = 0;
  const bool ok = lk ? core_.link.ReadLkWord(1, &word) : core_.link.ReadKsWord(1, &word);
  if (ok) {
    text = word == 0x120A   ? "Программа расположена в нулевой странице\n"
           : word == 0x160A ? "Программа расположена на первой странице\n"
                            : "Странице не выбирается (предположительно нулевая)\n";
    uint16_t board = 0;
    if (lk ? core_.link.ReadLkWord(3, &board) : core_.link.ReadKsWord(3, &board)) {
      const uint8_t high = static_cast<uint8_t>(board >> 8);
      // The high byte must be the mark of the board that was asked; the low byte is then printed
      // in decimal as the version. For the lift controller 0x3012 gives version 18.
      if (high == (lk ? 0x30 : 0x39))
        text += std::string(lk ? "Плата лифтового контроллера\n" : "Плата контроллера связи\n") + "Версия платы: " +
                std::to_string(board & 0xFF);
      else
        text += "Версия платы не указана\n";
    }
  }
  DialogRequest r;
  r.caption = "Информация о плате";
  r.text = text;
  foundation::RunDialog(r);
}

// The first exchange with the device happens here and only once: shown_once_ keeps a later show
// from opening the core again and overwriting edits.
void TPuskoNal::showEvent(QShowEvent* event) {
  devkit::TPollWindow::showEvent(event);
  if (shown_once_) return;
  shown_once_ = true;
  SetPageVisible(ui_->TabPorog, false);
  SetPageVisible(ui_->TabPorogLk, false);
  setWindowTitle(U("Пуско-наладочные работы: Адрес " + std::to_string(core_.address())));
  ui_->SpinAdr->setValue(core_.address());
  SetPanel(1, sys::FileExists(GetObjectFilePath(core_.object_index(), DefaultParamSetName(core_.address())))
                  ? "Файл для проверки найден..."
                  : "Нет файла для проверки...");
  // The fields restored from the settings go into the core before Open, since ShowValues at the
  // end writes the core's values back over them.
  GatherValues();
  core_.Open();
  // Without a lift controller its lamps, version label and pages are hidden, which leaves the
  // parts that concern the link controller.
  if (core_.lk_present) {
    ui_->ButtonForeign->hide();
    UpdateAlarmCaptions();
  } else {
    for (QLabel* lamp : {ui_->LED_BTN1, ui_->LED_ULINE1, ui_->LED_ALARM1, ui_->LED_ENABLE1, ui_->LED_U1101, ui_->LED_IG1,
                         ui_->LED_ADR1, ui_->LED_IFGZ})
      lamp->hide();
    for (QWidget* page : {ui_->TabLiftType, ui_->TabDevices, ui_->TabIg, ui_->TabSignals, ui_->TabIfgz})
      SetPageVisible(page, false);
    ui_->LabelVersionLk->hide();
  }
  ShowValues();
}

// Called by the 10 ms poll. An enabled ButtonStop is the running state, so a tick that arrives
// outside a check does no exchange.
void TPuskoNal::Tick() {
  // No poll step while another series of exchanges is under way.
  if (lift::LinkSeriesRunning()) return;
  if (ui_->ButtonStop->isEnabled()) ManualExchange();
}

// The monitor and the live view are stopped first, because both use the link, and Release comes
// last. Stopping the live view also enables the controls it had locked, before StoreForm saves the
// form.
void TPuskoNal::FormClose() {
  // The frame has stopped the link check's poll.
  if (SigMon) SigMon->close();
  if (live_->core().Running()) live_->StopClick();
  ui_->ButtonStart->setEnabled(true);
  ui_->ButtonStop->setEnabled(false);
  devkit::TPollWindow::FormClose();
  if (ParamsIni) foundation::StoreForm(*ParamsIni, this);
  Release();
}

// Ctrl+M reveals the memory page and goes to it; other keys are left to the base window.
void TPuskoNal::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_M && (event->modifiers() & Qt::ControlModifier)) {
    SetPageVisible(ui_->TabMemory, true);
    ui_->PageControl->setCurrentWidget(ui_->TabMemory);
    return;
  }
  devkit::TPollWindow::keyPressEvent(event);
}

// Turns the pages in a ring and passes over hidden ones: with 5 pages, scrolling up from the first
// gives (0 - 1 + 5) % 5 = 4. Adding n keeps the index from going negative, and at most n steps are
// tried, so the loop ends even if no other page is visible.
void TPuskoNal::wheelEvent(QWheelEvent* event) {
  QTabWidget* tabs = ui_->PageControl;
  const int n = tabs->count();
  const int step = event->angleDelta().y() < 0 ? 1 : -1;
  int index = tabs->currentIndex();
  for (int i = 0; i < n; ++i) {
    index = (index + step + n) % n;
    if (tabs->isTabVisible(index)) break;
  }
  tabs->setCurrentIndex(index);
  event->accept();
}

namespace lift_ui {

// Runs the window modally and returns its result. The window is destroyed while PuskoNal still
// points to it, and the pointer is cleared right after.
int OpenCommissioningWindow(QWidget* owner, int32_t object_index, uint8_t line_address) {
  auto form = std::make_unique<TPuskoNal>(owner, object_index, line_address);
  PuskoNal = form.get();
  const int result = foundation::ExecModal(*form);
  form.reset();
  PuskoNal = nullptr;
  return result;
}

}  // namespace lift_ui

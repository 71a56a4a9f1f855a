// The workbench's periodic transmission: the page "Периодический пакет"
// with its packet and the carrier frequency of the sending TDV-E, the
// reading commands of "Выполнить" that start a periodic packet, and the
// buttons of the state page that clear and initialise the block.

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/dialog_seam.h"
#include "foundation/input_dialogs.h"
#include "foundation/number_text.h"
#include "foundation/text_hex.h"
#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"
#include "radiobench/ui/gpne_form.h"
#include "radio/frames/block_id_field.h"
#include "radio/packet_format.h"

namespace {

// The carrier frequencies a divider word of 97..3902 gives, in MHz.
constexpr double kPeriodicLowestMhz = 430.2425;
// Both limits fit 430 + 0.0025 × word: 97 gives 430.2425 and 3902 gives 439.755. If the word range
// changes, these two have to change with it.
constexpr double kPeriodicHighestMhz = 439.755;

int PeriodicBox(const std::string& text, const std::string& caption, unsigned flags) {
  DialogRequest box;
  box.caption = caption;
  box.text = text;
  box.flags = flags;
  return foundation::RunDialog(box).button;
}

}  // namespace

// Adds to widgets that must already exist: TabSheetSend, mRun, TabSheetState and PanelErrorCRC.
// The settings must be loaded before it too, as the packet text and the CRC box take their first
// values from them.
void TGpnE::InstallPeriodicPage() {
  auto* send = new QVBoxLayout(TabSheetSend);
  PageControlSend = new QTabWidget(TabSheetSend);
  PageControlSend->setObjectName("PageControlSend");
  send->addWidget(PageControlSend);
  TabSheetPeriodic = new QWidget(PageControlSend);
  TabSheetPeriodic->setObjectName("TabSheetPeriodic");
  PageControlSend->addTab(TabSheetPeriodic, foundation::U("Периодический пакет"));
  // The tab is hidden, not left out, so its widgets exist in either case. The commands of
  // "Выполнить" rely on this: they call ShowPeriodicRunning, which uses the start and stop buttons
  // without a null test.
  PageControlSend->setTabVisible(PageControlSend->indexOf(TabSheetPeriodic), bench_.periodic_page_visible());

  auto* page = new QVBoxLayout(TabSheetPeriodic);
  page->addWidget(new QLabel(foundation::U("Байты радиопакета через запятую"), TabSheetPeriodic));
  EditPeriodicPacket = new QLineEdit(foundation::U(settings_.edit_periodic_packet), TabSheetPeriodic);
  EditPeriodicPacket->setObjectName("EditPeriodicPacket");
  page->addWidget(EditPeriodicPacket);
  CheckBoxPeriodicCrc = new QCheckBox(foundation::U("Добавить CRC"), TabSheetPeriodic);
  CheckBoxPeriodicCrc->setObjectName("CheckBoxPeriodicCrc");
  CheckBoxPeriodicCrc->setChecked(settings_.periodic_crc);
  page->addWidget(CheckBoxPeriodicCrc);
  auto* buttons = new QHBoxLayout();
  BitBtnStartPeriodic = new QPushButton(foundation::U("Начать передачу"), TabSheetPeriodic);
  BitBtnStartPeriodic->setObjectName("BitBtnStartPeriodic");
  BitBtnStopPeriodic = new QPushButton(foundation::U("Остановить передачу"), TabSheetPeriodic);
  BitBtnStopPeriodic->setObjectName("BitBtnStopPeriodic");
  // Nothing has been started yet; ShowPeriodicRunning(true) enables it after a successful start.
  BitBtnStopPeriodic->setEnabled(false);
  buttons->addWidget(BitBtnStartPeriodic);
  buttons->addWidget(BitBtnStopPeriodic);
  page->addLayout(buttons);
  connect(BitBtnStartPeriodic, &QPushButton::clicked, this, [this] { BitBtnStartPeriodicClick(); });
  connect(BitBtnStopPeriodic, &QPushButton::clicked, this, [this] { BitBtnStopPeriodicClick(); });

  auto* carrier = new QGroupBox(foundation::U("Установка несущей частоты"), TabSheetPeriodic);
  carrier->setObjectName("GroupBoxCarrier");
  auto* row = new QHBoxLayout(carrier);
  // Creates one button of the carrier row. The inner lambda copies the method pointer, so the
  // connection stays valid after this function returns.
  const auto button = [this, carrier, row](const char* name, const char* caption, void (TGpnE::*run)()) {
    auto* b = new QPushButton(foundation::U(caption), carrier);
    b->setObjectName(name);
    row->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, run] { (this->*run)(); });
    return b;
  };
  ButtonF439 = button("ButtonF439", "439.00 МГц", &TGpnE::ButtonF439Click);
  ButtonF433 = button("ButtonF433", "433.92 МГц", &TGpnE::ButtonF433Click);
  ButtonFSel = button("ButtonFSel", "Задать", &TGpnE::ButtonFSelClick);
  ButtonFEprom = button("ButtonFEprom", "По умолчанию", &TGpnE::ButtonFEpromClick);
  page->addWidget(carrier);
  page->addStretch();

  // "Выполнить": the readings that start a periodic packet.
  const auto item = [this](const char* name, const char* caption, void (TGpnE::*run)()) {
    QAction* a = mRun->addAction(foundation::U(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
    return a;
  };
  mAutoReadAnyFr = item("mAutoReadAnyFr", "Считывание на произвольной частоте...", &TGpnE::mAutoReadAnyFrClick);
  pmReadOne = item("pmReadOne", "Считывание данных с одного радиоблока", &TGpnE::pmReadOneClick);
  pmAutoReadOne = item("pmAutoReadOne", "Однократное считывание данных", &TGpnE::pmAutoReadOneClick);

  // The state page: the block's receive buffer and radio interface.
  if (auto* state = qobject_cast<QBoxLayout*>(TabSheetState->layout())) {
    auto* line = new QHBoxLayout();
    ButtonReset = new QPushButton(foundation::U("Очистка"), TabSheetState);
    ButtonReset->setObjectName("ButtonReset");
    ButtonReset->setToolTip(foundation::U("Очистить приемный буфер блока"));
    ButtonInit = new QPushButton(foundation::U("Инициализация"), TabSheetState);
    ButtonInit->setObjectName("ButtonInit");
    ButtonInit->setToolTip(foundation::U("Выполнить инициализацию радиоинтерфейса блока"));
    line->addWidget(ButtonReset);
    line->addWidget(ButtonInit);
    line->addStretch();
    // Inserted before the last item of the state page's layout, which therefore stays at the
    // bottom.
    state->insertLayout(state->count() - 1, line);
    connect(ButtonReset, &QPushButton::clicked, this, [this] { ButtonResetClick(); });
    connect(ButtonInit, &QPushButton::clicked, this, [this] { ButtonInitClick(); });
  }
  SpeedButtonZero = new QPushButton(foundation::U("Очистить статистику"), PanelErrorCRC);
  SpeedButtonZero->setObjectName("SpeedButtonZero");
  if (PanelErrorCRC->layout()) PanelErrorCRC->layout()->addWidget(SpeedButtonZero);
  // Shares ButtonReset's handler, so it also sends the block command and does not merely zero the
  // count on screen.
  connect(SpeedButtonZero, &QPushButton::clicked, this, [this] { ButtonResetClick(); });
}

// Keeps exactly one of the two buttons enabled. It is called after a start or stop has succeeded,
// so a refused command leaves the buttons as they were.
void TGpnE::ShowPeriodicRunning(bool running) {
  BitBtnStartPeriodic->setEnabled(!running);
  BitBtnStopPeriodic->setEnabled(running);
}

// Sends the typed bytes as a periodic packet. Text that cannot be converted within kAreaSize bytes
// is refused with a message, and empty text is ignored silently.
void TGpnE::BitBtnStartPeriodicClick() {
  std::optional<std::vector<uint8_t>> typed =
      HexTextToBytes(EditPeriodicPacket->text().toStdString(), BUFFER_PACKET::kAreaSize);
  if (!typed) {
    RefuseLongPacket(BUFFER_PACKET::kAreaSize);
    return;
  }
  std::vector<uint8_t> packet = std::move(*typed);
  // Must come before the CRC step: with the box checked, an empty packet would otherwise become a
  // packet of one CRC byte.
  if (packet.empty()) return;
  // The CRC is computed over the typed bytes alone and then appended as the last byte, so three
  // typed bytes make a packet of four.
  if (CheckBoxPeriodicCrc->isChecked()) packet.push_back(radio::Crc8Maxim(packet, packet.size()));
  if (send_path_.StartPeriodicPacket(send_path_.DefaultSendInfo(), packet,
                                     radio::PeriodicPeriodWord(bench_.firmware_major())))
    ShowPeriodicRunning(true);
}

// A period of 0 is the stop command. If SetPeriodicPeriod refuses, the stop button stays enabled
// and can be pressed again.
void TGpnE::BitBtnStopPeriodicClick() {
  if (SetPeriodicPeriod(send_path_.DefaultSendInfo(), 0)) ShowPeriodicRunning(false);
}

// Returns false without sending while the send path is counting down or when there are no
// receivers; only route.Source is used to pick the receiver.
bool TGpnE::SetPeriodicPeriod(const TTDVE& route, uint16_t period) {
  if (send_path_.busy_countdown != 0 || !receivers_) return false;
  return receivers_->SetPeriodicPeriod(route.Source, period);
}

// Unlike SetPeriodicPeriod, reading does not look at the send path's countdown. Without receivers
// the result is empty, which differs from a period of 0.
std::optional<uint16_t> TGpnE::GetPeriodicPeriod(const TTDVE& route) const {
  if (!receivers_) return std::nullopt;
  return receivers_->GetPeriodicPeriod(route.Source);
}

// Starts the periodic packet that asks for one block. The number goes low byte first: Number
// 0x1234 and Year 20 give the bytes 5, 0, 0x34, 0x12, 20. On failure it returns false before
// touching the buttons or the page.
bool TGpnE::StartPeriodicSend(const BLOCK_ID& id) {
  const std::array<uint8_t, 5> packet{5, 0, static_cast<uint8_t>(id.Number & 0xFF),
                                      static_cast<uint8_t>(id.Number >> 8), id.Year};
  if (!send_path_.StartPeriodicPacket(send_path_.DefaultSendInfo(), packet,
                                      radio::PeriodicPeriodWord(bench_.firmware_major())))
    return false;
  ShowPeriodicRunning(true);
  PageControl1->setCurrentWidget(TabSheetPackets);
  return true;
}

// The id is stored before the start, so pmReadOneClick offers it next time even if the start
// fails.
bool TGpnE::StartSingleReading(uint32_t id) {
  settings_.one_id = radio::BlockIdToText(BLOCK_ID::FromValue(id));
  return StartPeriodicSend(BLOCK_ID::FromValue(id));
}

// Offers the last block id for editing. Cancel or unreadable text leaves the stored id alone; a
// valid one is stored as BlockIdToText writes it, not as it was typed.
void TGpnE::pmReadOneClick() {
  std::string text = settings_.one_id;
  if (InputStringWithPrompt("Номер радиоблока", "Введите номер", text, 400, 0, false, false) != IDOK) return;
  const std::optional<BLOCK_ID> block = radio_frames::ReadBlockIdField(text);
  if (!block) {
    RefuseBlockIdText(text);
    return;
  }
  settings_.one_id = radio::BlockIdToText(*block);
  StartPeriodicSend(*block);
}

// Nothing on screen changes unless the wake transmission has started.
void TGpnE::pmAutoReadOneClick() {
  if (!StartWakeTransmission()) return;
  ShowPeriodicRunning(true);
  PageControl1->setCurrentWidget(TabSheetPackets);
}

void TGpnE::mAutoReadAnyFrClick() {
  std::string text = "1728";
  if (InputString("Введите делитель 1728=(434.32)", text, 10, true, false) != IDOK) return;
  // The wake word is a 16-bit divider: a larger number is refused, not cut.
  const auto divider = foundation::ReadFieldInteger(text, 0, 65535);
  if (!divider) {
    PeriodicBox(foundation::FieldRangeMessage(text, 0, 65535), "Внимание", MB_OK | MB_ICONWARNING);
    return;
  }
  // The packet is the single byte 255; the typed divider travels beside it as a separate word. The
  // cast below loses nothing, because the range check has already limited the number to 65535. The
  // default 1728 is 430 + 1728 × 0.0025 = 434.32 MHz, as the prompt says.
  const std::array<uint8_t, 1> wake{255};
  if (!send_path_.StartPeriodicPacketWords(send_path_.DefaultSendInfo(), wake,
                                           radio::PeriodicPeriodWord(bench_.firmware_major()),
                                           static_cast<uint16_t>(*divider)))
    return;
  ShowPeriodicRunning(true);
  PageControl1->setCurrentWidget(TabSheetPackets);
}

// Common end of the three buttons that name a frequency: `done` is shown on success, otherwise the
// error text.
void TGpnE::SetCarrierFrequency(double mhz, const std::string& done) {
  ShowStatus(send_path_.SetReceiverFrequency(send_path_.DefaultSendInfo(), mhz) ? done
                                                                                 : "Ошибка установки частоты...");
}

void TGpnE::ButtonF439Click() { SetCarrierFrequency(439.00, "Установлена частота 439.00 МГц"); }

void TGpnE::ButtonF433Click() { SetCarrierFrequency(433.92, "Установлена частота 433.92 МГц"); }

// Takes a frequency within the two limits, so 433.92 passes and 440 is refused. The refusal goes
// to the status line, not to a message box as for the divider.
void TGpnE::ButtonFSelClick() {
  std::string text = "433.92";
  if (InputStringWithPrompt("Частота", "Введите частоту в МГц", text, 400, 0, false, false) != IDOK) return;
  const auto mhz = foundation::ReadFieldDecimal(text, kPeriodicLowestMhz, kPeriodicHighestMhz);
  if (!mhz) {
    ShowStatus(foundation::FieldRangeMessage(text, kPeriodicLowestMhz, kPeriodicHighestMhz, 4));
    return;
  }
  // The full double is sent; the narrowing to float affects the status text alone.
  SetCarrierFrequency(*mhz, "Установлена частота " + FormatFloat2(static_cast<float>(*mhz)));
}

// Passes no frequency, so SetCarrierFrequency and its range play no part here.
void TGpnE::ButtonFEpromClick() {
  ShowStatus(send_path_.SetTdveDefaultFrequency(send_path_.DefaultSendInfo()) ? "Установлена частота по умолчанию..."
                                                                               : "Ошибка установки частоты...");
}

// Sends command 40 when there are receivers. The stored count and its label are zeroed together in
// either case, so they stay in step.
void TGpnE::ButtonResetClick() {
  if (receivers_) receivers_->MainLineCommand(40, bench_.line_address());
  receive_.ResetReceivedCount();
  LabelPacketCounter->setText("0");
}

// Differs from ButtonResetClick in the command number alone: 39 in place of 40.
void TGpnE::ButtonInitClick() {
  if (receivers_) receivers_->MainLineCommand(39, bench_.line_address());
  receive_.ResetReceivedCount();
  LabelPacketCounter->setText("0");
}

/*
 * Runs a tabbed test window for a serial line adapter and a small dialog for its parameter byte.
 * The test window's core does the work and holds the state, while the window passes clicks to it
 * and copies the results back: ShowSettings for what was read from the adapter, ShowPoll for what
 * changes with polling, ShowList for the text lines. Settings are read before the first tick
 * because they decide which pages are visible, and the tick is given the current page. The dialog
 * works alone on a byte its caller owns.
 */
#include "lines/ui/drbf_test_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"
#include "foundation/text_hex.h"
#include "foundation/ui/picture_file.h"
#include "lines/memory_cells.h"
#include "lines/ui/line_block_form.h"
#include "ui_drbf_param_form.h"
#include "ui_drbf_test_form.h"
#include "foundation/ui/qt_text.h"

TDrbfTestForm* DrbfTestForm = nullptr;

namespace {

using foundation::U;

// Panel 0 takes the core's status text as well as errors, and panel 1 the version. The 1000 ms is
// only the starting interval, as Tick sets a new one from the core.
devkit::PollWindowSetup Setup() {
  devkit::PollWindowSetup s;
  s.timer_ms = 1000;
  s.panel_widths = {300, 200, 50};
  s.error_panel = 0;
  s.holds_connection = true;
  return s;
}

void Lamp(QLabel* label, lines::Colour colour) { lines::PaintBackground(label, colour); }

}  // namespace

TDrbfTestForm::TDrbfTestForm(QWidget* owner, uint8_t address)
    : devkit::TPollWindow(owner, Setup()), ui_(std::make_unique<Ui::TDrbfTestForm>()), core_(address) {
  ui_->setupUi(this);
  ui_->MainLayout->addWidget(StatusPanels());
  ui_->Gauge->setRange(0, 100);
  // Hidden until ShowSettings learns from the core whether they apply.
  ui_->BtnVccOn->hide();
  ui_->BtnVccOff->hide();
  ui_->GroupThresholdExt->hide();
  auto* clear = new QAction(QString::fromUtf8("Очистить"), ui_->ListInfo);
  auto* receive = new QAction(QString::fromUtf8("Принимать текст"), ui_->ListInfo);
  receive->setObjectName("aReceiveText");
  receive->setCheckable(true);
  ui_->ListInfo->addAction(clear);
  ui_->ListInfo->addAction(receive);
  connect(clear, &QAction::triggered, this, [this] {
    core_.list().clear();
    ShowList();
  });
  connect(receive, &QAction::toggled, this, [this](bool on) { core_.receive_text = on; });
  connect(ui_->BtnReset, &QPushButton::clicked, this, [this] {
    if (!core_.ResetAdapter()) foundation::MessageBoxText("Ошибка сброса ДРБФ !", MB_OK | MB_ICONERROR);
  });
  connect(ui_->BtnWrite, &QPushButton::clicked, this, [this] { BtnWriteClick(); });
  connect(ui_->BtnLoopOn, &QPushButton::clicked, this, [this] {
    core_.SetLoop485(true);
    ShowPoll();
  });
  connect(ui_->BtnLoopOff, &QPushButton::clicked, this, [this] {
    core_.SetLoop485(false);
    ShowPoll();
  });
  // Wraps a button's action so that the status panel and the list are refreshed right after it,
  // without waiting for a tick. `f` is captured by value because the connection outlives both this
  // helper and its argument.
  auto action = [this](QPushButton* b, std::function<void()> f) {
    connect(b, &QPushButton::clicked, this, [this, f] {
      f();
      SetPanel(0, core_.status_text());
      ShowList();
    });
  };
  action(ui_->BtnRtsActive, [this] { core_.SetRts(true); });
  action(ui_->BtnRtsPassive, [this] { core_.SetRts(false); });
  action(ui_->BtnVccOn, [this] { core_.SetVcc(true); });
  action(ui_->BtnVccOff, [this] { core_.SetVcc(false); });
  action(ui_->BtnStopTx, [this] { core_.StopTransmission(true); });
  action(ui_->BtnResumeTx, [this] { core_.StopTransmission(false); });
  action(ui_->BtnClearReceiver, [this] { core_.ClearReceiver(); });
  action(ui_->BtnReceive, [this] { core_.ReceiveByte(); });
  // `next` starts as the byte in the box and SendByte may replace it; if it is left alone, the box
  // keeps its value.
  action(ui_->BtnSend, [this] {
    uint8_t next = static_cast<uint8_t>(ui_->SpinByte->value());
    core_.SendByte(next, ui_->CheckAdvance->isChecked(), &next);
    ui_->SpinByte->setValue(next);
  });
  connect(ui_->BtnPacket, &QPushButton::clicked, this, [this] { BtnPacketClick(); });
  // The mask keeps the text to two hex digits, so 10 shows as 0x0A and 255 as 0xFF.
  connect(ui_->SpinByte, &QSpinBox::valueChanged, this,
          [this](int v) { ui_->LabelByteHex->setText(QString::asprintf("0x%02X", v & 0xFF)); });
  connect(ui_->BtnWriteSerial, &QPushButton::clicked, this, [this] {
    // Two failures are told apart: a filled `refusal` means the typed text was rejected and gives
    // a warning, while an empty one with a write state other than kWritten gives the error text.
    // ShowSettings runs after either, and after success.
    std::string refusal;
    if (!core_.WriteSerialNumber(ui_->EditPrefix->text().toStdString(), ui_->EditNumber->text().toStdString(),
                                 &refusal) &&
        !refusal.empty()) {
      foundation::MessageBoxCaption("Неправильные данные", refusal, MB_OK | MB_ICONWARNING);
    } else if (refusal.empty() && core_.serial_write() != lines::CellsWrite::kWritten) {
      ShowErrorMessage("%s", lines::SerialNotWrittenText(core_.serial_write()).c_str());
    }
    ShowSettings();
  });
  // Connected before the first ShowSettings, so a page switch made there by code also goes through
  // PageShown.
  connect(ui_->PageControl, &QTabWidget::currentChanged, this, [this](int index) { PageShown(index); });
  // Reference pictures from the program's folder, when there.
  const std::string bmp = QCoreApplication::applicationDirPath().toStdString() + "/BMP/";
  const std::pair<QLabel*, const char*> pictures[] = {{ui_->PictureConnector, "Connector DRBF.bmp"},
                                                      {ui_->PictureCable, "FNVD-PC.bmp"},
                                                      {ui_->PictureJumper, "Jumper DRBF.bmp"}};
  for (auto [label, file] : pictures) {
    QPixmap picture;
    if (foundation::LoadPictureFile(bmp + file, picture)) label->setPixmap(picture);
  }

  // The order matters: the visible pages depend on the settings read, and Tick passes the current
  // page to the core. The direct Tick fills the window without waiting for the first timer
  // interval, and ShowSettings is repeated to pick up what FinishOpening may have changed in the
  // core.
  core_.ReadSettings();
  ShowSettings();
  StartPolling();
  Tick();
  core_.FinishOpening();
  ShowSettings();
}

TDrbfTestForm::~TDrbfTestForm() = default;

void TDrbfTestForm::ShowSettings() {
  ui_->LabelModel->setText(U(core_.model_text()));
  SetPanel(1, core_.version_text());
  const auto visible = core_.pages_visible();
  // `visible` is indexed by tab position, so the tabs must stand in the order of DrbfTest::Page.
  const bool move = !visible[ui_->PageControl->currentIndex()];
  // Done before and again after the visibility loop: tabs change one at a time, and Qt picks
  // another tab itself when the current one is hidden, so the second call settles on the start
  // page.
  if (move) ui_->PageControl->setCurrentIndex(core_.start_page());
  for (int p = 0; p < lines::DrbfTest::kPages; ++p) ui_->PageControl->setTabVisible(p, visible[p]);
  if (move) ui_->PageControl->setCurrentIndex(core_.start_page());
  ui_->GroupInterface->setVisible(core_.interface_visible());
  ui_->CheckInverter->setVisible(core_.interface_visible());
  ui_->CheckSevenBit->setVisible(core_.interface_visible());
  ui_->BtnVccOn->setVisible(core_.vcc_visible());
  ui_->BtnVccOff->setVisible(core_.vcc_visible());
  ui_->StateLamp0->setText(U(core_.cts_text()));
  ui_->StateLamp1->setText(U(core_.rts_text()));
  ui_->ComboBaud->setCurrentIndex(core_.params().baud);
  ui_->ComboFlow->setCurrentIndex(core_.params().flow);
  ui_->ComboParity->setCurrentIndex(core_.params().parity);
  // Bit 0 is the combo item, bit 1 the inverter, bit 2 the seven-bit box: a byte of 5 selects item
  // 1, leaves the inverter off and ticks seven-bit.
  ui_->ComboInterface->setCurrentIndex(core_.interface_byte() & 1);
  ui_->CheckInverter->setChecked(core_.interface_byte() & 2);
  ui_->CheckSevenBit->setChecked(core_.interface_byte() & 4);
  // One of the two threshold groups is visible at a time, and BtnWriteClick picks the combo to
  // read by the same test.
  ui_->GroupThreshold->setVisible(!core_.extended_threshold());
  ui_->GroupThresholdExt->setVisible(core_.extended_threshold());
  (core_.extended_threshold() ? ui_->ComboThresholdExt : ui_->ComboThreshold)->setCurrentIndex(core_.threshold_item());
  ui_->LabelTxSize->setText(U(core_.tx_size_text()));
  ui_->LabelRxSize->setText(U(core_.rx_size_text()));
  // A serial number that was read but is bad brings its page to the front; one that was not read
  // leaves the page and the fields alone.
  if (core_.serial_read() && core_.serial_bad()) ui_->PageControl->setCurrentWidget(ui_->PageSerial);
  if (core_.serial_read() && !core_.serial_bad()) {
    ui_->EditPrefix->setText(U(core_.serial_prefix()));
    ui_->EditNumber->setText(U(core_.serial_number()));
    // A good number locks the write button; Ctrl+S in keyPressEvent unlocks it until ShowSettings
    // next finds a good number.
    ui_->BtnWriteSerial->setEnabled(false);
  }
}

void TDrbfTestForm::Tick() {
  // The core returns the pause until the next tick, so the polling pace can change from tick to
  // tick.
  const int interval = core_.Tick(static_cast<lines::DrbfTest::Page>(ui_->PageControl->currentIndex()));
  PollTimer()->setInterval(interval);
  ShowPoll();
}

void TDrbfTestForm::ShowPoll() {
  ui_->LabelVoltage->setText(U(core_.voltage_text()));
  // Two sets of labels show the same five lamps, so entry i of both arrays must match the core's
  // lamp i.
  QLabel* state[] = {ui_->StateLamp0, ui_->StateLamp1, ui_->StateLamp2, ui_->StateLamp3, ui_->StateLamp4};
  QLabel* manual[] = {ui_->ManualLamp0, ui_->ManualLamp1, ui_->ManualLamp2, ui_->ManualLamp3, ui_->ManualLamp4};
  for (int i = 0; i < 5; ++i) {
    Lamp(state[i], core_.lamps()[i]);
    Lamp(manual[i], core_.lamps()[i]);
  }
  ui_->LabelRxCount->setText(U(core_.rx_count_text()));
  ui_->LabelRxCount2->setText(U(core_.rx_count_text()));
  ui_->LabelTxCount->setText(U(core_.tx_count_text()));
  ui_->LabelTxCount2->setText(U(core_.tx_count_text()));
  ui_->PictureTx->setText(core_.loop_tx_on() ? "●" : "○");
  ui_->LabelTxOk->setVisible(core_.loop_tx_on());
  ui_->PictureRts->setText(core_.loop_rts_on() ? "●" : "○");
  ui_->LabelRtsOk->setVisible(core_.loop_rts_on());
  ui_->LabelLoop485->setText(U(core_.loop485_text()));
  Lamp(ui_->LabelLoop485, core_.loop485_colour());
  // Hidden up to a count of 2, shown from 3 on.
  ui_->PictureLoop485->setVisible(core_.picture_counter() > 2);
  ui_->BtnLoopOn->setChecked(core_.loop485_on());
  ui_->BtnLoopOff->setChecked(!core_.loop485_on());
  ui_->LabelActive->setText(U(core_.active_time_text()));
  ui_->LabelPassive->setText(U(core_.passive_time_text()));
  lines::PaintText(ui_->LabelActive, core_.timing_colour());
  lines::PaintText(ui_->LabelPassive, core_.timing_colour());
  QLabel* tem[] = {ui_->TemLamp0, ui_->TemLamp1, ui_->TemLamp2, ui_->TemLamp3,
                   ui_->TemLamp4, ui_->TemLamp5, ui_->TemLamp6, ui_->TemLamp7};
  // kTem05Lamps must not exceed the eight labels listed above.
  for (int i = 0; i < lines::DrbfTest::kTem05Lamps; ++i) Lamp(tem[i], core_.tem05_lamps()[i]);
  ShowList();
  ui_->Gauge->setValue(static_cast<int>(core_.quality()));
}

void TDrbfTestForm::ShowList() {
  const auto& list = core_.list();
  // An equal count and an equal last line are taken as nothing to redraw, which keeps the user's
  // scroll position and selection during polling. The empty test comes before back(), which needs
  // an element; an empty list goes on to the clear.
  if (ui_->ListInfo->count() == static_cast<int>(list.size()) && !list.empty() &&
      ui_->ListInfo->item(ui_->ListInfo->count() - 1)->text() == U(list.back()))
    return;
  ui_->ListInfo->clear();
  for (const auto& line : list) ui_->ListInfo->addItem(U(line));
}

// The two loop pages get their own core call on arrival, and the redraw at the end runs for any
// page, so fresh values appear without waiting for a tick.
void TDrbfTestForm::PageShown(int index) {
  if (index == lines::DrbfTest::kLoop485) core_.QueryLoop485();
  if (index == lines::DrbfTest::kLoop232) {
    core_.ShowLoop232Page();
    SetPanel(0, core_.status_text());
  }
  ShowPoll();
}

void TDrbfTestForm::BtnWriteClick() {
  lines::DrbfSerialParams params{ui_->ComboBaud->currentIndex(), ui_->ComboFlow->currentIndex(),
                                 ui_->ComboParity->currentIndex()};
  const int threshold =
      (core_.extended_threshold() ? ui_->ComboThresholdExt : ui_->ComboThreshold)->currentIndex();
  // The returned flag asks for the jumper reminder. It is tested apart from settings_not_read, so
  // neither box suppresses the other.
  const bool jumper = core_.WriteSettings(params, ui_->ComboInterface->currentIndex() == 1,
                                          ui_->CheckInverter->isChecked(), ui_->CheckSevenBit->isChecked(), threshold);
  SetPanel(0, core_.status_text());
  if (core_.settings_not_read()) {
    DialogRequest request;
    request.caption = "ВНИМАНИЕ";
    request.text = core_.status_text();
    request.flags = MB_OK | MB_ICONERROR;
    foundation::RunDialog(request);
  }
  if (jumper) {
    DialogRequest request;
    request.caption = "ВНИМАНИЕ";
    request.text = "При смене типа интерфейса требуется перестановка\nуправляющей перемычки на плате ДРБФ...";
    request.flags = MB_OK | MB_ICONWARNING;
    foundation::RunDialog(request);
  }
  // Reading again after the write makes the controls show what the core now holds, not the choices
  // just made.
  core_.ReadSettings();
  ShowSettings();
}

void TDrbfTestForm::BtnPacketClick() {
  DialogRequest request;
  request.kind = "input";
  request.caption = "Послать пакет";
  request.text = "HEX байты через запятую";
  request.value = core_.packet_text();
  // Cancel leaves before SendPacket, so the core is not given the edited text.
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return;
  // A packet longer than the box takes is refused whole: no byte of it
  // goes out (the text stays for the next try).
  if (!core_.SendPacket(answer.value)) {
    foundation::MessageBoxText(CommaHexPacketRefusal(), MB_OK | MB_ICONERROR);
    return;
  }
  ShowList();
}

void TDrbfTestForm::keyPressEvent(QKeyEvent* event) {
  // The modifiers are compared for equality, so Ctrl+Shift+S goes to the base class like other
  // keys.
  if (event->key() == Qt::Key_S && event->modifiers() == Qt::ControlModifier) {
    ui_->BtnWriteSerial->setEnabled(true);
    return;
  }
  devkit::TPollWindow::keyPressEvent(event);
}

// Splits the byte into three combo indices and joins them again on OK, so the item order in the
// layout is part of the encoding. `params` is kept as a pointer and must outlive the dialog; null
// is shown as byte 0, and OK then stores nothing.
TDRBFParamForm::TDRBFParamForm(QWidget* owner, uint8_t* params, uint8_t address)
    : QDialog(owner), ui_(std::make_unique<Ui::TDRBFParamForm>()), params_(params) {
  ui_->setupUi(this);
  setWindowTitle(QString::asprintf("Параметры ДРБФ, адрес=%u", static_cast<unsigned>(address)));
  const auto p = lines::DrbfSerialParams::FromByte(params_ ? *params_ : 0);
  ui_->ComboBaud->setCurrentIndex(p.baud);
  ui_->ComboFlow->setCurrentIndex(p.flow);
  ui_->ComboParity->setCurrentIndex(p.parity);
  connect(ui_->BtnOk, &QPushButton::clicked, this, [this] {
    // Stored only on OK and before accept(), so after Cancel EditDrbfParams still finds the byte
    // it read.
    if (params_)
      *params_ = lines::DrbfSerialParams{ui_->ComboBaud->currentIndex(), ui_->ComboFlow->currentIndex(),
                                         ui_->ComboParity->currentIndex()}
                     .ToByte();
    accept();
  });
  connect(ui_->BtnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

TDRBFParamForm::~TDRBFParamForm() = default;

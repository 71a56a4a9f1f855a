/*
 * Connects the widgets of the generated layout with a GevTest core that talks to the block. The
 * constructor wires the signals, opens the block, fills the pages from what was read and only then
 * starts polling. Each tick copies the operator's choices into the core, polls for the page in
 * front and shows the resulting texts. Writes of ranges, filters and calibration go through the
 * core and are followed by a refill from its state, so the controls return to what the core holds.
 */
#include "lines/ui/gev_test_form.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>

#include "devkit/ui/pumped_waits.h"
#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"
#include "foundation/my_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/window_params.h"
#include "lines/memory_cells.h"
#include "lines/ui/line_block_form.h"
#include "ui_gev_test_form.h"
#include "foundation/ui/qt_text.h"

TGevTestForm* GevTestForm = nullptr;

namespace {

using foundation::U;

devkit::PollWindowSetup GevSetup() {
  devkit::PollWindowSetup setup;
  setup.timer_ms = lines::GevTest::kTimerMs;
  setup.panel_widths = {300, 50};
  setup.message_panel = 0;
  setup.holds_connection = true;
  return setup;
}

// Two upper-case digits with a leading zero: 10 gives "0A".
QString Hex2(int byte) { return QString("%1").arg(byte, 2, 16, QChar('0')).toUpper(); }

}  // namespace

TGevTestForm::TGevTestForm(QWidget* owner, uint8_t address)
    : devkit::TPollWindow(owner, GevSetup()), ui_(std::make_unique<Ui::TGevTestForm>()), core_(address) {
  ui_->setupUi(this);
  ui_->MainLayout->addWidget(StatusPanels());
  StatusPanels()->setToolTip(QString::fromUtf8("ОК."));
  // The core's pauses turn the event loop until the time is up, so the window still repaints and
  // answers while the block is given its time. Handlers can therefore run in the middle of a core
  // call.
  core_.wait = [](int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
  };
  LabelCode = {ui_->LabelCode1, ui_->LabelCode2, ui_->LabelCode3, ui_->LabelCode4,
               ui_->LabelCode5, ui_->LabelCode6, ui_->LabelCode7, ui_->LabelCode8};
  LabelResult = {ui_->LabelResult1, ui_->LabelResult2, ui_->LabelResult3, ui_->LabelResult4,
                 ui_->LabelResult5, ui_->LabelResult6, ui_->LabelResult7, ui_->LabelResult8};
  ProgressBar = {ui_->ProgressBar1, ui_->ProgressBar2, ui_->ProgressBar3, ui_->ProgressBar4,
                 ui_->ProgressBar5, ui_->ProgressBar6, ui_->ProgressBar7, ui_->ProgressBar8};
  CheckBoxFilter = {ui_->CheckBoxFilter1, ui_->CheckBoxFilter2, ui_->CheckBoxFilter3, ui_->CheckBoxFilter4,
                    ui_->CheckBoxFilter5, ui_->CheckBoxFilter6, ui_->CheckBoxFilter7, ui_->CheckBoxFilter8};
  StringGrid1 = ui_->StringGrid1;
  GridCalib = ui_->GridCalib;
  for (QProgressBar* bar : ProgressBar) lines::PaintBackground(bar, lines::Colour::kWhite);

  // Grid headings: "X0".."XF" across, "0X".."FX" down.
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  for (int i = 0; i < 16; ++i) {
    const QString digit = QString::number(i, 16).toUpper();
    StringGrid1->setItem(0, i + 1, new QTableWidgetItem("X" + digit));
    StringGrid1->setItem(i + 1, 0, new QTableWidgetItem(digit + "X"));
  }
  auto* remove = new QAction(QString::fromUtf8("Удалить"), GridCalib);
  remove->setObjectName("mDelete");
  auto* add = new QAction(QString::fromUtf8("Добавить"), GridCalib);
  add->setObjectName("mAdd");
  GridCalib->addAction(remove);
  GridCalib->addAction(add);
  // currentRow is -1 when no cell is current, and then nothing is removed.
  connect(remove, &QAction::triggered, this, [this] {
    if (GridCalib->currentRow() >= 0) GridCalib->removeRow(GridCalib->currentRow());
  });
  // Adding stops at four rows: with three present a fourth is appended, with four the command does
  // nothing.
  connect(add, &QAction::triggered, this, [this] {
    if (GridCalib->rowCount() <= 3) GridCalib->insertRow(GridCalib->rowCount());
  });

  connect(StringGrid1, &QTableWidget::cellClicked, this, [this](int r, int c) { GridClick(r, c); });
  connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this](int r, int c) { GridDoubleClick(r, c); });
  connect(ui_->BtnWriteSerial, &QPushButton::clicked, this, [this] { BtnWriteSerialClick(); });
  connect(ui_->BtnApply, &QPushButton::clicked, this, [this] { BtnApplyClick(); });
  connect(ui_->BtnReadRanges, &QPushButton::clicked, this, [this] { BtnReadRangesClick(); });
  connect(ui_->BtnWriteRanges, &QPushButton::clicked, this, [this] { BtnWriteRangesClick(); });
  connect(ui_->BtnClear, &QPushButton::clicked, this, [this] {
    core_.ClearPlot();
    DrawPlot();
  });
  connect(ui_->BtnClose, &QPushButton::clicked, this, [this] { close(); });
  connect(ui_->SpinCalibChannel, qOverload<int>(&QSpinBox::valueChanged), this,
          [this](int n) { ShowCalibration(n - 1); });
  // Only the log file's name is renewed here; the period itself is picked up by the next
  // TimerTimer.
  connect(ui_->SpinPeriod, qOverload<int>(&QSpinBox::valueChanged), this,
          [this](int) { SetPanel(1, lines::GevTest::LogPath()); });
  // activated comes from the operator's choice alone, so setting the index from the core below
  // does not write the threshold back to the block.
  connect(ui_->ComboThreshold, qOverload<int>(&QComboBox::activated), this,
          [this](int index) { core_.SetThreshold(index); });
  for (QCheckBox* box : CheckBoxFilter)
    connect(box, &QCheckBox::clicked, this, [this] { FilterClick(); });
  // Connected before the opening reads, so the switch to the serial page at the end of the
  // constructor also passes through PageShown.
  connect(ui_->PageControl1, &QTabWidget::currentChanged, this, [this](int index) { PageShown(index); });

  // The opening reads take the program's events while a silent block is
  // awaited, as the ticks do.
  std::string caption;
  devkit::RunWithPumpedWaits(*this, [this, &caption] { caption = core_.Open(); });
  setWindowTitle(U(caption));
  // Asked only after Open. Hiding a tab does not shift the indices of the others, which TimerTimer
  // and PageShown rely on.
  ui_->PageControl1->setTabVisible(lines::GevTest::kConfiguration, core_.configuration_visible());
  ShowSerial();
  ShowCalibration(0);
  filling_ = true;
  ui_->ComboThreshold->setCurrentIndex(core_.threshold_index());
  // Bit i belongs to channel i + 1: flags of 0x05 tick the boxes of channels 1 and 3.
  for (int i = 0; i < 8; ++i) CheckBoxFilter[i]->setChecked((core_.filter_flags() >> i) & 1);
  filling_ = false;
  ShowRanges();
  DrawPlot();
  if (!core_.hint().empty()) StatusPanels()->setToolTip(U(core_.hint()));
  StartPolling();
  // A number that was read but is bad brings its page to the front; one that could not be read
  // leaves the page as it is.
  if (core_.serial_read() && core_.serial_bad()) ui_->PageControl1->setCurrentIndex(lines::GevTest::kSerial);
}

TGevTestForm::~TGevTestForm() = default;

// Adds the log period and the log switch to the placement the base restores; without saved values
// the period is 60 and the log is off.
void TGevTestForm::LoadPlacement() {
  devkit::TPollWindow::LoadPlacement();
  TMYIniFile ini(PositionFileName);
  const std::string section = foundation::FormSectionName(this);
  ui_->SpinPeriod->setValue(ini.ReadInteger(section, "Period", 60));
  ui_->CheckBoxLog->setChecked(ini.ReadBool(section, "Write", false));
}

void TGevTestForm::SavePlacement() const {
  devkit::TPollWindow::SavePlacement();
  TMYIniFile ini(PositionFileName);
  const std::string section = foundation::FormSectionName(this);
  ini.WriteInteger(section, "Period", ui_->SpinPeriod->value());
  ini.WriteBool(section, "Write", ui_->CheckBoxLog->isChecked());
  // A failed save goes to the message log, without a box in the operator's way.
  if (!ini.UpdateFile()) WriteLog("Не удалось записать %s", PositionFileName.c_str());
}

// The core knows nothing of the widgets, so the choices must be copied before Tick for this very
// poll to follow them.
void TGevTestForm::TimerTimer() {
  core_.log_enabled = ui_->CheckBoxLog->isChecked();
  core_.log_period_s = ui_->SpinPeriod->value();
  core_.graph_log = ui_->CheckBoxGraph->isChecked();
  // The spin box counts channels from 1, the core from 0.
  core_.plot_channel = ui_->SpinPlotChannel->value() - 1;
  core_.add_32768 = ui_->CheckBoxAdd32768->isChecked();
  // Remembered so that the plot is redrawn only when Tick has moved the index, that is, when a new
  // sample came in.
  const int plot_index = core_.plot_index();
  // The tab index is used directly as the page number, so the order of tabs in the layout must
  // match GevTest::Page.
  core_.Tick(static_cast<lines::GevTest::Page>(ui_->PageControl1->currentIndex()));
  ShowChannels();
  if (core_.plot_index() != plot_index) {
    ui_->LabelData->setText(U(core_.plot_code_text()));
    ui_->LabelValue->setText(U(core_.plot_value_text()));
    DrawPlot();
  }
  if (!core_.status_text().empty()) SetPanel(0, core_.status_text());
  if (!core_.hint().empty()) StatusPanels()->setToolTip(U(core_.hint()));
}

void TGevTestForm::ShowChannels() {
  for (int c = 0; c < 8; ++c) {
    // A channel with no code text yet keeps what its widgets show.
    if (core_.code_texts()[c].empty()) continue;
    LabelCode[c]->setText(U(core_.code_texts()[c]));
    LabelResult[c]->setText(U(core_.result_texts()[c]));
    ProgressBar[c]->setValue(core_.bars()[c]);
  }
  ui_->LabelLine->setText(U(core_.line_voltage_text()));
  ui_->ShapeAdc->setVisible(core_.converter_visible());
  ui_->LabelAdc->setVisible(core_.converter_visible());
  if (core_.converter_visible()) {
    lines::PaintBackground(ui_->ShapeAdc, core_.converter_colour());
    ui_->LabelAdc->setText(U(core_.converter_text()));
  }
}

// Fills the fields only from a number that was read and is good, and then locks the write button;
// Ctrl+S unlocks it.
void TGevTestForm::ShowSerial() {
  if (!core_.serial_read() || core_.serial_bad()) return;
  ui_->EditPrefix->setText(U(core_.serial_prefix()));
  ui_->EditNumber->setText(U(core_.serial_number()));
  ui_->BtnWriteSerial->setEnabled(false);
}

void TGevTestForm::ShowCalibration(int channel) {
  const std::vector<std::string> lines = core_.tables()[channel].ToStrings();
  // At least four rows are kept so there is room to type: a table of two lines shows two filled
  // rows and two blank ones.
  GridCalib->setRowCount(static_cast<int>(std::max<size_t>(lines.size(), 4)));
  GridCalib->clearContents();
  for (size_t r = 0; r < lines.size(); ++r) {
    const size_t eq = lines[r].find('=');
    GridCalib->setItem(static_cast<int>(r), 0, new QTableWidgetItem(U(lines[r].substr(0, eq))));
    GridCalib->setItem(static_cast<int>(r), 1, new QTableWidgetItem(U(lines[r].substr(eq + 1))));
  }
}

// Turns each grid row into one line: the cells "100" and "2.5" give "100=2.5". A blank row gives
// an empty string, so row positions are kept, and a half-filled row such as "100=" is passed on
// for the core to judge.
std::vector<std::string> TGevTestForm::CalibrationRows() const {
  std::vector<std::string> rows;
  for (int r = 0; r < GridCalib->rowCount(); ++r) {
    const QTableWidgetItem* code = GridCalib->item(r, 0);
    const QTableWidgetItem* value = GridCalib->item(r, 1);
    const QString c = code ? code->text().trimmed() : QString();
    const QString v = value ? value->text().trimmed() : QString();
    rows.push_back(c.isEmpty() && v.isEmpty() ? std::string() : (c + "=" + v).toStdString());
  }
  return rows;
}

void TGevTestForm::ShowRanges() {
  for (int k = 0; k < 4; ++k) {
    // The button's name carries the channel and the range: k = 0 with range 2 looks for
    // "RadioRange5_2". If no such button exists, the group stays as it was.
    auto* radio = findChild<QRadioButton*>(QString("RadioRange%1_%2").arg(k + 5).arg(core_.ranges()[k]));
    if (radio) radio->setChecked(true);
  }
}

// The memory is read from the block each time its page is opened, under a wait cursor because the
// read holds up the window; the plot starts afresh each time its page is opened.
void TGevTestForm::PageShown(int index) {
  if (index == lines::GevTest::kEprom) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    core_.ReadWholeMemory();
    QApplication::restoreOverrideCursor();
    FillGrid();
  } else if (index == lines::GevTest::kPlot) {
    core_.ClearPlot();
    DrawPlot();
  }
}

void TGevTestForm::FillGrid() {
  for (int n = 0; n < 256; ++n) {
    auto* cell = new QTableWidgetItem(Hex2(core_.memory()[n]));
    cell->setTextAlignment(Qt::AlignCenter);
    const bool empty = core_.memory()[n] == 0xFF;
    cell->setBackground(empty ? QColor(0x80, 0x80, 0x80) : QColor(Qt::white));
    cell->setForeground(empty ? QColor(Qt::white) : QColor(Qt::black));
    // Row 0 and column 0 hold the headings, hence the + 1: byte 47 (0x2F) goes to row 3, column
    // 16. setItem deletes the item it replaces.
    StringGrid1->setItem(n / 16 + 1, n % 16 + 1, cell);
  }
}

void TGevTestForm::GridClick(int row, int column) {
  // Clicks on the headings have no memory byte behind them.
  if (row < 1 || column < 1) return;
  StatusPanels()->setToolTip(QString());
  StringGrid1->setToolTip(U(core_.CellHint((row - 1) * 16 + (column - 1))));
}

void TGevTestForm::Warn(const char* text) {
  foundation::MessageBoxCaption("ВНИМАНИЕ", text, MB_OK | MB_ICONWARNING);
}

// Asks for a new value of one byte, with the present one offered in decimal. Cancel or a value
// outside 0 to 255 leaves the block untouched. After a write the whole memory is read again, even
// if the write failed, so the grid shows the block and not the wish.
void TGevTestForm::GridDoubleClick(int row, int column) {
  if (row < 1 || column < 1) return;
  const int n = (row - 1) * 16 + (column - 1);
  DialogRequest request;
  request.kind = "input";
  request.caption = "EPROM[" + std::to_string(n) + "]";
  request.text = "Введите число (0x.. - HEX)";
  request.value = std::to_string(core_.memory()[n]);
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return;
  const auto address = static_cast<uint8_t>(n);
  const std::optional<uint8_t> typed = lines::GevTest::TypedByte(answer.value);
  if (!typed) {
    Warn(foundation::FieldRangeMessage(answer.value, 0, 255).c_str());
    return;
  }
  if (!core_.VerifiedWrite(address, *typed)) Warn("Не удалось записать в EPROM...");
  core_.ReadWholeMemory();
  FillGrid();
}

void TGevTestForm::keyPressEvent(QKeyEvent* event) {
  // Unlocks the serial number's write button; the modifiers must be Ctrl alone, so Ctrl+Shift+S
  // goes on to the base.
  if (event->key() == Qt::Key_S && event->modifiers() == Qt::ControlModifier) {
    ui_->BtnWriteSerial->setEnabled(true);
    return;
  }
  devkit::TPollWindow::keyPressEvent(event);
}

void TGevTestForm::resizeEvent(QResizeEvent* event) {
  devkit::TPollWindow::resizeEvent(event);
  // Seventeen equal columns, the headings and 16 bytes: a viewport of 622 gives (622 - 10) / 17 =
  // 36 pixels each, and never less than 20.
  const int width = std::max(20, (StringGrid1->viewport()->width() - 10) / 17);
  for (int c = 0; c < 17; ++c) StringGrid1->setColumnWidth(c, width);
}

void TGevTestForm::BtnWriteSerialClick() {
  std::string refusal;
  // Three outcomes: a written number is shown again, which locks the button; a refused entry gives
  // its reason; otherwise the write itself failed and the core's record of it makes the message.
  if (core_.WriteSerialNumber(ui_->EditPrefix->text().toStdString(), ui_->EditNumber->text().toStdString(), &refusal))
    ShowSerial();
  else if (!refusal.empty())
    Warn(refusal.c_str());
  else
    ShowErrorMessage("%s", lines::SerialNotWrittenText(core_.serial_write()).c_str());
}

void TGevTestForm::BtnApplyClick() {
  const int channel = ui_->SpinCalibChannel->value() - 1;
  std::string refusal;
  // A refusal text means the rows were not accepted; false with no refusal means that writing to
  // the block failed.
  const bool written = core_.ApplyCalibration(channel, CalibrationRows(), &refusal);
  if (!refusal.empty()) {
    // The rows stay as typed, for the operator to mend.
    Warn(refusal.c_str());
    return;
  }
  // Shown from the core's table after success and failure alike, so the grid does not keep rows
  // the core does not hold.
  ShowCalibration(channel);
  if (!written) Warn("Не удалось записать в EPROM...");
}

void TGevTestForm::BtnReadRangesClick() {
  // A failed read leaves the buttons as they stand.
  if (core_.ReadRanges()) ShowRanges();
}

void TGevTestForm::BtnWriteRangesClick() {
  // A channel with no button checked goes out as range 0, the value the array starts with.
  std::array<int, 4> ranges{};
  for (int k = 0; k < 4; ++k)
    for (int v = 0; v < 4; ++v) {
      auto* radio = findChild<QRadioButton*>(QString("RadioRange%1_%2").arg(k + 5).arg(v));
      if (radio && radio->isChecked()) ranges[k] = v;
    }
  const bool written = core_.WriteRanges(ranges);
  // Refilled before the warning, so the operator reads it beside the ranges the core holds.
  ShowRanges();
  if (!written) Warn("Не удалось записать в EPROM...");
}

void TGevTestForm::FilterClick() {
  // Set while the boxes are being filled from the core, so that filling them is not taken for the
  // operator's change.
  if (filling_) return;
  std::array<bool, 8> on{};
  for (int i = 0; i < 8; ++i) on[i] = CheckBoxFilter[i]->isChecked();
  const bool written = core_.WriteFilters(on);
  filling_ = true;
  // A failed write puts the ticks back to the flags the core holds.
  for (int i = 0; i < 8; ++i) CheckBoxFilter[i]->setChecked((core_.filter_flags() >> i) & 1);
  filling_ = false;
  if (!written) Warn("Не удалось записать в EPROM...");
}

// Paints the plot anew each time: a one-pixel frame around 512 x 256 points, with the middle line
// in grey and the samples in green.
void TGevTestForm::DrawPlot() {
  QPixmap picture(514, 258);
  picture.fill(QColor(0xC0, 0xC0, 0xC0));
  QPainter painter(&picture);
  painter.setPen(Qt::black);
  painter.drawRect(0, 0, 513, 257);
  for (int i = 0; i < lines::GevTest::kPlotSamples; ++i) {
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawPoint(i + 1, 128);
    painter.setPen(QColor(0x00, 0x80, 0x00));
    // A sample is scaled down by 256 and turned upside down, since y grows downwards: 0 lands on
    // 255, 32768 on 127 and 65535 on 0. The + 1 keeps the first sample off the frame.
    painter.drawPoint(i + 1, 255 - core_.plot()[i] / 256);
  }
  // The vertical line marks the core's current place in the plot, shifted by one like the samples.
  painter.setPen(QColor(0xFF, 0x00, 0xFF));
  painter.drawLine(core_.plot_index() + 1, 0, core_.plot_index() + 1, 256);
  // The painter must let go of the pixmap before the label takes it.
  painter.end();
  ui_->PlotArea->setPixmap(picture);
}

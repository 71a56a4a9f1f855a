// The stand window's calibration files: "&Сохранить как...", "Открыть...",
// a file given when the window was opened, and the run saved into a file.

#include <QDate>
#include <algorithm>
#include <cmath>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>

#include "foundation/dialog_seam.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/ui/qt_text.h"
#include "gasstand/ui/irbas_stend.h"

namespace gasstand_ui {

using foundation::U;

namespace {

// A grid of the window as the file sees it.
class TableCells final : public TGridCells {
 public:
  // Owns nothing: saving and loading build these adapters on the stack for one file call, and the
  // table has to outlive that call.
  explicit TableCells(QTableWidget* table) : table_(table) {}
  int ColCount() const override { return table_->columnCount(); }
  int RowCount() const override { return table_->rowCount(); }
  void SetRowCount(int rows) override { table_->setRowCount(rows); }
  // The file side names the column first, Qt the row first, hence the swap. A cell without an item
  // reads as an empty text, so the file cannot tell the two apart.
  std::string Cell(int col, int row) const override {
    const QTableWidgetItem* item = table_->item(row, col);
    return item ? item->text().toStdString() : std::string();
  }
  void SetCell(int col, int row, const std::string& text) override {
    QTableWidgetItem* item = table_->item(row, col);
    // A cell never written has no item yet. The table takes ownership of the new one; the row must
    // already exist, which is what SetRowCount is for.
    if (!item) table_->setItem(row, col, item = new QTableWidgetItem);
    item->setText(U(text));
  }

 private:
  QTableWidget* table_;
};

constexpr const char* kCalibFilter = "Файлы калибровки (*.rmp)|*.rmp|Все файлы (*.*)|*.*";

// A number by its picture with the user's decimal separator.
QString Shown(const char* pattern, double value) {
  // The pattern decides the number of decimals, then every full stop is swapped. With a comma as
  // the separator, 12.5 by "0.00" shows as 12,50.
  std::string text = foundation::FormatFloatPattern(pattern, value);
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return U(text);
}

// A date-time value (days since 30 December 1899) as the date and time.
QString DateTimeText(double days) {
  // The whole part counts days and the fraction is the time of day: 1.5 gives 129600000 ms and
  // shows as 31.12.1899 12:00:00. Rounding to the millisecond keeps a fraction that falls just
  // short of a second from showing the second before.
  static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
  return zero.addMSecs(static_cast<qint64>(std::llround(days * 86400000.0))).toString("dd.MM.yyyy hh:mm:ss");
}

// A path too wide for its label loses its beginning: two full stops and
// the end of the path are shown.
QString FitPathFront(const QString& path, const QFontMetrics& metrics, int width) {
  // The first pass turns "C:\data\a.rmp" into "..data\a.rmp", the next into "..ata\a.rmp". Each
  // pass makes the text one character shorter, so the loop ends; with no room at all it stops at
  // the two full stops.
  QString shown = path;
  while (shown.size() > 2 && metrics.horizontalAdvance(shown) > width) {
    shown.remove(0, 1);
    shown.replace(0, 2, "..");
  }
  return shown;
}

// A file named in a status panel: a path longer than the panel's room keeps
// its end behind two full stops, and the whole line shows on hover.
void ShowFileInStatus(QLabel* panel, const std::string& caption, const std::string& path) {
  const QString whole = U(caption + path);
  const QFontMetrics metrics = panel->fontMetrics();
  // The minimum width counts when the panel has not been laid out to its size yet. A 250 pixel
  // panel without margin leaves 242, and the caption's own width is taken off before the path is
  // fitted, so only the path is shortened.
  const int room = std::max(panel->width(), panel->minimumWidth()) - 2 * panel->margin() - 8;
  panel->setText(U(caption) + FitPathFront(U(path), metrics, room - metrics.horizontalAdvance(U(caption))));
  // An empty tip clears the one left by an earlier, longer path.
  panel->setToolTip(panel->text() == whole ? QString() : whole);
}

}  // namespace

void TIrbasStend::InstallCalibrationFile() {
  auto* bar = new QMenuBar(this);
  bar->setObjectName("MainMenu1");
  QMenu* file = bar->addMenu(U("Файл"));
  QAction* save = file->addAction(U("&Сохранить как..."));
  save->setObjectName("mSaveas");
  connect(save, &QAction::triggered, this, [this] { mSaveasClick(); });
  QAction* open = file->addAction(U("Открыть..."));
  open->setObjectName("mOpen");
  connect(open, &QAction::triggered, this, [this] { mOpenClick(); });
  // The layout then reserves the bar's height above the window's contents.
  if (layout()) layout()->setMenuBar(bar);
  // The labels have to exist before the queued load below runs, because a successful load ends in
  // ShowLoadedFile, which writes to them.
  BuildLoadedPanel();
  // A file named at the opening is shown once the window is up.
  if (!file_name_.empty() && QFileInfo::exists(U(file_name_)))
    QMetaObject::invokeMethod(this, [this] { LoadCalibrationFile(file_name_); }, Qt::QueuedConnection);
}

void TIrbasStend::BuildLoadedPanel() {
  auto* grid = new QGridLayout(PanelLoaded);
  grid->setContentsMargins(4, 2, 4, 2);
  int at = 0;
  // Lays out pairs of caption and value, four pairs to a row, with "at" counting the pair places
  // used. The file name at 0 with span 4 gets its caption in column 0 and its value over 4 * 2 - 1
  // = 7 columns, and moves "at" to 4; the next pair then starts row 1.
  auto add = [&](const char* name, const char* caption, int span = 1) {
    auto* label = new QLabel(PanelLoaded);
    label->setObjectName(name);
    const int row = at / 4, col = (at % 4) * 2;
    grid->addWidget(new QLabel(U(caption), PanelLoaded), row, col);
    grid->addWidget(label, row, col + 1, 1, span * 2 - 1);
    at += span;
    return label;
  };
  Loaded.FileName = add("LabelLoadedFile", "Файл:", 4);
  // The path is fitted to the width the label gets, not the other way round.
  Loaded.FileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // The order of these calls is the order on the panel. "Тип:" is added at 8 and opens row 2;
  // "Партия:" comes at 22 and lands in row 5, columns 4 and 5. A new entry in the middle shifts
  // all that follow.
  Loaded.Rampa = add("LabelLoadedRampa", "Рампа:");
  Loaded.Start = add("LabelLoadedStart", "Начало:");
  Loaded.End = add("LabelLoadedEnd", "Окончание:");
  Loaded.Operator = add("LabelLoadedOperator", "Оператор:");
  Loaded.Type = add("LabelLoadedType", "Тип:");
  Loaded.Qmax = add("LabelLoadedQmax", "Qmax:");
  Loaded.Qmid = add("LabelLoadedQmid", "0,2 Qmax:");
  Loaded.Qmin = add("LabelLoadedQmin", "Qmin:");
  Loaded.TemperatureRampa = add("LabelLoadedTemperatureRampa", "Т рампы:");
  Loaded.VolumeQmax = add("LabelLoadedVolumeQmax", "V Qmax:");
  Loaded.Volume02Qmax = add("LabelLoadedVolume02Qmax", "V 0,2 Qmax:");
  Loaded.VolumeQmin = add("LabelLoadedVolumeQmin", "V Qmin:");
  Loaded.PressureAtm = add("LabelLoadedPressureAtm", "P атм:");
  Loaded.PressureStart = add("LabelLoadedPressureStart", "P начало:");
  Loaded.PressureEnd = add("LabelLoadedPressureEnd", "P конец:");
  Loaded.Temperature = add("LabelLoadedTemperature", "Токр:");
  Loaded.Pressure = add("LabelLoadedPressure", "P окр:");
  Loaded.PressureIzb = add("LabelLoadedPressureIzb", "P изб:");
  Loaded.Partija = add("LabelLoadedPartija", "Партия:");
}

// Shows what run_->run and calib_head_ hold at the moment and reads no file, so both must be
// filled first. The panel of the live run gives way to the panel of the loaded one.
void TIrbasStend::ShowLoadedFile(const std::string& path) {
  const gasstand::STAND_SETTINGS& run = run_->run;
  PanelInfo->hide();
  PanelLoaded->show();
  ShowFileInStatus(StatusPanels[0], "Загружен файл:", path);
  // The digit after the full stop tells the ramp: a ramp text of "3" shows as 3.1 when test_ramp1
  // is set and as 3.2 otherwise.
  Loaded.Rampa->setText(U(run.GetRampText() + "." + (calib_head_.test_ramp1 ? "1" : "2")));
  Loaded.Start->setText(DateTimeText(calib_head_.start_time));
  Loaded.End->setText(DateTimeText(calib_head_.end_time));
  Loaded.Operator->setText(U(run.GetOperator()));
  Loaded.Type->setText(U(run.GetMeterType()));
  Loaded.Qmax->setText(Shown("0.00000", run.Qmax));
  Loaded.Qmid->setText(Shown("0.000000", run.Qmid));
  Loaded.Qmin->setText(Shown("0.0000000", run.Qmin));
  Loaded.TemperatureRampa->setText(Shown("0.00", run.TemperatureRampa) + U(" °C"));
  Loaded.VolumeQmax->setText(Shown("0.00", run.VolumeQmax) + U(" л"));
  Loaded.Volume02Qmax->setText(Shown("0.00", run.Volume02Qmax) + U(" л"));
  Loaded.VolumeQmin->setText(Shown("0.00", run.VolumeQmin) + U(" л"));
  // These three come from the file's head and bypass Shown, so they have neither a fixed number of
  // decimals nor the user's separator.
  Loaded.PressureAtm->setText(QString::number(calib_head_.pressure_atm));
  Loaded.PressureStart->setText(QString::number(calib_head_.pressure_start));
  Loaded.PressureEnd->setText(QString::number(calib_head_.pressure_end));
  Loaded.Temperature->setText(Shown("0.00", run.Temperature) + U(" °C"));
  Loaded.Pressure->setText(Shown("0.0", run.Pressure) + U(" мм"));
  Loaded.PressureIzb->setText(Shown("0.0", run.PressureIzb) + U(" мм"));
  Loaded.Partija->setText(U(run.GetBatch()));
  // The label's width is known once the shown panel is laid out.
  if (layout()) layout()->activate();
  Loaded.FileName->setText(FitPathFront(U(path), Loaded.FileName->fontMetrics(), Loaded.FileName->width()));
}

std::string TIrbasStend::KapriumFolder() const {
  // The default is joined as it stands, so DataFolder has to end with its own separator.
  return options_.kaprium_folder.empty() ? DataFolder + "Kaprium" : options_.kaprium_folder;
}

std::string TIrbasStend::NewCalibrationFileName() const {
  const QDate today = QDate::currentDate();
  return gasstand::NewCalibrationFileName(KapriumFolder(), today.year(), today.month(), today.day());
}

bool TIrbasStend::SaveCalibrationFile(const std::string& path) {
  // The file calls take the grids by position. LoadCalibrationFile lists the same six in the same
  // order, and the two lists must be changed together.
  const TableCells g1(StringGrid1), g2(StringGrid2), qmax(StringGridAddQmax), q02(StringGridAdd02Qmax),
      qmin(StringGridAddQmin), corr(StringGridCorr);
  // The head is refreshed from the window just before writing, so that loading can bring back the
  // ramp and the open pages.
  calib_head_.test_ramp1 = run_->ramp1;
  calib_head_.page1 = PageControl1->currentIndex();
  // The detail pages may be absent; page 0 is then written.
  calib_head_.page2 = PageControlPodrobno ? PageControlPodrobno->currentIndex() : 0;
  // An empty path counts as a failed write and ends in the same message.
  if (path.empty() ||
      !gasstand::SaveCalibrationFile(path, run_->run, calib_head_, {&g1, &g2, &qmax, &q02, &qmin, &corr}, *places_)) {
    // Nothing written is never reported as saved.
    foundation::MessageBoxText("Не удалось записать файл " + path, MB_OK | MB_ICONERROR);
    return false;
  }
  ShowFileInStatus(StatusPanels[0], "Сохранено:", path);
  // Set only after a successful write, so a failure keeps the name of the file before.
  calibration_file = path;
  return true;
}

bool TIrbasStend::LoadCalibrationFile(const std::string& path) {
  // A file that cannot be read, or holds a damaged number, leaves the run
  // shown as it is.
  std::string error;
  // This check runs before anything is cleared, and its own error text is shown to the user.
  if (!gasstand::CheckCalibrationFile(path, &error)) {
    foundation::MessageBoxText(error, MB_OK | MB_ICONERROR);
    return false;
  }
  // Shown, not resumed: the ramps are emptied and cannot be started.
  run_->ClearResults();
  ListBoxDebug->clear();
  for (int ramp = 1; ramp <= 2; ++ramp) {
    // All eight places of both ramps go back to their defaults before ClearRamp is called for the
    // ramp, so nothing of the earlier run mixes with the loaded places.
    for (int n = 0; n < 8; ++n) places_->Place(ramp, n) = gasstand::RAMP_PLACE{};
    ClearRamp(ramp);
  }
  TableCells g1(StringGrid1), g2(StringGrid2), qmax(StringGridAddQmax), q02(StringGridAdd02Qmax),
      qmin(StringGridAddQmin), corr(StringGridCorr);
  // Anything the loader leaves unset in the head then has its default and not the value of the
  // file opened before.
  calib_head_ = {};
  const bool loaded = gasstand::LoadCalibrationFile(path, run_->run, calib_head_,
                                                    {&g1, &g2, &qmax, &q02, &qmin, &corr}, *places_,
                                                    [this](const std::string& line) { DebugLine(line); });
  // Done before the result is looked at: the ramps are already emptied, so starting is barred
  // after a failed load as well.
  ButtonStartRampa1->setEnabled(false);
  ButtonStartRampa2->setEnabled(false);
  // Unlike the check at the top, a failure here comes after the clearing, so the run shown before
  // is gone. calibration_file keeps its earlier value and the loaded panel is not brought up.
  if (!loaded) {
    foundation::MessageBoxText("Не удалось прочитать файл " + path, MB_OK | MB_ICONERROR);
    return false;
  }
  run_->ramp1 = calib_head_.test_ramp1;
  // The page numbers come from the file and may not fit this window. With three pages 0 to 2 are
  // accepted; any other number leaves the current page open.
  if (calib_head_.page1 >= 0 && calib_head_.page1 < PageControl1->count()) PageControl1->setCurrentIndex(calib_head_.page1);
  if (PageControlPodrobno && calib_head_.page2 >= 0 && calib_head_.page2 < PageControlPodrobno->count())
    PageControlPodrobno->setCurrentIndex(calib_head_.page2);
  calibration_file = path;
  ShowLoadedFile(path);
  return true;
}

void TIrbasStend::mSaveasClick() {
  DialogRequest ask;
  ask.kind = "savefile";
  ask.text = kCalibFilter;
  // The dialog opens with a name made from today's date, which the user may change.
  ask.value = NewCalibrationFileName();
  const DialogAnswer answer = foundation::RunDialog(ask);
  // Cancel and an empty name both end quietly here, so the failure message for an empty path does
  // not appear after a cancelled dialog.
  if (answer.button != IDOK || answer.value.empty()) return;
  SaveCalibrationFile(answer.value);
}

void TIrbasStend::mOpenClick() {
  // Loading empties the ramps and the results, so it must not happen during a run.
  // LoadCalibrationFile does not test the state itself; a new caller has to do so.
  if (run_->state != 0) {
    foundation::MessageBoxCaption("ВНИМАНИЕ", "Во время калибровки открытие файла невозможно...",
                                  MB_OK | MB_ICONWARNING);
    return;
  }
  const QDate today = QDate::currentDate();
  DialogRequest ask;
  ask.kind = "openfile";
  ask.text = kCalibFilter;
  // Opening starts from this month's folder, where saving suggests a full file name.
  ask.value = gasstand::CalibrationMonthFolder(KapriumFolder(), today.year(), today.month());
  const DialogAnswer answer = foundation::RunDialog(ask);
  if (answer.button != IDOK || answer.value.empty()) return;
  LoadCalibrationFile(answer.value);
}

}  // namespace gasstand_ui

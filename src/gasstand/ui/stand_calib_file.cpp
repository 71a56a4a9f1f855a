// The stand window's calibration files: "&Сохранить как...", "Открыть...",
// a file given when the window was opened, and the run saved into a file.

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>

#include "foundation/dialog_seam.h"
#include "foundation/program_globals.h"
#include "foundation/ui/qt_text.h"
#include "gasstand/ui/irbas_stend.h"

namespace gasstand_ui {

using foundation::U;

namespace {

// A grid of the window as the file sees it.
class TableCells final : public TGridCells {
 public:
  explicit TableCells(QTableWidget* table) : table_(table) {}
  int ColCount() const override { return table_->columnCount(); }
  int RowCount() const override { return table_->rowCount(); }
  void SetRowCount(int rows) override { table_->setRowCount(rows); }
  std::string Cell(int col, int row) const override {
    const QTableWidgetItem* item = table_->item(row, col);
    return item ? item->text().toStdString() : std::string();
  }
  void SetCell(int col, int row, const std::string& text) override {
    QTableWidgetItem* item = table_->item(row, col);
    if (!item) table_->setItem(row, col, item = new QTableWidgetItem);
    item->setText(U(text));
  }

 private:
  QTableWidget* table_;
};

constexpr const char* kCalibFilter = "Файлы калибровки (*.rmp)|*.rmp|Все файлы (*.*)|*.*";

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
  if (layout()) layout()->setMenuBar(bar);
  // A file named at the opening is shown once the window is up.
  if (!file_name_.empty() && QFileInfo::exists(U(file_name_)))
    QMetaObject::invokeMethod(this, [this] { LoadCalibrationFile(file_name_); }, Qt::QueuedConnection);
}

std::string TIrbasStend::KapriumFolder() const {
  return options_.kaprium_folder.empty() ? DataFolder + "Kaprium" : options_.kaprium_folder;
}

std::string TIrbasStend::NewCalibrationFileName() const {
  const QDate today = QDate::currentDate();
  return gasstand::NewCalibrationFileName(KapriumFolder(), today.year(), today.month(), today.day());
}

bool TIrbasStend::SaveCalibrationFile(const std::string& path) {
  const TableCells g1(StringGrid1), g2(StringGrid2), qmax(StringGridAddQmax), q02(StringGridAdd02Qmax),
      qmin(StringGridAddQmin), corr(StringGridCorr);
  calib_head_.test_ramp1 = run_->ramp1;
  calib_head_.page1 = PageControl1->currentIndex();
  calib_head_.page2 = PageControlPodrobno ? PageControlPodrobno->currentIndex() : 0;
  if (path.empty() ||
      !gasstand::SaveCalibrationFile(path, run_->run, calib_head_, {&g1, &g2, &qmax, &q02, &qmin, &corr}, *places_)) {
    // Nothing written is never reported as saved.
    foundation::MessageBoxText("Не удалось записать файл " + path, MB_OK | MB_ICONERROR);
    return false;
  }
  StatusPanels[0]->setText(U("Сохранено:" + path));
  return true;
}

bool TIrbasStend::LoadCalibrationFile(const std::string& path) {
  // Shown, not resumed: the ramps are emptied and cannot be started.
  run_->ClearResults();
  ListBoxDebug->clear();
  for (int ramp = 1; ramp <= 2; ++ramp) {
    for (int n = 0; n < 8; ++n) places_->Place(ramp, n) = gasstand::RAMP_PLACE{};
    ClearRamp(ramp);
  }
  TableCells g1(StringGrid1), g2(StringGrid2), qmax(StringGridAddQmax), q02(StringGridAdd02Qmax),
      qmin(StringGridAddQmin), corr(StringGridCorr);
  calib_head_ = {};
  const bool loaded = gasstand::LoadCalibrationFile(path, run_->run, calib_head_,
                                                    {&g1, &g2, &qmax, &q02, &qmin, &corr}, *places_,
                                                    [this](const std::string& line) { DebugLine(line); });
  ButtonStartRampa1->setEnabled(false);
  ButtonStartRampa2->setEnabled(false);
  if (!loaded) {
    foundation::MessageBoxText("Не удалось прочитать файл " + path, MB_OK | MB_ICONERROR);
    return false;
  }
  run_->ramp1 = calib_head_.test_ramp1;
  if (calib_head_.page1 >= 0 && calib_head_.page1 < PageControl1->count()) PageControl1->setCurrentIndex(calib_head_.page1);
  if (PageControlPodrobno && calib_head_.page2 >= 0 && calib_head_.page2 < PageControlPodrobno->count())
    PageControlPodrobno->setCurrentIndex(calib_head_.page2);
  StatusPanels[0]->setText(U("Загружен файл:" + path));
  return true;
}

void TIrbasStend::mSaveasClick() {
  DialogRequest ask;
  ask.kind = "savefile";
  ask.text = kCalibFilter;
  ask.value = NewCalibrationFileName();
  const DialogAnswer answer = foundation::RunDialog(ask);
  if (answer.button != IDOK || answer.value.empty()) return;
  SaveCalibrationFile(answer.value);
}

void TIrbasStend::mOpenClick() {
  if (run_->state != 0) {
    DialogRequest box;
    box.caption = "ВНИМАНИЕ";
    box.text = "Во время калибровки открытие файла невозможно...";
    box.flags = MB_OK | MB_ICONWARNING;
    foundation::RunDialog(box);
    return;
  }
  const QDate today = QDate::currentDate();
  DialogRequest ask;
  ask.kind = "openfile";
  ask.text = kCalibFilter;
  ask.value = gasstand::CalibrationMonthFolder(KapriumFolder(), today.year(), today.month());
  const DialogAnswer answer = foundation::RunDialog(ask);
  if (answer.button != IDOK || answer.value.empty()) return;
  LoadCalibrationFile(answer.value);
}

}  // namespace gasstand_ui

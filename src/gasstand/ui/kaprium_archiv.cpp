/*
 * Lists the calibration files of a chosen folder in a grid, one file to a row with the serials of
 * its eight places, and passes the chosen rows on to the stand window, the report program, a
 * workbook or the system's folder view. A folder picked in the tree and a search both end in List,
 * which refills the grid. The row commands then rebuild the file's path from folder_ and the text
 * of column 0, so these two must come from the same listing. The stand's menu command opens the
 * window on the current month and keeps it to one instance through KapriumArchiv.
 */
#include "gasstand/ui/kaprium_archiv.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QKeyEvent>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "foundation/dialog_seam.h"
#include "foundation/excel/excel.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/qt_text.h"
#include "gasstand/calib_file.h"
#include "gasstand/meter_table.h"
#include "gasstand/stand_reports.h"
#include "gasstand/ui/irbas_stend.h"
#include "gasstand/ui/stand_operator_tools.h"
#include "gasstand/ui/stand_report_excel.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/safe_file.h"

namespace gasstand_ui {

using foundation::U;

// Null while no archive window exists. It is set only by pmArhivClick and cleared by the
// destructor, so a non-null value can be shown and raised.
TKapriumArchiv* KapriumArchiv = nullptr;

namespace {

constexpr const char* kArchiveSection = "KapriumArchiv";
constexpr int kArchiveColumns = 9;
// Rows of the sheet given to each exported file: the first starts at row 1, the second at 17, the
// third at 33.
constexpr int kArchiveBlockRows = 16;
// Carries the search hit from List to the delegate. A cell without an item yields no data, which
// reads as 0 and is painted unmarked.
constexpr int kMarkRole = Qt::UserRole + 1;
constexpr uint32_t kArchiveWhite = 0xFFFFFF;
constexpr uint32_t kArchiveMarked = 0xAEFFAE;
constexpr uint32_t kArchiveGrey = 0xEFEFEF;
// Blue stands in the high byte: 0xFF9E3E is blue 255, green 158, red 62.
constexpr uint32_t kArchiveSelected = 0xFF9E3E;

// The archive's cells: a downward-darkening fill from white, light green
// for the searched serial and light grey in the file column; a selected
// cell is filled from blue and written in the colour it would have had.
class ArchiveCellDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Draws the whole cell itself without calling the base class, so anything else an item should
  // show has to be added here.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool marked = index.data(kMarkRole).toInt() != 0;
    const uint32_t base = index.column() == 0 ? kArchiveGrey : marked ? kArchiveMarked : kArchiveWhite;
    const bool selected = option.state & QStyle::State_Selected;
    const QString text = index.data().toString();
    painter->save();
    FillRectFadingGradient(*painter, option.rect, selected ? kArchiveSelected : base);
    // Text in the base colour keeps a searched serial recognisable inside a selected row: light
    // green letters there, white ones for its neighbours.
    painter->setPen(foundation::WinColor(selected ? base : 0x000000));
    if (index.column() == 0) {
      // The blank row that stands for an empty listing gets no file icon. The 16 pixel icon ends
      // at 17, and the text starts at 20.
      if (!text.isEmpty())
        painter->drawPixmap(option.rect.left() + 1, option.rect.top() + 4,
                            QApplication::style()->standardIcon(QStyle::SP_FileIcon).pixmap(16, 16));
      painter->drawText(option.rect.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    } else {
      painter->drawText(option.rect, Qt::AlignCenter, text);
    }
    painter->restore();
  }
};

}  // namespace

// Qt::Window makes it a window of its own although the stand is its parent, so it is still
// destroyed together with the stand.
TKapriumArchiv::TKapriumArchiv(TIrbasStend* stand) : QWidget(stand, Qt::Window), stand_(stand) {
  setObjectName(kArchiveSection);
  // Closing destroys the window, so the next opening builds a new one and starts again on the
  // current month.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(U("Архив файлов калибровки"));
  resize(982, 509);
  auto* outer = new QHBoxLayout(this);
  auto* splitter = new QSplitter(this);
  outer->addWidget(splitter);

  auto* left = new QWidget(splitter);
  auto* left_layout = new QVBoxLayout(left);
  folders_ = new QFileSystemModel(this);
  // Folders only: the files appear in the grid, never in the tree.
  folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  folders_->setRootPath("/");
  DirectoryListBox1 = new QTreeView(left);
  DirectoryListBox1->setObjectName("DirectoryListBox1");
  DirectoryListBox1->setModel(folders_);
  for (int c = 1; c < folders_->columnCount(); ++c) DirectoryListBox1->hideColumn(c);
  DirectoryListBox1->setHeaderHidden(true);
  left_layout->addWidget(DirectoryListBox1, 1);
  CheckBoxSubDir = new QCheckBox(U("Показать подкаталоги"), left);
  CheckBoxSubDir->setObjectName("CheckBoxSubDir");
  left_layout->addWidget(CheckBoxSubDir);
  auto* search = new QGroupBox(U("Поиск в подкаталогах"), left);
  auto* search_layout = new QHBoxLayout(search);
  EditFind = new QLineEdit(search);
  EditFind->setObjectName("EditFind");
  ButtonFind = new QPushButton(U("Найти"), search);
  ButtonFind->setObjectName("ButtonFind");
  search_layout->addWidget(EditFind, 1);
  search_layout->addWidget(ButtonFind);
  left_layout->addWidget(search);

  auto* right = new QWidget(splitter);
  auto* right_layout = new QVBoxLayout(right);
  StringGrid1 = new QTableWidget(1, kArchiveColumns, right);
  StringGrid1->setObjectName("StringGrid1");
  QStringList titles{U("Имя файла")};
  for (int n = 1; n <= 8; ++n) titles << U("№" + std::to_string(n));
  StringGrid1->setHorizontalHeaderLabels(titles);
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Several rows can be selected only as one unbroken block. The Excel export takes them all, the
  // other commands just the current row.
  StringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
  StringGrid1->verticalHeader()->setDefaultSectionSize(22);
  // Each column as wide as its header section less 1, the first two less 2.
  const int sections[kArchiveColumns] = {200, 70, 70, 70, 70, 70, 70, 70, 70};
  // The widths come out as 198, 68 and then 69 for the remaining seven columns.
  for (int c = 0; c < kArchiveColumns; ++c) StringGrid1->setColumnWidth(c, sections[c] - (c < 2 ? 2 : 1));
  // Every meter's column in view: the window widens rather than hide one
  // behind the scroll bar.
  foundation::KeepColumnsInView(StringGrid1);
  StringGrid1->setItemDelegate(new ArchiveCellDelegate(StringGrid1));
  right_layout->addWidget(StringGrid1, 1);
  LabelPath = new QLabel(right);
  LabelPath->setObjectName("LabelPath");
  right_layout->addWidget(LabelPath);
  auto* buttons = new QHBoxLayout;
  auto button = [&](const char* name, const char* text) {
    auto* b = new QPushButton(U(text), right);
    b->setObjectName(name);
    buttons->addWidget(b);
    return b;
  };
  SpeedButtonOpen = button("SpeedButtonOpen", "  Открыть");
  SpeedButtonReport = button("SpeedButtonReport", "  Протокол");
  SpeedButtonExcel = button("SpeedButtonExcel", "  Excel");
  buttons->addStretch();
  right_layout->addLayout(buttons);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({260, 720});

  // The grid's own actions form its context menu, in the order in which they are added below.
  StringGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto item = [this](const char* name, const char* text, void (TKapriumArchiv::*handler)()) {
    auto* a = new QAction(U(text), StringGrid1);
    a->setObjectName(name);
    StringGrid1->addAction(a);
    connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  };
  item("pmExplorer", "Открыть папку, содержащую файл", &TKapriumArchiv::pmExplorerClick);
  auto* separator = new QAction(StringGrid1);
  separator->setSeparator(true);
  StringGrid1->addAction(separator);
  item("pmArchiveOpen", "Открыть", &TKapriumArchiv::SpeedButtonOpenClick);
  item("pmArchiveReport", "Протокол", &TKapriumArchiv::SpeedButtonReportClick);
  item("pmArchiveExcel", "Экспорт в Microsoft Excel", &TKapriumArchiv::SpeedButtonExcelClick);

  connect(SpeedButtonOpen, &QPushButton::clicked, this, [this] { SpeedButtonOpenClick(); });
  connect(SpeedButtonReport, &QPushButton::clicked, this, [this] { SpeedButtonReportClick(); });
  connect(SpeedButtonExcel, &QPushButton::clicked, this, [this] { SpeedButtonExcelClick(); });
  connect(ButtonFind, &QPushButton::clicked, this, [this] { ButtonFindClick(); });
  // The clicked signal comes from the user's click only; a state set by code does not start a
  // listing.
  connect(CheckBoxSubDir, &QCheckBox::clicked, this, [this] { DirectoryListBox1Change(); });
  connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this] { pmExplorerClick(); });
  // Connected after setModel, because that call gives the tree a new selection model and a
  // connection to the earlier one would be lost.
  connect(DirectoryListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            const std::string path = folders_->filePath(current).toStdString();
            // SetFolder moves the tree's selection itself. The comparison stops that move from
            // calling SetFolder again and listing the folder twice.
            if (!path.empty() && path != folder_) SetFolder(path);
          });

  // Without a settings file, or without a stored value, the search field starts with 10-0001.
  EditFind->setText(U(ParamsIni ? ParamsIni->ReadString(kArchiveSection, "EditFind", "10-0001") : "10-0001"));
  if (ParamsIni) foundation::LoadForm(*ParamsIni, this);
}

TKapriumArchiv::~TKapriumArchiv() {
  // Also covers destruction by the parent, where nobody closes the window first. The comparison
  // leaves the pointer alone if it belongs to another instance.
  if (KapriumArchiv == this) KapriumArchiv = nullptr;
}

void TKapriumArchiv::SetFolder(const std::string& folder) {
  // Must be set before the tree's selection moves, since the selection handler compares against
  // it. Trailing slashes are then cut to match the tree's spelling: "/a/b/" becomes "/a/b", while
  // the root "/" stays.
  folder_ = folder;
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
  const QModelIndex index = folders_->index(U(folder_));
  if (index.isValid()) {
    DirectoryListBox1->setCurrentIndex(index);
    DirectoryListBox1->scrollTo(index);
  }
  DirectoryListBox1Change();
}

// recurse takes in the subfolders, only_matching keeps just the files found for the serial. The
// search field is read on every listing, so choosing a folder also takes over a newly typed serial
// for the marks.
void TKapriumArchiv::List(bool recurse, bool only_matching) {
  std::string refusal;
  const std::string find_text = EditFind->text().toStdString();
  if (find_text.find_first_not_of(' ') == std::string::npos) {
    // An empty search field searches and marks nothing, without a word.
    searched_ = 0;
  } else if (const auto searched = gasstand::SearchSerial(find_text, &refusal)) {
    searched_ = *searched;
    // An accepted serial is put back in its standard form, and closeEvent stores that form. A
    // refused text stays as typed.
    EditFind->setText(U(gasstand::FormatGasMeterSerial(searched_)));
  } else {
    foundation::MessageBoxText(refusal, MB_OK | MB_ICONWARNING);
    // Nothing searched; a chosen folder is still listed, its cells marked
    // for the serial searched before.
    if (only_matching) return;
  }
  rows_.clear();
  if (!folder_.empty()) gasstand::ListCalibrationFolder(folder_, recurse, searched_, only_matching, rows_);
  // Places without a serial get no item below, so an old serial would remain in such a cell if the
  // grid were not emptied first.
  StringGrid1->clearContents();
  // With no files one blank row remains. RowFile returns an empty path for it, so the row commands
  // find no file there.
  StringGrid1->setRowCount(std::max<int>(1, static_cast<int>(rows_.size())));
  for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
    const gasstand::ArchiveRow& row = rows_[static_cast<size_t>(r)];
    // RowFile reads this text back as part of the path, so it must stay the plain relative name.
    StringGrid1->setItem(r, 0, new QTableWidgetItem(U(row.relative)));
    for (size_t n = 0; n < row.serials.size(); ++n) {
      // A damaged serial shows as the file holds it, with the refusal.
      if (row.damaged_text[n]) {
        // The file's bytes are in code page 1251 and must become UTF-8 before U takes them.
        auto* cell = new QTableWidgetItem(U(cp::Cp1251ToUtf8(*row.damaged_text[n])));
        cell->setData(kMarkRole, 0);
        cell->setToolTip(U(row.damaged));
        StringGrid1->setItem(r, static_cast<int>(n) + 1, cell);
        continue;
      }
      // Zero means no meter at this place, and the cell stays blank.
      if (row.serials[n] == 0) continue;
      auto* cell = new QTableWidgetItem(U(gasstand::FormatGasMeterSerial(row.serials[n])));
      cell->setData(kMarkRole, row.marked[n] ? 1 : 0);
      // Column 0 holds the file name, so serials[0] goes under №1 and serials[7] under №8.
      StringGrid1->setItem(r, static_cast<int>(n) + 1, cell);
    }
  }
  // The serials whole and every column in view at once, in the listing's
  // first picture.
  foundation::FitColumnsInViewNow(StringGrid1);
  LabelPath->setText(U(folder_));
}

// A chosen folder shows all its calibration files, with the check box deciding about subfolders.
void TKapriumArchiv::DirectoryListBox1Change() { List(CheckBoxSubDir->isChecked(), false); }
// The search goes through the subfolders whatever the check box says and drops the files that do
// not match.
void TKapriumArchiv::ButtonFindClick() { List(true, true); }

// Joins the listed folder and the relative name: "/k/05" and "a/x" give "/k/05/a/x". The result is
// empty for row -1 (no current row), a missing item or a blank name, and callers must test for
// that.
std::string TKapriumArchiv::RowFile(int row) const {
  const QTableWidgetItem* item = row >= 0 ? StringGrid1->item(row, 0) : nullptr;
  if (!item || item->text().isEmpty()) return {};
  return folder_ + "/" + item->text().toStdString();
}

void TKapriumArchiv::SpeedButtonOpenClick() {
  const std::string file = RowFile(StringGrid1->currentRow());
  // Nothing while a ramp runs: the run in the stand window is kept.
  if (file.empty() || !stand_ || stand_->Run().state != 0) return;
  stand_->LoadCalibrationFile(file);
  close();
}

void TKapriumArchiv::SpeedButtonReportClick() {
  const std::string program = ProgramFolder + kReportProgram;
  // Checked first, so that no input file is written when there is no program to read it.
  if (!QFileInfo(U(program)).isFile()) return;
  const std::string file = RowFile(StringGrid1->currentRow());
  if (file.empty()) return;
  const std::string input = DataFolder + kReportInput;
  std::string error;
  if (!gasstand::WriteArchiveReport(file, input, error)) {
    // Not the protocol of another run, nor of an empty one.
    foundation::MessageBoxText(error, MB_OK | MB_ICONERROR);
    return;
  }
  // Started only after the input is written, because the program is given that file's path. The
  // path is the same for every archive file.
  gasstand::StartReportProgram(program, input);
}

void TKapriumArchiv::SpeedButtonExcelClick() {
  std::vector<int> rows;
  // Without a selection the current row is exported.
  for (const QModelIndex& index : StringGrid1->selectionModel()->selectedRows()) rows.push_back(index.row());
  if (rows.empty() && StringGrid1->currentRow() >= 0) rows.push_back(StringGrid1->currentRow());
  // The selection model promises no order; sorting puts the blocks on the sheet in the order of
  // the listing.
  std::sort(rows.begin(), rows.end());
  try {
    TExcel excel(1);
    excel.Open(1, "");
    excel.SetVisible(true);
    excel.SetSheetName(kArchiveExcelSheet);
    int a = 1;
    for (const int row : rows) {
      const std::string file = RowFile(row);
      std::string bytes;
      // A file gone since the listing keeps its 16 rows empty.
      if (!file.empty() && sys::ReadWholeFile(file, sys::kSettingsFileLimit, bytes)) {
        TFastIniFile ini(file, true);
        ini.LoadFromBytes(bytes);
        ExportRunToExcel(excel, gasstand::RunFromCalibrationFile(ini), a);
      }
      // Advances for unreadable files too, so the block's position always follows from the row's
      // place in the selection: the third file starts at 33 even if the second is gone.
      a += kArchiveBlockRows;
    }
    excel.Close(false, "");
  } catch (const std::exception& e) {
    foundation::MessageBoxText(e.what(), MB_OK | MB_ICONERROR);
  }
}

void TKapriumArchiv::pmExplorerClick() {
  const std::string file = RowFile(StringGrid1->currentRow());
  if (file.empty()) return;
  // Taken from the file's path rather than folder_, because with subfolders listed the file may
  // lie deeper.
  sys::OpenDocument(QFileInfo(U(file)).absolutePath().toStdString());
}

void TKapriumArchiv::keyPressEvent(QKeyEvent* event) {
  // The controls leave Esc to the window.
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TKapriumArchiv::closeEvent(QCloseEvent* event) {
  // Counterpart of the loading at the end of the constructor; both are skipped without a settings
  // file.
  if (ParamsIni) {
    foundation::StoreForm(*ParamsIni, this);
    ParamsIni->WriteString(kArchiveSection, "EditFind", EditFind->text().toStdString());
  }
  QWidget::closeEvent(event);
}

void TIrbasStend::pmArhivClick() {
  // An open window keeps its folder, search and selection; only a new one goes to the current
  // month.
  if (KapriumArchiv) {
    KapriumArchiv->show();
    KapriumArchiv->raise();
    KapriumArchiv->activateWindow();
    return;
  }
  const QDate today = QDate::currentDate();
  const std::string kaprium = KapriumFolder();
  const std::string month = gasstand::CalibrationMonthFolder(kaprium, today.year(), today.month());
  // The folder has to exist before SetFolder looks it up in the tree, or a new month would have no
  // entry to select.
  sys::MakeFolders(month);
  KapriumArchiv = new TKapriumArchiv(this);
  // Filled before it is shown, so the window appears with its listing in place.
  KapriumArchiv->SetFolder(month);
  KapriumArchiv->show();
}

}  // namespace gasstand_ui

/*
 * Edits the jobs of ZadanJobs in two modal dialogs. TZadanListForm shows one row per job and opens
 * TZadanForm on the chosen one; TZadanForm spreads each site's step mask over grid cells, where
 * "ДА" is a set bit and an empty text a clear one. Until OK the cells alone hold the changes;
 * OkClick packs them back into the caller's record, and the caller then saves it to its file. Both
 * dialogs keep their column widths from one opening to the next.
 */
#include "autoread/ui/zadan_forms.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "foundation/ui/modal_runner.h"
#include "foundation/ui/window_params.h"
#include "site/site_list.h"

namespace {

const QString kYes = QString::fromUtf8("ДА");
// Columns 0 and 1 hold the number and the name, so step s is in column 2 + s: step 3 is column 5.
constexpr int kFirstStepColumn = 2;

QTableWidgetItem* Cell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

QPushButton* ZadanButton(QWidget* owner, const char* name, const char* caption, const char* hint) {
  auto* button = new QPushButton(QString::fromUtf8(caption), owner);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(QString::fromUtf8(hint));
  return button;
}

// The type is checked before the cast, as the filters pass every event of their grid through here.
bool IsActivationKey(QEvent* event, bool space_too) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter || (space_too && key == Qt::Key_Space);
}

}  // namespace

// Call it when the grid has its columns and default widths. A width of 4 or less, such as the
// preset 0 of a column with nothing kept, leaves the column as it is; 5 is applied.
void autoread::LoadGridColumnWidths(QWidget* form, QTableWidget* grid) {
  std::vector<int32_t> widths(static_cast<size_t>(grid->columnCount()), 0);
  LoadFormParams(form, widths.data(), grid->columnCount());
  for (int c = 0; c < grid->columnCount(); ++c)
    if (widths[static_cast<size_t>(c)] > 4) grid->setColumnWidth(c, widths[static_cast<size_t>(c)]);
}

void autoread::SaveGridColumnWidths(const QWidget* form, const QTableWidget* grid) {
  std::vector<int32_t> widths;
  for (int c = 0; c < grid->columnCount(); ++c) widths.push_back(grid->columnWidth(c));
  SaveFormParams(form, widths.data(), grid->columnCount());
}

// ---------------------------------------------------------------------------
// TZadanForm

TZadanForm::TZadanForm(QWidget* owner, SZadan& record, const std::vector<int>& site_indices)
    : QDialog(owner), record_(record) {
  setObjectName(QStringLiteral("TZadanForm"));
  setWindowTitle(QString::fromUtf8("Задание на автосчитывание"));

  NameGroup = new QGroupBox(QString::fromUtf8("Название задания"), this);
  NameEdit = new QLineEdit(QString::fromStdString(autoread::ZadanName(record)), NameGroup);
  NameEdit->setObjectName(QStringLiteral("NameEdit"));
  NameEdit->setMaxLength(static_cast<int>(kZadanNameSize) - 1);
  (new QVBoxLayout(NameGroup))->addWidget(NameEdit);

  Grid = new QTableWidget(static_cast<int>(site_indices.size()), kFirstStepColumn + kZadanSteps, this);
  Grid->setObjectName(QStringLiteral("Grid"));
  QStringList headers{QString::fromUtf8("№"), QString::fromUtf8("объект")};
  for (const char* caption : kZadanStepCaptions) headers << QString::fromUtf8(caption);
  Grid->setHorizontalHeaderLabels(headers);
  Grid->verticalHeader()->hide();
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int row = 0; row < static_cast<int>(site_indices.size()); ++row) {
    const int site = site_indices[static_cast<size_t>(row)];
    auto* number = Cell(QString::number(site + 1));
    // The site index travels with the row, as rows follow the caller's list and the shown number
    // is one higher; OkClick reads it back from here.
    number->setData(Qt::UserRole, site);
    Grid->setItem(row, 0, number);
    const bool known = site >= 0 && site < SiteCount;
    Grid->setItem(row, 1, Cell(known ? QString::fromStdString(SiteRecords[static_cast<size_t>(site)].Name) : ""));
    // A site past the end of the masks is shown without steps, and OkClick skips it.
    const uint32_t mask = site >= 0 && site < kZadanSites ? record.masks[site] : 0;
    for (int step = 0; step < kZadanSteps; ++step) {
      // A mask of 5 has bits 0 and 2 set and puts "ДА" in columns 2 and 4.
      auto* cell = Cell(mask & (1u << step) ? kYes : QString());
      cell->setTextAlignment(Qt::AlignCenter);
      Grid->setItem(row, kFirstStepColumn + step, cell);
    }
  }
  // Widths fitted to the contents are the default; the kept ones, loaded last, replace them.
  Grid->resizeColumnsToContents();
  Grid->installEventFilter(this);
  connect(Grid, &QTableWidget::cellDoubleClicked, this, &TZadanForm::ToggleCell);
  connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TZadanForm::HeaderClick);

  ClearButton = ZadanButton(this, "ClearButton", "О&чистить", "Очистить задание по всем объектам");
  OkButton = ZadanButton(this, "OkButton", "О&К", "Сохранить изменения в задании");
  CancelButton = ZadanButton(this, "CancelButton", "&Отменить", "Выход без сохранения изменений");
  connect(ClearButton, &QPushButton::clicked, this, &TZadanForm::ClearClick);
  connect(OkButton, &QPushButton::clicked, this, &TZadanForm::OkClick);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ClearButton);
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(NameGroup);
  layout->addWidget(Grid, 1);
  layout->addLayout(buttons);
  resize(760, 420);
  autoread::LoadGridColumnWidths(this, Grid);
}

// Runs after OK and Cancel alike, so the widths are kept either way; the grid is a child and still
// exists here.
TZadanForm::~TZadanForm() { autoread::SaveGridColumnWidths(this, Grid); }

// Double clicks and keys both end here. The row and column are -1 when the grid has no current
// cell, and the first two columns have nothing to toggle.
void TZadanForm::ToggleCell(int row, int column) {
  if (column < kFirstStepColumn || row < 0 || row >= Grid->rowCount()) return;
  QTableWidgetItem* cell = Grid->item(row, column);
  cell->setText(cell->text().isEmpty() ? kYes : QString());
}

// The first row decides for the whole column: with "ДА", empty, "ДА" the click empties all three
// cells, and the next click fills all three.
void TZadanForm::HeaderClick(int column) {
  if (column < kFirstStepColumn || Grid->rowCount() == 0) return;
  const QString text = Grid->item(0, column)->text() == kYes ? QString() : kYes;
  for (int row = 0; row < Grid->rowCount(); ++row) Grid->item(row, column)->setText(text);
}

// The name stays, and the record changes only when OK follows.
void TZadanForm::ClearClick() {
  for (int row = 0; row < Grid->rowCount(); ++row)
    for (int column = kFirstStepColumn; column < Grid->columnCount(); ++column) Grid->item(row, column)->setText("");
}

void TZadanForm::OkClick() {
  autoread::SetZadanName(record_, NameEdit->text().toStdString());
  // Each mask is built anew from its row, steps 0 and 3 giving 1 + 8 = 9. Sites that are not in
  // the grid keep the mask they had.
  for (int row = 0; row < Grid->rowCount(); ++row) {
    const int site = Grid->item(row, 0)->data(Qt::UserRole).toInt();
    if (site < 0 || site >= kZadanSites) continue;
    uint32_t mask = 0;
    for (int step = 0; step < kZadanSteps; ++step)
      if (!Grid->item(row, kFirstStepColumn + step)->text().isEmpty()) mask |= 1u << step;
    record_.masks[site] = mask;
  }
  accept();
}

bool TZadanForm::eventFilter(QObject* watched, QEvent* event) {
  // Taking the key here keeps it from the dialog, where Enter would press a default button.
  if (watched == Grid && IsActivationKey(event, true)) {
    ToggleCell(Grid->currentRow(), Grid->currentColumn());
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// TZadanListForm

TZadanListForm::TZadanListForm(QWidget* owner, const std::vector<int>& site_indices)
    : QDialog(owner), site_indices_(site_indices) {
  setObjectName(QStringLiteral("TZadanListForm"));
  setWindowTitle(QString::fromUtf8("Список заданий"));
  Grid = new QTableWidget(kZadanCount, 3, this);
  Grid->setObjectName(QStringLiteral("Grid"));
  Grid->setHorizontalHeaderLabels(
      {QString::fromUtf8("№"), QString::fromUtf8("Название"), QString::fromUtf8("Задействовано объектов")});
  Grid->verticalHeader()->hide();
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int row = 0; row < kZadanCount; ++row) FillRow(row);
  Grid->setColumnWidth(0, 40);
  Grid->setColumnWidth(1, 260);
  Grid->setColumnWidth(2, 170);
  Grid->installEventFilter(this);
  connect(Grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { EditJob(row); });

  CloseButton = ZadanButton(this, "CloseButton", "&Закрыть", "Закрыть окно списка заданий");
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(CloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Grid, 1);
  layout->addLayout(buttons);
  resize(520, 380);
  autoread::LoadGridColumnWidths(this, Grid);
}

TZadanListForm::~TZadanListForm() { autoread::SaveGridColumnWidths(this, Grid); }

// Serves the first fill and the refresh after an edit: setItem deletes the item it replaces.
void TZadanListForm::FillRow(int row) {
  const SZadan& job = ZadanJobs[static_cast<size_t>(row)];
  Grid->setItem(row, 0, Cell(QString::number(row + 1)));
  Grid->setItem(row, 1, Cell(QString::fromStdString(autoread::ZadanName(job))));
  Grid->setItem(row, 2, Cell(QString::number(CountZadanSites(job, SiteCount))));
}

// The row is -1 when the grid has no current one. The job is a reference into ZadanJobs, so the
// editor's OK changes the record before it is saved; Cancel leaves the record, the file and the
// row as they were.
void TZadanListForm::EditJob(int row) {
  if (row < 0 || row >= kZadanCount) return;
  SZadan& job = ZadanJobs[static_cast<size_t>(row)];
  TZadanForm editor(this, job, site_indices_);
  if (foundation::ExecModal(editor) != QDialog::Accepted) return;
  // A failed save keeps the change in memory only.
  SaveZadan(job, autoread::ZadanFilePath(row + 1));
  FillRow(row);
}

bool TZadanListForm::eventFilter(QObject* watched, QEvent* event) {
  // Space is left to the grid here. Enter is taken, as it would otherwise press CloseButton and
  // end the dialog.
  if (watched == Grid && IsActivationKey(event, false)) {
    EditJob(Grid->currentRow());
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

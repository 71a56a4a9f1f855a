/*
 * Edits a site's source table, object.txt, in a grid and starts its translation into the site's
 * configuration files. The text lives twice, in the grid's items and in table_: most row commands
 * copy the grid into table_, change table_ and then refill the grid, so typed text survives. While
 * code fills or paints the grid, filling_ keeps its change signals from marking the table as
 * modified. Both ways of translating first ask for consent and save unsaved edits, because they
 * work for the site and not for this window's memory. Closing offers to save and then keeps the
 * font and column widths for later windows.
 */
#include "editors/ui/source_table_form.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>

#include <cstdio>
#include <optional>
#include <utility>

#include "channels/source_table_list.h"
#include "devkit/ui/family_kit.h"
#include "editors/editor_site_access.h"
#include "editors/ui/source_table_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/program_globals.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/shell_functions.h"
#include "foundation/ui/text_view_form.h"
#include "foundation/ui/window_params.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/safe_file.h"
#include "services/file_backup.h"
#include "services/main_window_services.h"
#include "services/operator_log.h"
#include "site/site_list.h"

namespace {

using editors::kSourceColumns;

// The column of the device type ("Тип устройства").
constexpr int kTypeColumn = 5;

// Designed widths of the 14 columns.
constexpr int kDesignedWidths[kSourceColumns] = {100, 100, 90, 220, 60, 110, 80, 130, 130, 170, 80, 80, 100, 150};

// The grid font of the editors, kept for the program run: the first editor
// stores its designed font here, every later one starts with it, and each
// editor stores its font when it closes.
std::optional<QFont>& FontRecord() {
  // Stays empty until the first editor stores its font, which is how the constructor tells the
  // first window from later ones.
  static std::optional<QFont> font;
  return font;
}

// The site files the translator rewrites, kept as roll-back copies at the
// first translation in a window.
constexpr const char* kTranslatedFiles[] = {"object.01", "object.02", "object.msg",
                                            "object.leg", "object.prg", "object.trs"};

}  // namespace

// The order of steps matters: BuildMenus must run before LoadTable, because filling the grid ends
// in PaintRows, which reads aColorTable. The texts must in turn be loaded before the columns are
// fitted to them.
TTreskForm::TTreskForm(QWidget* owner, int site_index) : QMainWindow(owner, Qt::Window), site_index_(site_index) {
  setObjectName(QStringLiteral("TTreskForm"));
  // The window deletes itself once a close is accepted, so a pointer kept elsewhere does not stay
  // valid after that.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(1000, 560);

  Grid = new QTableWidget(0, kSourceColumns, this);
  Grid->setObjectName(QStringLiteral("Grid"));
  QStringList titles;
  for (const char* title : editors::kSourceGridTitles) titles << QString::fromUtf8(title);
  Grid->setHorizontalHeaderLabels(titles);
  Grid->horizontalHeader()->setSectionsClickable(true);
  Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // Block copying accepts exactly one rectangular range, which this mode lets the operator drag
  // out.
  Grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
  Grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
  Grid->setContextMenuPolicy(Qt::CustomContextMenu);
  // Lets eventFilter see the Delete key before the grid handles it.
  Grid->installEventFilter(this);
  setCentralWidget(Grid);
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  setStatusBar(StatusBar);
  BuildMenus();

  // itemChanged also fires when an item's background is set. Without the filling_ test, painting
  // would mark the table as modified and, in the type column, start painting again from within
  // itself.
  connect(Grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (filling_) return;
    SetModified(true);
    // The device type decides the row's colour.
    if (item && item->column() == kTypeColumn) PaintRows();
  });
  connect(Grid, &QTableWidget::cellClicked, this, [this](int row, int column) {
    StatusBar->showMessage(QString::asprintf("Строка: %d  Колонка: %d", row + 1, column + 1));
  });
  connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TTreskForm::EditColumnType);
  // The block commands are enabled or disabled just before the menu opens, so they match the
  // selection at that moment.
  connect(Grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    UpdatePopupItems();
    PopupMenu->popup(Grid->viewport()->mapToGlobal(at));
  });

  LoadTable();

  int32_t widths[kSourceColumns] = {};
  LoadFormParams(this, widths, kSourceColumns);
  // A width of 4 pixels or less, including the initial 0, counts as not stored: for the first
  // column 4 gives the designed 100, while 5 is kept and left to the fitting below.
  for (int c = 0; c < kSourceColumns; ++c) Grid->setColumnWidth(c, widths[c] > 4 ? widths[c] : kDesignedWidths[c]);
  if (!FontRecord()) FontRecord() = Grid->font();
  SetGridFont(*FontRecord());
  // A stored or designed width that would cut a head or a text grows to it.
  // Every column stays in view: a width wider than its texts gives back its
  // spare room, and the window widens to what the texts still need rather
  // than hide a column behind the scroll bar.
  foundation::FitColumnsNow(Grid);
  foundation::KeepColumnsFitted(Grid);
  foundation::FitColumnsInViewNow(Grid);
  foundation::KeepColumnsInView(Grid);
  UpdateCaption();
}

TTreskForm::~TTreskForm() = default;

QAction* TTreskForm::NewAction(const char* name, const char* caption) {
  auto* action = new QAction(QString::fromUtf8(caption), this);
  action->setObjectName(QString::fromUtf8(name));
  return action;
}

// Creates the actions once and shares them between the menus, the tool bar and the context menu,
// so a change of state shows wherever the action appears. The firmware and name-check toggles have
// no handler of their own; they are read when a translation starts.
void TTreskForm::BuildMenus() {
  aSave = NewAction("aSave", "Сохранить");
  aTranslateOld = NewAction("aTranslateOld", "Транслировать старым способом");
  aTranslate = NewAction("aTranslate", "Транслировать таблицу");
  aTranslate->setToolTip(QString::fromUtf8(
      "Обработка новым способом: файлы для контроллера, каналы и карта для АРМ мониторинга"));
  aClose = NewAction("aClose", "Закрыть");
  aAddRow = NewAction("aAddRow", "Добавить строку");
  aAddRow->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Insert));
  aInsertRow = NewAction("aInsertRow", "Вставить строку");
  // Plain Insert puts a row at the current position, while Shift+Insert appends one at the end.
  aInsertRow->setShortcut(QKeySequence(Qt::Key_Insert));
  aDeleteRow = NewAction("aDeleteRow", "Удалить строку");
  // Shift is part of this shortcut because plain Delete empties the selected cells in eventFilter.
  aDeleteRow->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Delete));
  aCopyTable = NewAction("aCopyTable", "Копировать всю таблицу в буфер обмена");
  aPasteTable = NewAction("aPasteTable", "Вставить таблицу из буфера обмена");
  aCopyBlock = NewAction("aCopyBlock", "Копировать блок");
  aPasteBlock = NewAction("aPasteBlock", "Вставить блок");
  aFont = NewAction("aFont", "Шрифт...");
  aNewUvlFirmware = NewAction("aNewUvlFirmware", "Новая прошивка пульта УВЛ");
  aNewUvlFirmware->setCheckable(true);
  aNewUvlFirmware->setChecked(true);
  aNewUvlFirmware->setToolTip(QString::fromUtf8(
      "Новая прошивка пульта УВЛ сама обрабатывает состояние \"Неисправность дымового датчика\": "
      "особая строка в пожарной таблице пульта не нужна"));
  aCheckNames = NewAction("aCheckNames", "Проверка на повторяемость имен");
  aCheckNames->setCheckable(true);
  aColorTable = NewAction("aColorTable", "Цветная таблица");
  aColorTable->setCheckable(true);
  aColorTable->setChecked(true);
  aGuide = NewAction("aGuide", "Показать руководство по заполнению таблицы...");

  connect(aSave, &QAction::triggered, this, [this] { SaveExecute(); });
  connect(aTranslateOld, &QAction::triggered, this, &TTreskForm::TranslateOldExecute);
  connect(aTranslate, &QAction::triggered, this, &TTreskForm::TranslateExecute);
  // Goes through closeEvent, so this command asks about unsaved changes just as the window's close
  // button does.
  connect(aClose, &QAction::triggered, this, &QWidget::close);
  connect(aAddRow, &QAction::triggered, this, &TTreskForm::AddRowExecute);
  connect(aInsertRow, &QAction::triggered, this, &TTreskForm::InsertRowExecute);
  connect(aDeleteRow, &QAction::triggered, this, &TTreskForm::DeleteRowExecute);
  connect(aCopyTable, &QAction::triggered, this, &TTreskForm::CopyTableExecute);
  connect(aPasteTable, &QAction::triggered, this, &TTreskForm::PasteTableExecute);
  connect(aCopyBlock, &QAction::triggered, this, &TTreskForm::CopyBlockExecute);
  connect(aPasteBlock, &QAction::triggered, this, &TTreskForm::PasteBlockExecute);
  connect(aFont, &QAction::triggered, this, &TTreskForm::FontExecute);
  connect(aColorTable, &QAction::triggered, this, &TTreskForm::ColorTableExecute);
  connect(aGuide, &QAction::triggered, this, &TTreskForm::GuideExecute);

  FileMenu = menuBar()->addMenu(QString::fromUtf8("Файл"));
  FileMenu->addActions({aSave, aTranslateOld, aTranslate});
  FileMenu->addSeparator();
  FileMenu->addAction(aClose);
  EditMenu = menuBar()->addMenu(QString::fromUtf8("Редактирование"));
  EditMenu->addActions({aAddRow, aInsertRow, aDeleteRow});
  EditMenu->addSeparator();
  EditMenu->addActions({aCopyTable, aPasteTable});
  SettingsMenu = menuBar()->addMenu(QString::fromUtf8("Настройки"));
  SettingsMenu->addActions({aFont, aNewUvlFirmware, aCheckNames, aColorTable});
  HelpMenu = menuBar()->addMenu(QString::fromUtf8("Помощь"));
  HelpMenu->addAction(aGuide);

  ToolBar = addToolBar(QString::fromUtf8("Команды"));
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->addActions({aSave, aTranslateOld, aTranslate});
  ToolBar->addSeparator();
  ToolBar->addActions({aAddRow, aInsertRow, aDeleteRow});

  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  PopupMenu->addActions({aCopyBlock, aPasteBlock});
  PopupMenu->addSeparator();
  PopupMenu->addActions({aAddRow, aInsertRow, aDeleteRow});
  // The shortcuts act in the whole window.
  for (QAction* action : {aAddRow, aInsertRow, aDeleteRow}) addAction(action);
}

// Fills table_ from the file and shows it. A failed read or a parse error is reported, but the
// window still opens. The path is kept in path_ for saving and for the translator's command line.
void TTreskForm::LoadTable() {
  path_ = GetObjectFilePath(site_index_, "object.txt", 0);
  std::string bytes;
  std::string error;
  int code = 0;
  if (!sys::ReadWholeFile(path_, sys::kSiteTableLimit, bytes, &code)) {
    error = "Ошибка открытия файла: " + path_ + "\n" + sys::WholeFileReadReason(sys::kSiteTableLimit, code);
  } else {
    table_.ParseFile(bytes, &error);
  }
  if (!error.empty()) ShowErrorMessage("Не могу загрузить исходную таблицу !\n%s", error.c_str());
  // Gives the operator a row to type into when the file was empty or could not be read.
  if (table_.count() == 0) table_.AddRow(editors::SourceColumnTypes());
  FillGrid();
}

// Makes the grid show table_. It overwrites the cell texts, so edits not yet taken by SyncFromGrid
// are lost. Painting comes last because newly made items have no colour yet, and the caption is
// renewed because it shows the row count.
void TTreskForm::FillGrid() {
  filling_ = true;
  Grid->setRowCount(table_.count());
  for (int r = 0; r < table_.count(); ++r) {
    for (int c = 0; c < kSourceColumns; ++c) {
      const QString text = QString::fromStdString(table_.rows()[static_cast<size_t>(r)][static_cast<size_t>(c)]);
      // An existing item is reused and a new one made only for a cell without one, so after this
      // every cell has an item.
      if (QTableWidgetItem* item = Grid->item(r, c)) {
        item->setText(text);
      } else {
        Grid->setItem(r, c, new QTableWidgetItem(text));
      }
    }
  }
  filling_ = false;
  PaintRows();
  UpdateCaption();
}

// Colours each row by what the generator's parser makes of it. A row that cannot be parsed is
// white; with colouring off, the empty brush removes the earlier colour and the grid's own
// background returns.
void TTreskForm::PaintRows() {
  const bool coloured = aColorTable->isChecked();
  // The earlier state is restored at the end rather than cleared, so a caller that had already
  // muted the signals keeps them muted.
  const bool was_filling = filling_;
  filling_ = true;
  for (int r = 0; r < Grid->rowCount(); ++r) {
    QBrush brush;
    if (coloured) {
      // The row as the generator reads it: its cells joined by TAB.
      std::string line;
      // A missing item still gets its TAB, so later cells keep their column positions: 14 cells
      // always give 13 TABs.
      for (int c = 0; c < kSourceColumns; ++c) {
        const QTableWidgetItem* item = Grid->item(r, c);
        if (c) line += '\t';
        if (item) line += item->text().toStdString();
      }
      line += "\r\n";
      TVirovRow parsed;
      // The parser is given code page 1251, while the grid's text is converted through UTF-8. The
      // colour is packed as red, green, blue from the high byte down: 0xFF8000 becomes 255, 128,
      // 0.
      const uint32_t rgb = ParseRow(parsed, cp::Utf8ToCp1251(line)) ? RowColour(parsed) : 0xFFFFFF;
      brush = QBrush(QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
    }
    for (int c = 0; c < kSourceColumns; ++c)
      if (QTableWidgetItem* item = Grid->item(r, c)) item->setBackground(brush);
  }
  filling_ = was_filling;
  // Selected cells of the coloured table in blue; otherwise the grid's own.
  QPalette palette = Grid->palette();
  // The ordinary colour comes from the application's palette, because the grid's own palette may
  // still hold the blue set by an earlier call.
  palette.setColor(QPalette::Highlight, coloured ? QColor(0, 0, 255) : QApplication::palette(Grid).color(QPalette::Highlight));
  Grid->setPalette(palette);
}

// Makes table_ match the grid, row count included; a cell without an item becomes an empty string.
// Commands that work on table_ call this first, since typing changes only the grid.
void TTreskForm::SyncFromGrid() {
  auto& rows = table_.rows();
  rows.resize(static_cast<size_t>(Grid->rowCount()));
  for (int r = 0; r < Grid->rowCount(); ++r) {
    for (int c = 0; c < kSourceColumns; ++c) {
      const QTableWidgetItem* item = Grid->item(r, c);
      rows[static_cast<size_t>(r)][static_cast<size_t>(c)] = item ? item->text().toStdString() : std::string();
    }
  }
}

// The returned reference is to the window's own table, brought up to date at the call. Cells
// edited later do not show in it until the next synchronisation.
const editors::SourceTable& TTreskForm::Table() {
  SyncFromGrid();
  return table_;
}

void TTreskForm::SetModified(bool modified) {
  if (modified_ == modified) return;
  modified_ = modified;
  UpdateCaption();
}

// A changed table of 12 rows ends in "[12 строк] *". The count comes from the grid, so callers
// refill the grid before renewing the caption.
void TTreskForm::UpdateCaption() {
  const std::string name = editors::SiteName(site_index_);
  setWindowTitle(QString::asprintf("Исходные данные для \"%s\" [%ld строк]%s", name.c_str(),
                                   static_cast<long>(Grid->rowCount()), modified_ ? " *" : ""));
}

void TTreskForm::SetGridFont(const QFont& font) {
  Grid->setFont(font);
  // pointSize is -1 for a font sized in pixels, and then the pixel size is used. Rows get 12
  // pixels more than that number, so a 10-point font gives a default height of 22.
  const int size = font.pointSize() > 0 ? font.pointSize() : QFontInfo(font).pixelSize();
  Grid->verticalHeader()->setDefaultSectionSize(size + 12);
}

// Writes the table whether or not it was changed. On failure modified_ keeps its value and false
// is returned, which ConfirmOverwrite and closeEvent use to stop what would have followed.
bool TTreskForm::SaveExecute() {
  SyncFromGrid();
  const services::FileSave saved = services::SaveUserFile(path_, table_.FileBytes());
  if (!saved.ok) {
    ShowErrorMessage("Ошибка записи в файл \"%s\" !\n%s", path_.c_str(), saved.reason.c_str());
    return false;
  }
  SetModified(false);
  LogOperator("Сохранение таблицы объекта \"%s\"", editors::SiteName(site_index_).c_str());
  return true;
}

// Returns true only after consent and, when there are unsaved edits, a successful save. The
// outside translator is given the path of object.txt and not the grid, so edits left unsaved would
// be missing from its result.
bool TTreskForm::ConfirmOverwrite() {
  if (!AskYesNo("Все файлы конфигурации объекта \"%s\" будут перезаписаны !\nПродолжить ?",
                editors::SiteName(site_index_).c_str()))
    return false;
  return !modified_ || SaveExecute();
}

// Runs the outside translator: consent and save, roll-back copies, the run itself, then the report
// on its outcome. A failure at any of these steps ends the method with a message or a refusal
// already given.
void TTreskForm::TranslateOldExecute() {
  if (!ConfirmOverwrite()) return;
  // Copies are made once per window, so the output of a first translation is not backed up in turn
  // by a second. The flag is set after the whole list has passed; if one copy fails, the next
  // attempt goes through the list again. Files that do not exist yet are skipped.
  if (!files_backed_up_) {
    for (const char* name : kTranslatedFiles) {
      const std::string file = GetObjectFilePath(site_index_, name, 0);
      // The translator rewrites these files: without their roll-back
      // copies it does not run.
      if (sys::FileExists(file) && !BackupFileToOld(file, true)) {
        ShowErrorMessage("Не удалось сохранить копию файла \"%s\" в папке OLD, трансляция не выполнена !",
                         file.c_str());
        return;
      }
    }
    files_backed_up_ = true;
  }
  const std::vector<std::string> command =
      editors::TranslatorCommand(ProgramFolder, path_, aCheckNames->isChecked(), aNewUvlFirmware->isChecked());
  // The joined line serves the log and the messages; the translator itself is started from the
  // separate arguments.
  const std::string line = editors::CommandLineText(command);
  WriteLogLine("%s", 1, line.c_str());

  // The window stays painted but takes no commands while the translator runs.
  setEnabled(false);
  // The callback processes Qt events during the wait, which is what keeps the window painted.
  // Those events could also start another command here, hence the disabling before it.
  const editors::STranslatorRun run = editors::RunTranslator(
      command, GetObjectFilePath(site_index_, "", 0), TranslatorTimeoutMs, [] { QCoreApplication::processEvents(); });
  // Enabled again before the result is examined, so none of the returns below can leave the window
  // locked.
  setEnabled(true);
  // The results are tested in this order because the exit code means something only for a run that
  // started and was not stopped by the time limit.
  if (!run.started) {
    ShowErrorMessage("Ошибка запуска ПЕЛВОКИ \"%s\"!", line.c_str());
    return;
  }
  if (run.timed_out) {
    // The limit is held in milliseconds and shown in whole seconds: 60000 appears as 60.
    ShowErrorMessage("ПЕЛВОКА не закончила работу за %d с и остановлена !\n%s", TranslatorTimeoutMs / 1000,
                     line.c_str());
    return;
  }
  ShowTranslatorOutcome(run.exit_code);
}

// Any exit code but zero counts as failure and shows the translator's error file; zero leads to
// the check for object.zvd and then to the object.cnt report.
void TTreskForm::ShowTranslatorOutcome(int exit_code) {
  if (exit_code != 0) {
    QApplication::beep();
    const std::string errors = GetObjectFilePath(site_index_, "object.err", 0);
    char title[64];
    // The buffer is large enough: the text before the number takes 29 bytes in UTF-8, the number
    // at most 20 digits and the ending 2, which with the terminator makes 52 of 64. A negative
    // code is printed as a large unsigned number.
    std::snprintf(title, sizeof title, "Ошибка пелвоки: %lu !", static_cast<unsigned long>(exit_code));
    (new TTextViewForm(this, title, errors, false))->show();
    // The file is removed as soon as show() returns, so the viewer must have read it by then; a
    // viewer that loads its text later would find nothing.
    std::remove(errors.c_str());
    return;
  }
  // The outside translator's "object.zvd" has a format the program does not
  // know: the file stays in the site's folder.
  const std::string zvd = GetObjectFilePath(site_index_, "object.zvd", 0);
  // An exit code of zero does not prove that the table was written, so the file is looked for. The
  // report below opens in both cases.
  if (!sys::FileExists(zvd)) {
    ShowErrorMessage("Ошибка конвертации файла таблицы оборудования object.zvd в файл object.cfg");
  } else {
    ShowInfoMessage(
        "Перенос таблицы оборудования из object.zvd в object.cfg не поддерживается: формат файла внешнего транслятора программе не известен.\n"
        "Файл \"%s\" оставлен в папке объекта.",
        zvd.c_str());
  }
  // "object.prg" is removed only once "object.zvd" has become the site's
  // "object.cfg"; while the table stays in "object.zvd" the program file is
  // kept, so the site's files still belong together.
  (new TTextViewForm(this, "Трансляция прошла успешно", GetObjectFilePath(site_index_, "object.cnt", 0), false))
      ->show();
}

// Translates through a generator that another part of the program registers, instead of an outside
// process. The firmware option is passed inverted: a ticked "new firmware" arrives as false,
// whereas the old way passes the tick as it is.
void TTreskForm::TranslateExecute() {
  if (!ConfirmOverwrite()) return;
  const bool channels_and_map = AskYesNo("%s", "Создать каналы и карту для АРМ GorKev ?");
  // The generator belongs to the monitoring-server client's family.
  const devkit::SourceTableGenerator* generate = devkit::FindSourceTableGenerator();
  // No generator is a normal condition, reported to the operator with a pointer to the old way. By
  // now the table may already have been saved, but no translation has begun.
  if (!generate) {
    ShowErrorMessage("%s", "Трансляция таблицы новым способом не поддерживается: генератор файлов, каналов и карты "
                           "не подключен.\nИспользуйте \"Транслировать старым способом\".");
    return;
  }
  (*generate)(this, site_index_, channels_and_map, !aNewUvlFirmware->isChecked());
}

void TTreskForm::AddRowExecute() {
  SyncFromGrid();
  table_.AddRow(editors::SourceColumnTypes());
  FillGrid();
  // Moves to the new last row, index 4 of 5 rows, in the same column. Without a current cell
  // currentColumn is -1, and column 0 is used.
  Grid->setCurrentCell(table_.count() - 1, std::max(Grid->currentColumn(), 0));
  SetModified(true);
}

void TTreskForm::InsertRowExecute() {
  SyncFromGrid();
  // With no current cell the row index is -1, so the new row goes in at the top.
  table_.InsertRow(std::max(Grid->currentRow(), 0));
  FillGrid();
  SetModified(true);
}

void TTreskForm::DeleteRowExecute() {
  SyncFromGrid();
  // Remembered before the refill, because shrinking the grid can change the current cell.
  const int column = std::max(Grid->currentColumn(), 0);
  table_.DeleteRow(std::max(Grid->currentRow(), 0));
  FillGrid();
  // If row 4 of five was deleted and is still current, only rows 0 to 3 remain, so the selection
  // moves to row 3.
  if (Grid->currentRow() >= table_.count()) Grid->setCurrentCell(table_.count() - 1, column);
  SetModified(true);
}

// Table() takes over the grid's texts first, so unsaved edits are copied too.
void TTreskForm::CopyTableExecute() { CopyTextToClipboard(editors::SourceTableClipboardText(Table())); }

void TTreskForm::PasteTableExecute() {
  const QString text = QApplication::clipboard()->text();
  // Also true when the clipboard holds something other than text. The table and its modified mark
  // then stay as they were.
  if (text.isEmpty()) {
    ShowInfoMessage("В буфере обмена текстовых данных не найдено !");
    return;
  }
  table_.PasteText(text.toStdString());
  FillGrid();
  SetModified(true);
}

// Remembers the corners of the block and not its text, and does not touch the system clipboard.
// The texts are taken from the table when the block is pasted, so source cells edited in between
// are pasted with their new contents.
void TTreskForm::CopyBlockExecute() {
  const QList<QTableWidgetSelectionRange> ranges = Grid->selectedRanges();
  if (ranges.size() == 1 && (ranges[0].rowCount() > 1 || ranges[0].columnCount() > 1)) {
    block_top_ = ranges[0].topRow();
    block_left_ = ranges[0].leftColumn();
    block_bottom_ = ranges[0].bottomRow();
    block_right_ = ranges[0].rightColumn();
  } else {
    // A negative top row means that no block is remembered. Copying a single cell or several
    // ranges leads here and so drops an earlier block.
    block_top_ = -1;
  }
}

// Pastes the remembered block with the current cell as the target position. The grid is
// synchronised first because the source cells are read from table_.
void TTreskForm::PasteBlockExecute() {
  if (block_top_ < 0 || Grid->currentRow() < 0 || Grid->currentColumn() < 0) return;
  SyncFromGrid();
  table_.PasteBlock(block_top_, block_left_, block_bottom_, block_right_, Grid->currentRow(), Grid->currentColumn());
  FillGrid();
  SetModified(true);
}

// These conditions repeat the tests in CopyBlockExecute and PasteBlockExecute and must change with
// them. Refreshing them before the context menu opens is enough, since the two block actions
// appear in no other menu.
void TTreskForm::UpdatePopupItems() {
  const QList<QTableWidgetSelectionRange> ranges = Grid->selectedRanges();
  aCopyBlock->setEnabled(ranges.size() == 1 && (ranges[0].rowCount() > 1 || ranges[0].columnCount() > 1));
  aPasteBlock->setEnabled(block_top_ >= 0 && Grid->currentRow() >= 0 && Grid->currentColumn() >= 0);
}

// Changes the font of this window; other editors pick it up only if they are opened after this one
// closes, when closeEvent records it.
void TTreskForm::FontExecute() {
  QFontDialog dialog(Grid->font(), this);
  if (foundation::ExecModal(dialog) == QDialog::Accepted) SetGridFont(dialog.selectedFont());
}

// Qt has already flipped the checkable action when triggered arrives, so PaintRows reads the new
// state.
void TTreskForm::ColorTableExecute() { PaintRows(); }

void TTreskForm::GuideExecute() {
  services::MainWindow().OpenSourceTableGuide();
}

// Works on a copy so that Cancel leaves the stored type alone. The types are not kept per window,
// and the add-row command uses them, so a change affects rows added afterwards and leaves the
// texts already in the grid alone.
void TTreskForm::EditColumnType(int column) {
  if (column < 0 || column >= kSourceColumns) return;
  editors::SourceColumnType type = editors::SourceColumnTypes()[static_cast<size_t>(column)];
  TTreskColForm dialog(this, type);
  if (foundation::ExecModal(dialog) == QDialog::Accepted)
    editors::SourceColumnTypes()[static_cast<size_t>(column)] = type;
}

bool TTreskForm::eventFilter(QObject* watched, QEvent* event) {
  // Keys typed into an open cell editor go to the editor, not here.
  if (watched == Grid && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Requiring no modifier leaves Shift+Delete to the delete-row shortcut.
    if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
      // Del empties the selected cells.
      for (QTableWidgetItem* item : Grid->selectedItems()) item->setText(QString());
      SetModified(true);
      // Reports the key as handled, so the grid does not process the same press again.
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// Unsaved changes bring up the question first. Declining closes without saving, and agreeing
// closes only if the save succeeds.
void TTreskForm::closeEvent(QCloseEvent* event) {
  if (modified_ && AskYesNo("Таблица изменилась, сохранить ?") && !SaveExecute()) {
    // The table could not be written: the window stays open with it.
    event->ignore();
    return;
  }
  LogOperator("Выход из редактора таблицы объекта \"%s\"", editors::SiteName(site_index_).c_str());
  // Reached only when the window really closes. The font goes to the shared record and the widths
  // to the window's stored parameters, where the constructor looks for the same number of columns.
  FontRecord() = Grid->font();
  int32_t widths[kSourceColumns];
  for (int c = 0; c < kSourceColumns; ++c) widths[c] = Grid->columnWidth(c);
  SaveFormParams(this, widths, kSourceColumns);
  QMainWindow::closeEvent(event);
}

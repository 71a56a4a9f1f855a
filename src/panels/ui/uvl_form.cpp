/*
 * Shows four pages of records in a window, edits them, keeps them in files and exchanges them with
 * a device. Each page pairs a store, which holds the bytes, with a list of the same row numbers;
 * edits go into the store first and the list is then redrawn from it. A transfer runs on its own
 * thread, and its reports are queued to the window's thread, which alone touches stores and
 * widgets. While busy_ is set the working page stays fixed, though the user may look at other
 * tabs. Closing by any route passes through CloseChecks, which ends the transfer and offers to
 * save.
 */
#include "panels/ui/uvl_form.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <fstream>

#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"
#include "foundation/text_file_functions.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/window_params.h"
#include "instruments/device.h"
#include "instruments/device_transceiver.h"
#include "panels/ui/uvl_dialogs.h"
#include "platform/codepage.h"
#include "site/panel_tables.h"
#include "foundation/ui/qt_text.h"

using panels::UvlPage;

namespace {

using foundation::U;

// Columns of each page in UvlPage order, the row number in column 0 included. Their sum, 9 + 8 + 3
// + 6 = 26, is the size of the width arrays in the constructor and in CloseChecks, so a new column
// means changing those too.
constexpr int kColumnCounts[4] = {9, 8, 3, 6};

// Tests by opening for reading, so a file that is there but can't be read counts as missing.
bool FileExists(const std::string& path) { return std::ifstream(path).good(); }

// The text form's extension of a page ("01t", "02t", "msgt", "txt").
std::string TextExtension(UvlPage page) {
  // Indexed by the page's number, so the order must follow UvlPage. The dot is part of the entry,
  // so a name that merely ends in the same letters is not taken for the text form.
  static const char* const kExtensions[] = {".01t", ".02t", ".msgt", ".txt"};
  return kExtensions[static_cast<int>(page)];
}

// The length test comes first because size() is unsigned: for a name shorter than the ending the
// subtraction would wrap to a huge offset and compare would throw. Case matters, so "A.MSGT" does
// not end with ".msgt".
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Hands what the transfer thread reports to the window's own thread.
class FormSink : public panels::UvlTransferSink {
 public:
  // The page is fixed when the transfer starts, so rows read land on that page whatever tab is
  // open when they arrive.
  FormSink(TUVL_form* form, UvlPage page) : form_(form), page_(page) {}
  void Status(const std::string& text) override {
    // The text is captured by value, since the caller's string may be gone when the queued call
    // runs. With the form as the context object, Qt drops calls still waiting when the form is
    // destroyed.
    QMetaObject::invokeMethod(
        form_, [form = form_, text] { form->StatusBar->showMessage(QString::fromStdString(text)); },
        Qt::QueuedConnection);
  }
  void Progress(int position) override {
    QMetaObject::invokeMethod(
        form_, [form = form_, position] { form->Progress->setValue(position); }, Qt::QueuedConnection);
  }
  // Both the store and the list are changed inside the queued call, so the transfer thread does
  // not write to the store while the window reads it.
  void RowRead(int row, const std::vector<uint8_t>& bytes) override {
    QMetaObject::invokeMethod(
        form_,
        [form = form_, page = page_, row, bytes] {
          form->store(page).SetRow(row, bytes);
          form->RefreshRow(page, row);
        },
        Qt::QueuedConnection);
  }

 private:
  TUVL_form* form_;
  UvlPage page_;
};

}  // namespace

// The build order matters: lists come first, since BuildActions hangs the pop-up menu on them;
// then the actions, which the two buttons take as defaults; then the tab signal; and last the
// files and the first SetPage, which need all of these.
TUVL_form::TUVL_form(QWidget* owner, const std::string& folder, int connection_type,
                     const std::string& connection_text, panels::TransceiverMaker make_transceiver)
    : ormix_dialog(owner, Qt::Window),
      folder_(folder),
      variant_(panels::VariantOfConnectionType(connection_type)),
      make_transceiver_(std::move(make_transceiver)) {
  setObjectName(QStringLiteral("TUVL_form"));
  setWindowTitle(U("УВЛ ") + QString::fromStdString(connection_text));
  resize(900, 560);
  // DefaultFile joins folder and name directly, so the slash must be there. An empty folder stays
  // empty, which gives a path relative to the current directory.
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';

  Pages = new QTabWidget(this);
  Pages->setObjectName(QStringLiteral("Pages"));
  const char* tabs[] = {"Пожарная сигнализация", "Охранная сигнализация", "Сообщения", "Журнал"};
  int32_t widths[26] = {};
  LoadFormParams(this, widths, 26);
  // Runs on across the pages instead of restarting: fire takes widths 0 to 8, guard 9 to 16,
  // messages 17 to 19 and the log 20 to 25. CloseChecks writes them in the same order.
  int width_index = 0;
  for (int p = 0; p < 4; ++p) {
    const auto page = static_cast<UvlPage>(p);
    stores_[static_cast<size_t>(p)] = std::make_unique<panels::UvlPageStore>(page);
    auto* list = new QTreeWidget;
    list->setObjectName(QStringLiteral("List%1").arg(p));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QStringList headers;
    for (const char* c : panels::PageInfo(page).columns) headers << U(c);
    list->setHeaderLabels(headers);
    // A kept width, or as wide as the head: the records read widen a column
    // whose text needs more.
    for (int c = 0; c < kColumnCounts[p]; ++c, ++width_index) {
      // The array starts as zeros, so a column with no kept width falls below 5 and is sized by
      // its contents instead of vanishing.
      if (widths[width_index] >= 5)
        list->setColumnWidth(c, widths[width_index]);
      else
        list->resizeColumnToContents(c);
    }
    // All rows are created once, in order, so an item's index in the list is the row's index in
    // the store. RefreshRow and SelectedRows depend on that; sorting the widget itself would break
    // it.
    for (int row = 0; row < panels::RowCount(page); ++row) {
      auto* item = new QTreeWidgetItem(list);
      item->setText(0, QString::number(row));
    }
    if (owner) list->setFont(owner->font());
    foundation::FitColumnsNow(list);  // a kept width never cuts a head or a text
    foundation::KeepColumnsFitted(list);
    Lists[static_cast<size_t>(p)] = list;
    Pages->addTab(list, U(tabs[p]));
    // act_edit does not exist yet at this point. The lambda reads the member at the time of the
    // double click, when BuildActions has long set it. Triggering the action rather than calling
    // EditRow means a disabled action, as during a transfer, does nothing.
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { act_edit->trigger(); });
  }
  auto* info = new QWidget;
  auto* info_layout = new QVBoxLayout(info);
  info_layout->addWidget(new QLabel(U("Установка скорости обмена на плате контроллера УВЛ"), info));
  InfoPicture = new QLabel(info);
  InfoPicture->setObjectName(QStringLiteral("InfoPicture"));
  info_layout->addWidget(InfoPicture, 1);
  Pages->addTab(info, U("Информация"));

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  Progress = new QProgressBar(this);
  Progress->setObjectName(QStringLiteral("Progress"));
  StatusBar->addPermanentWidget(Progress);
  BuildActions();
  ReadButton = new QToolButton(this);
  ReadButton->setObjectName(QStringLiteral("ReadButton"));
  ReadButton->setDefaultAction(act_read);
  WriteButton = new QToolButton(this);
  WriteButton->setObjectName(QStringLiteral("WriteButton"));
  WriteButton->setDefaultAction(act_write);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ReadButton);
  buttons->addWidget(WriteButton);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(MenuBar);
  layout->addLayout(buttons);
  layout->addWidget(Pages, 1);
  layout->addWidget(StatusBar);

  // Connected only after the tabs are added: the first addTab makes a tab current and emits this
  // signal, and SetPage would then use actions that are still null.
  connect(Pages, &QTabWidget::currentChanged, this, [this](int index) {
    if (index < 0 || index > 3) return;  // the information tab changes nothing
    // Remembered even while busy, so that EndTransfer can move the working page to the tab the
    // user has gone to meanwhile.
    chosen_tab_ = index;
    if (!busy_) SetPage(static_cast<UvlPage>(index));
  });

  // The default files of the fire, guard and message pages.
  for (int p = 0; p < 3; ++p) {
    const auto page = static_cast<UvlPage>(p);
    if (FileExists(DefaultFile(page))) {
      // The second argument chooses the text form; default files use the other one.
      store(page).Load(DefaultFile(page), false);
      // changes tells CloseChecks whether to offer saving, and rows just taken from the default
      // file have nothing to save.
      store(page).changes = 0;
    }
    RefreshPage(page);
  }
  // Fire rows were first drawn before the message page was loaded; this draws them again with it.
  // The guard page gets the same when its tab is opened.
  SetPage(UvlPage::kFire);
}

TUVL_form::~TUVL_form() { StopTransfer(); }

void TUVL_form::BuildActions() {
  // Makes an action, stores it in the member and adds it to the window. addAction lets the
  // shortcut work without an open menu and puts the action into actions(), which BeginTransfer and
  // EndTransfer walk to switch everything at once. A null function means that the action is
  // connected separately below, because it needs an argument or a target outside this class.
  auto make = [this](QAction** slot, const char* name, const char* caption, const char* hint,
                     QList<QKeySequence> keys, void (TUVL_form::*slot_function)()) {
    auto* a = new QAction(U(caption), this);
    a->setObjectName(QString::fromUtf8(name));
    if (hint) {
      a->setToolTip(U(hint));
      a->setStatusTip(U(hint));
    }
    if (!keys.isEmpty()) {
      a->setShortcuts(keys);
      a->setShortcutContext(Qt::WindowShortcut);
    }
    addAction(a);
    if (slot_function) connect(a, &QAction::triggered, this, slot_function);
    *slot = a;
  };
  make(&act_read, "act_read", "Прочитать", "Загрузить выделенные записи из УВЛ, или все записи, если ни одна не выделена",
       {}, nullptr);
  make(&act_write, "act_write", "Записать", "Записать выделенные записи в УВЛ, или все записи, если ни одна не выделена",
       {}, nullptr);
  make(&act_stop, "act_stop", "Прекратить", "Прекратить обмен данными с УВЛ", {}, &TUVL_form::StopTransfer);
  make(&act_copy, "act_copy", "Копировать", nullptr, {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)},
       &TUVL_form::CopyRows);
  make(&act_paste, "act_paste", "Вставить", nullptr,
       {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}, &TUVL_form::PasteRows);
  make(&act_cut, "act_cut", "Вырезать", nullptr, {QKeySequence(Qt::CTRL | Qt::Key_X)}, &TUVL_form::CutRows);
  make(&act_clean, "act_clean", "Очистить", "Избавить выделенные записи от их содержания", {QKeySequence(Qt::Key_Delete)},
       &TUVL_form::ClearRows);
  make(&act_expand, "act_expand", "Добавить строку", nullptr, {}, &TUVL_form::InsertRow);
  make(&act_contract, "act_contract", "Удалить строку", nullptr, {}, &TUVL_form::DeleteRow);
  make(&act_edit, "act_edit", "Изменить", nullptr, {}, &TUVL_form::EditRow);
  make(&act_sort, "act_sort", "Сортировать...", nullptr, {}, &TUVL_form::SortRows);
  make(&act_select_all, "act_select_all", "Выделить все", nullptr, {QKeySequence(Qt::CTRL | Qt::Key_A)}, nullptr);
  make(&act_fread, "act_fread", "Загрузить из...", nullptr, {QKeySequence(Qt::Key_F3)}, &TUVL_form::LoadFrom);
  make(&act_fwrite, "act_fwrite", "Сохранить в...", nullptr,
       {QKeySequence(Qt::Key_F2), QKeySequence(Qt::CTRL | Qt::Key_S)}, &TUVL_form::SaveTo);
  make(&act_fread_def, "act_fread_def", "Загрузить", nullptr, {}, &TUVL_form::LoadDefault);
  make(&act_fwrite_def, "act_fwrite_def", "Сохранить", nullptr, {}, &TUVL_form::SaveDefault);
  make(&act_close, "act_close", "Выход", nullptr, {}, nullptr);
  connect(act_read, &QAction::triggered, this, [this] { StartTransfer(false); });
  connect(act_write, &QAction::triggered, this, [this] { StartTransfer(true); });
  connect(act_select_all, &QAction::triggered, this, [this] { Lists[static_cast<size_t>(page_)]->selectAll(); });
  connect(act_close, &QAction::triggered, this, &QDialog::close);
  act_stop->setEnabled(false);

  MenuBar = new QMenuBar(this);
  QMenu* file = MenuBar->addMenu(U("Файл"));
  for (QAction* a : {act_fread_def, act_fread, act_fwrite_def, act_fwrite}) file->addAction(a);
  file->addSeparator();
  file->addAction(act_close);
  QMenu* edit = MenuBar->addMenu(U("Редактировать"));
  for (QAction* a : {act_copy, act_paste, act_cut, act_clean}) edit->addAction(a);
  edit->addSeparator();
  for (QAction* a : {act_expand, act_contract, act_edit, act_sort, act_select_all}) edit->addAction(a);
  QMenu* work = MenuBar->addMenu(U("Работа"));
  for (QAction* a : {act_read, act_write, act_stop}) work->addAction(a);
  // The lists' pop-up menu; its insert item has a caption of its own.
  auto* insert_item = new QAction(U("Вставить пустую строку"), this);
  // This item is not in the window's actions(), so it follows act_expand: its click triggers that
  // action, and the next connection copies the enabled state, which also greys it out during a
  // transfer.
  connect(insert_item, &QAction::triggered, act_expand, &QAction::trigger);
  connect(act_expand, &QAction::enabledChanged, insert_item, &QAction::setEnabled);
  for (QTreeWidget* list : Lists) {
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (QAction* a : {act_read, act_write, act_stop, act_copy, act_paste, act_cut, act_clean}) list->addAction(a);
    list->addAction(insert_item);
    for (QAction* a : {act_contract, act_edit, act_sort, act_select_all}) list->addAction(a);
  }
}

std::string TUVL_form::DefaultFile(UvlPage page) const {
  return folder_ + "object." + panels::PageInfo(page).extension;
}

// Makes a page the working one, the page that edits, files and transfers act on. It sets only the
// actions that depend on the page or its file; the others are switched by BeginTransfer and
// EndTransfer.
void TUVL_form::SetPage(UvlPage page) {
  page_ = page;
  // Columns is given the message store as well as the page's own, so redrawing on each change of
  // page picks up messages edited on another tab.
  RefreshPage(page);
  const panels::UvlPageInfo& info = panels::PageInfo(page);
  act_write->setEnabled(!busy_ && info.writable);
  act_sort->setEnabled(!busy_ && info.sortable);
  act_fread_def->setEnabled(!busy_ && FileExists(DefaultFile(page)));
  act_fread_def->setToolTip(U("Прочесть записи из ") + QString::fromStdString(DefaultFile(page)));
  act_fwrite_def->setToolTip(U("Сохранить записи в ") + QString::fromStdString(DefaultFile(page)));
  // Changing the tab emits currentChanged, which calls SetPage again for the same page when not
  // busy. By then the index matches, so the nesting ends after one level.
  if (Pages->currentIndex() != static_cast<int>(page)) Pages->setCurrentIndex(static_cast<int>(page));
}

void TUVL_form::RefreshRow(UvlPage page, int row) {
  QTreeWidgetItem* item = Lists[static_cast<size_t>(page)]->topLevelItem(row);
  if (!item) return;
  const std::vector<std::string> texts = store(page).Columns(row, store(UvlPage::kMessages));
  // Column 0 keeps the row number set in the constructor, so column c shows texts[c - 1]: on the
  // message page columns 1 and 2 take texts 0 and 1. A column without a text is blanked, otherwise
  // the old contents would stay visible.
  for (int c = 1; c < kColumnCounts[static_cast<int>(page)]; ++c) {
    item->setText(c, c - 1 < static_cast<int>(texts.size()) ? QString::fromStdString(texts[static_cast<size_t>(c - 1)])
                                                             : QString());
  }
}

void TUVL_form::RefreshPage(UvlPage page) {
  QTreeWidget* list = Lists[static_cast<size_t>(page)];
  // Painting is held back so that the list is repainted once and not after every cell.
  list->setUpdatesEnabled(false);
  for (int row = 0; row < store(page).rows(); ++row) RefreshRow(page, row);
  list->setUpdatesEnabled(true);
}

// Gives rows in ascending order, whatever order they were clicked in, since it walks the list from
// the top. The editing methods rely on this when they take front() as the topmost row. It reads
// the list of page_, which during a transfer may differ from the open tab.
std::vector<int> TUVL_form::SelectedRows() const {
  std::vector<int> rows;
  const QTreeWidget* list = Lists[static_cast<size_t>(page_)];
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->isSelected()) rows.push_back(i);
  return rows;
}

// ---- Transfers ----

void TUVL_form::StartTransfer(bool write) {
  if (busy_ || (write && !panels::PageInfo(page_).writable)) return;
  panels::UvlTransferJob job;
  job.write = write;
  job.page = page_;
  job.variant = variant_;
  // An empty selection is passed on as it is and stands for the whole page, as the hints of the
  // two actions say.
  job.rows = SelectedRows();
  job.store = store(page_).bytes();
  job.genitive = panels::PageInfo(page_).genitive;
  BeginTransfer(write ? WriteButton : ReadButton);
  // The old thread object goes before its sink is replaced, because it was given a bare pointer to
  // that sink.
  thread_.reset();
  sink_ = std::make_unique<FormSink>(this, page_);
  // The last position is the count less one: three selected rows give 0 to 2, and no selection
  // takes the page's row count. The max keeps the range from going below zero.
  Progress->setRange(0, std::max(0, (job.rows.empty() ? store(page_).rows() : static_cast<int>(job.rows.size())) - 1));
  Progress->setValue(0);
  // The queued end call tests this pointer before use, so it does nothing if the window has been
  // destroyed in the meantime.
  QPointer<TUVL_form> self(this);
  thread_ = std::make_unique<panels::UvlTransferThread>(std::move(job), make_transceiver_, sink_.get(), [self] {
    // Queued, so EndTransfer, which waits for the thread to finish, runs from the window's event
    // loop and not inside the thread's own callback, where it would be waiting for its caller.
    QMetaObject::invokeMethod(
        self.data(), [self] {
          if (self) self->EndTransfer();
        },
        Qt::QueuedConnection);
  });
  thread_->Start();
}

// Only asks for the stop and returns at once. The window stays busy until the thread's end report
// brings EndTransfer.
void TUVL_form::StopTransfer() {
  if (thread_) thread_->RequestStop();
}

void TUVL_form::BeginTransfer(QToolButton* started) {
  busy_ = true;
  for (QAction* a : actions()) a->setEnabled(a == act_stop);
  started_button_ = started;
  // The pressed button becomes the stop button for the length of the transfer; started_button_
  // remembers which one to turn back.
  started->setDefaultAction(act_stop);
}

void TUVL_form::EndTransfer() {
  // CloseChecks may have waited for the thread and dropped it already while this call was in the
  // queue; then only the actions and the button are restored.
  if (thread_) thread_->Wait();
  busy_ = false;
  // This enables writing and sorting on any page, so SetPage must come after it to disable what
  // the page does not allow. busy_ is cleared earlier for the same reason: SetPage tests it.
  for (QAction* a : actions()) a->setEnabled(a != act_stop);
  if (started_button_) started_button_->setDefaultAction(started_button_ == WriteButton ? act_write : act_read);
  started_button_ = nullptr;
  SetPage(static_cast<UvlPage>(chosen_tab_));
}

// ---- Editing ----

void TUVL_form::CopyRows() {
  const std::string text = store(page_).Copy(SelectedRows());
  // The store works in code page 1251 and Qt in Unicode, so text is converted on the way out here
  // and back again in PasteRows.
  QApplication::clipboard()->setText(QString::fromStdString(cp::Cp1251ToUtf8(text)));
}

void TUVL_form::PasteRows() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty() || busy_) return;
  // Only the topmost selected row counts, as the place where pasting begins; the paste is not
  // limited to the selection.
  store(page_).Paste(cp::Utf8ToCp1251(QApplication::clipboard()->text().toStdString()), rows.front());
  RefreshPage(page_);
}

void TUVL_form::CutRows() {
  CopyRows();
  ClearRows();
}

void TUVL_form::ClearRows() {
  if (busy_) return;
  for (int row : SelectedRows()) {
    store(page_).ClearRow(row);
    RefreshRow(page_, row);
  }
}

void TUVL_form::InsertRow() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty() || busy_) return;
  store(page_).InsertRow(rows.front());
  // An insertion can affect more than the selected row, so the whole page is redrawn; DeleteRow
  // does the same.
  RefreshPage(page_);
}

void TUVL_form::DeleteRow() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty() || busy_) return;
  store(page_).DeleteRow(rows.front());
  RefreshPage(page_);
}

// Edits the topmost selected row in a copy of its bytes: decode, let the dialog change the values,
// encode, store. Nothing reaches the store unless the dialog is accepted. The log page has no
// dialog, so changed stays false and the row is left alone.
void TUVL_form::EditRow() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty() || busy_) return;
  const int row = rows.front();
  panels::UvlPageStore& s = store(page_);
  const panels::UvlPageStore* messages = &store(UvlPage::kMessages);
  const std::span<const uint8_t> stored = s.Row(row);
  std::vector<uint8_t> bytes(stored.begin(), stored.end());
  bool changed = false;
  if (page_ == UvlPage::kFire) {
    SUvlFireRecord r;
    std::copy(bytes.begin(), bytes.end(), r.bytes);
    SUvlFireValues v = site::DecodeUvlFire(r);
    TUVL_fire_alarm_form dialog(this, messages, &v);
    if ((changed = foundation::ExecModal(dialog) == QDialog::Accepted)) {
      const SUvlFireRecord out = site::EncodeUvlFire(v);
      // Seven bytes are written back over the copy, so a fire or guard row must hold at least
      // seven.
      std::copy(out.bytes, out.bytes + 7, bytes.begin());
    }
  } else if (page_ == UvlPage::kGuard) {
    SUvlGuardRecord r;
    std::copy(bytes.begin(), bytes.end(), r.bytes);
    SUvlGuardValues v = site::DecodeUvlGuard(r);
    TUVL_guard_form dialog(this, messages, &v);
    if ((changed = foundation::ExecModal(dialog) == QDialog::Accepted)) {
      const SUvlGuardRecord out = site::EncodeUvlGuard(v);
      std::copy(out.bytes, out.bytes + 7, bytes.begin());
    }
  } else if (page_ == UvlPage::kMessages) {
    std::string l1, l2;
    panels::DecodeMessageRow(bytes, &l1, &l2);
    TUVL_message_edit_form dialog(this, &l1, &l2);
    if ((changed = foundation::ExecModal(dialog) == QDialog::Accepted)) panels::EncodeMessageRow(l1, l2, bytes);
  }
  if (!changed) return;
  s.SetRow(row, bytes);
  RefreshRow(page_, row);
}

void TUVL_form::SortRows() {
  if (busy_ || !panels::PageInfo(page_).sortable) return;
  const std::vector<int> rows = SelectedRows();
  // Rows are ascending and distinct, so they are unbroken exactly when the span equals the count:
  // 4, 5, 6 gives 6 - 4 + 1 = 3 and passes, while 4, 6 gives 3 against 2 and is refused. The size
  // test stands first so that front() and back() are not called on an empty selection.
  const bool block = rows.size() >= 2 && rows.back() - rows.front() + 1 == static_cast<int>(rows.size());
  if (!block) {
    ShowInfoMessage("Вам нужно выбрать непрерывный список из двух и более элементов для сортировки");
    return;
  }
  const long long n = static_cast<long long>(rows.size());
  // The three words passed are the Russian forms for one, few and many, as in 21 запись, 2 записи,
  // 5 записей.
  const std::string info = SelectPluralForm(n, "Выделена", "Выделены", "Выделены") + " " + std::to_string(n) + " " +
                           SelectPluralForm(n, "запись", "записи", "записей");
  TUVL_sort_window dialog(this, info);
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  if (store(page_).Sort(rows.front(), rows.back(), dialog.key)) RefreshPage(page_);
}

// ---- Files ----

void TUVL_form::LoadFrom() {
  if (busy_) return;
  DialogRequest request;
  request.kind = "openfile";
  request.text = std::string(panels::PageInfo(page_).filter) + "|Все файлы|*";
  request.value = DefaultFile(page_);
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  std::string refused;
  // The name alone decides the form: on the fire page a file ending in ".01t" is read as text, and
  // anything else, also one picked under "all files", in the other form.
  if (!store(page_).Load(answer.value, EndsWith(answer.value, TextExtension(page_)), &refused)) {
    // A load can fail without giving a reason; then no box appears and the list stays as it was.
    if (!refused.empty()) ShowErrorMessage("%s", refused.c_str());
    return;
  }
  RefreshPage(page_);
}

void TUVL_form::SaveTo() {
  DialogRequest request;
  request.kind = "savefile";
  request.text = panels::PageInfo(page_).filter;
  request.value = panels::PageInfo(page_).extension;
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  // Unlike SaveDefault this leaves changes alone: the count concerns the default file, so after
  // saving elsewhere CloseChecks still offers to save there.
  const services::FileSave saved = store(page_).Save(answer.value, EndsWith(answer.value, TextExtension(page_)));
  if (!saved.ok) ShowErrorMessage("%s", saved.reason.c_str());
}

void TUVL_form::LoadDefault() {
  // If the load fails, changes keeps its count, so edits already made are still offered for saving
  // on close.
  if (busy_ || !store(page_).Load(DefaultFile(page_), false)) return;
  store(page_).changes = 0;
  RefreshPage(page_);
}

void TUVL_form::SaveDefault() {
  const services::FileSave saved = store(page_).Save(DefaultFile(page_), false);
  if (!saved.ok) {
    ShowErrorMessage("%s", saved.reason.c_str());
    return;
  }
  store(page_).changes = 0;
  // The default file now exists, so loading from it becomes possible even if SetPage had found it
  // missing.
  act_fread_def->setEnabled(!busy_);
}

// ---- Closing ----

bool TUVL_form::CloseChecks() {
  // One closing can come here twice: QDialog::closeEvent rejects a visible dialog, which leads to
  // done(). The flag makes the second pass succeed at once, so the questions are asked one time.
  if (closed_) return true;
  closed_ = true;
  // The thread is stopped and waited for before the questions, so no transfer is still running
  // while the pages are saved.
  if (thread_) {
    thread_->RequestStop();
    thread_->Wait();
    thread_.reset();
  }
  // Only fire, guard and messages have default files that are loaded at the start; the log is not
  // offered for saving. Answering no leaves the page unsaved and goes on to the next.
  for (int p = 0; p < 3; ++p) {
    const auto page = static_cast<UvlPage>(p);
    if (store(page).changes == 0) continue;
    if (AskYesNo("Сохранить изменения, внесенные в %s?\n(в файл %s)", panels::PageInfo(page).name,
                 DefaultFile(page).c_str())) {
      const services::FileSave saved = store(page).Save(DefaultFile(page), false);
      if (!saved.ok) {
        // The rows stay in the window, to be saved once the disk has room,
        // rather than being lost with it.
        ShowErrorMessage("%s", saved.reason.c_str());
        // Clearing the flag lets the next attempt run the checks again. Pages saved before the
        // failure have changes at 0 and are not asked about twice.
        closed_ = false;
        return false;
      }
      store(page).changes = 0;
    }
  }
  int32_t widths[26] = {};
  int k = 0;
  for (int p = 0; p < 4; ++p)
    for (int c = 0; c < kColumnCounts[p]; ++c) widths[k++] = Lists[static_cast<size_t>(p)]->columnWidth(c);
  SaveFormParams(this, widths, 26);
  return true;
}

// Handles the window's close button and act_close. Ignoring the event keeps the window open when a
// save has failed.
void TUVL_form::closeEvent(QCloseEvent* event) {
  if (!CloseChecks()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Handles endings that bypass closeEvent, such as Escape, which reaches done() through reject().
// Returning without calling the base keeps the dialog running.
void TUVL_form::done(int result) {
  if (!CloseChecks()) return;
  ormix_dialog::done(result);
}

void panels_ui::ShowUvlWindow(QWidget* owner, rs_device& device) {
  rs_device* instrument = &device;
  // The lambda keeps a plain pointer to the device, so the device must outlive the form. It does
  // here, because ExecModal returns only when the window is done. The unique_ptr takes ownership
  // of each transceiver made.
  TUVL_form form(owner, device.get_dir().value, device.connection.type, device.connection.describe(),
                 [instrument](std::string* text) {
                   return std::unique_ptr<device_transceiver>(instrument->create_transceiver(text));
                 });
  foundation::ExecModal(form);
}

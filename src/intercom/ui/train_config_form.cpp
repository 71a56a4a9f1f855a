/*
 * Edits a train's list of intercom units in a table and moves it between .srv files and a
 * controller. The list, which the form does not own, is the only real data: each command changes
 * List and then calls ShowList, which rebuilds the table from it. A cell edit goes the other way,
 * through CellEdited, which checks the text before storing it. Talking to the controller is left
 * to the callbacks ReadPanelList, WritePanelList and ListSlaveVtis, any of which may be unset;
 * address 0 goes with the plain menu commands, another address with a chosen slave. Writing passes
 * through ValidateAndWrite first.
 */
#include "intercom/ui/train_config_form.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>

#include "foundation/dialog_seam.h"
#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/window_params.h"
#include "intercom/ui/small_dialogs.h"
#include "intercom/vti_texts.h"

using foundation::U;
using intercom::VTI_TRAIN_PU;
using intercom::VTI_TRAIN_PU_LIST;

TFormVtiFromServer* FormVtiFromServer = nullptr;

namespace {

const char* const kSrvFilter = "Файлы конфигурации (*.srv)|*.srv|Все файлы (*.*)|*.*";

// Packs the year and the 16-bit number into three bytes, low byte of the number first: Year 24 and
// Number 1000 (0x03E8) give 24, 0xE8, 0x03. CellEdited unpacks them in the same order, so the two
// must change together.
intercom::VTI_SERIAL SerialOf(const VTI_TRAIN_PU& e) {
  intercom::VTI_SERIAL serial;
  serial.bytes[0] = e.Year;
  serial.bytes[1] = static_cast<uint8_t>(e.Number & 0xFF);
  serial.bytes[2] = static_cast<uint8_t>(e.Number >> 8);
  return serial;
}

// Zero means "not set" in these fields and shows as an empty cell; CellEdited turns an empty cell
// back into zero.
std::string NumberText(int32_t value) { return value == 0 ? std::string() : std::to_string(value); }

int Box(const std::string& text, unsigned flags, const char* caption = "ВНИМАНИЕ") {
  DialogRequest request;
  request.caption = caption;
  request.text = text;
  request.flags = flags;
  return foundation::RunDialog(request).button;
}

// The cells take digits, '-' and '.' only (Backspace and Enter edit and
// end as usual).
class TrainCellDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The validator limits the characters, not their arrangement: "1.-2" can still be typed, and
  // CellEdited has to refuse what makes no sense. The line editor owns the validator, so both go
  // away together.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor))
      line->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9.\\-]*"), line));
    return editor;
  }
};

}  // namespace

// Keeps only a pointer to the list, which must outlive the form. The first ShowList at the end may
// already change the list, as it adds an entry to an empty one.
TFormVtiFromServer::TFormVtiFromServer(QWidget* owner, VTI_TRAIN_PU_LIST* list) : QDialog(owner), List(list) {
  setObjectName("FormVtiFromServer");
  setWindowTitle(U("Настройка конфигурации \"От сервера\""));
  setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  // The form deletes itself once closed, so it has to be created with new and not used after
  // closing.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  MainMenu1 = new QMenuBar(this);
  layout->setMenuBar(MainMenu1);
  QMenu* file = MainMenu1->addMenu(U("&Файл"));
  mOpen = file->addAction(U("Открыть..."), this, [this] { mOpenClick(); });
  mSave = file->addAction(U("Сохранить"), this, [this] { mSaveClick(); });
  mSaveAs = file->addAction(U("Сохранить как..."), this, [this] { mSaveAsClick(); });
  mClose = file->addAction(U("Закрыть"), this, [this] { close(); });
  QMenu* edit = MainMenu1->addMenu(U("Редактор"));
  // The table does not end up empty: ShowList puts one ВТИ entry into the cleared list.
  mClearAll = edit->addAction(U("Удалить всё"), this, [this] {
    List->Clear();
    ShowList();
  });
  mReverse = edit->addAction(U("Реверс списка"), this, [this] {
    List->Reverse();
    ShowList();
  });
  mAddStandart5 = edit->addAction(U("Добавить стандартный поезд 5 вагонов"), this,
                                  [this] { AddTemplate(VTI_TRAIN_PU_LIST::Template::kStandard5); });
  mAddStandart7 = edit->addAction(U("Добавить стандартный поезд 7 вагонов"), this,
                                  [this] { AddTemplate(VTI_TRAIN_PU_LIST::Template::kStandard7); });
  mAddPremium = edit->addAction(U("Добавить \"Премиум\" поезд"), this,
                                [this] { AddTemplate(VTI_TRAIN_PU_LIST::Template::kPremium); });
  QMenu* act = MainMenu1->addMenu(U("Действие"));
  // Nothing here redraws the table after the callback; entries it brings in appear once ShowList
  // runs.
  mLoadVTI = act->addAction(U("Прочитать из ВТИ"), this, [this] {
    if (ReadPanelList) ReadPanelList(0);
  });
  mSaveVTI = act->addAction(U("Записать в ВТИ"), this, [this] { ValidateAndWrite(0); });
  mReadSlave = act->addAction(U("Прочитать из Slave ВТИ"), this, [this] { mReadSlaveClick(); });
  SlavemWrite = act->addAction(U("Записать в Slave ВТИ"), this, [this] { SlavemWriteClick(); });

  StringGrid1 = new QTableWidget(0, 7, this);
  StringGrid1->setHorizontalHeaderLabels({U("№пп"), U("Тип ПУ"), U("№пп вагона"), U("Зав. номер поезда"),
                                          U("Зав. номер вагона"), U("Идентификатор ПУ в вагоне"),
                                          U("Сер.номер ПУ")});
  StringGrid1->verticalHeader()->hide();
  // The columns start as wide as their titles and the operator drags them
  // wider or narrower by the titles.
  StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  StringGrid1->resizeColumnsToContents();
  StringGrid1->verticalHeader()->setDefaultSectionSize(22);
  // The actions added to the table below become its context menu, in the order they are added.
  StringGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
  // The view does not take ownership of a delegate, so the table is made its parent.
  StringGrid1->setItemDelegate(new TrainCellDelegate(StringGrid1));
  // A selected cell: light blue with white text.
  QPalette selection = StringGrid1->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    selection.setColor(group, QPalette::Highlight, QColor(217, 236, 255));
    selection.setColor(group, QPalette::HighlightedText, QColor(Qt::white));
  }
  StringGrid1->setPalette(selection);
  // A double click below the last row appends an entry.
  StringGrid1->viewport()->installEventFilter(this);
  layout->addWidget(StringGrid1);
  pmAdd = new QAction(U("Добавить"), this);
  pmAdd->setShortcut(QKeySequence(Qt::Key_Insert));
  pmDel = new QAction(U("Удалить"), this);
  pmDel->setShortcut(QKeySequence(Qt::Key_Delete));
  pmCopy = new QAction(U("Копировать"), this);
  pmCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  pmPaste = new QAction(U("Вставить"), this);
  pmPaste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
  pmCut = new QAction(U("Вырезать"), this);
  pmCut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
  pmMoveUp = new QAction(U("Переместить вверх"), this);
  pmMoveDown = new QAction(U("Переместить вниз"), this);
  for (QAction* a : {pmAdd, pmDel, pmCopy, pmPaste, pmCut, pmMoveUp, pmMoveDown}) {
    // The shortcuts work only while the table itself has the focus. During a cell edit the focus
    // is in the line editor, so Delete or Ctrl+C acts on the text there and not on the whole
    // entry.
    a->setShortcutContext(Qt::WidgetShortcut);
    StringGrid1->addAction(a);
  }
  connect(pmAdd, &QAction::triggered, this, [this] { pmAddClick(); });
  connect(pmDel, &QAction::triggered, this, [this] { pmDelClick(); });
  connect(pmCopy, &QAction::triggered, this, [this] { pmCopyClick(); });
  connect(pmPaste, &QAction::triggered, this, [this] { pmPasteClick(); });
  connect(pmCut, &QAction::triggered, this, [this] { pmCutClick(); });
  connect(pmMoveUp, &QAction::triggered, this, [this] { pmMoveUpClick(); });
  connect(pmMoveDown, &QAction::triggered, this, [this] { pmMoveDownClick(); });
  // setItem fires cellChanged too. Without the showing_ test, filling the table in ShowList would
  // be taken for edits by the operator.
  connect(StringGrid1, &QTableWidget::cellChanged, this, [this](int row, int column) {
    if (!showing_) CellEdited(row, column);
  });
  connect(StringGrid1, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int column) { CellDoubleClicked(row, column); });

  auto* status = new QHBoxLayout();
  StatusBar1[0] = new QLabel(this);
  StatusBar1[0]->setFixedWidth(300);
  StatusBar1[1] = new QLabel(this);
  status->addWidget(StatusBar1[0]);
  status->addWidget(StatusBar1[1], 1);
  layout->addLayout(status);
  resize(760, 480);
  LoadFormParams(this);
  FormVtiFromServer = this;
  ShowList();
}

// Covers a form destroyed along with its owner, where done() is not called.
TFormVtiFromServer::~TFormVtiFromServer() {
  if (FormVtiFromServer == this) FormVtiFromServer = nullptr;
}

// Closing a QDialog by its title button or close() also ends up here through reject(), so the
// window parameters are saved on each of these ways out.
void TFormVtiFromServer::done(int result) {
  SaveFormParams(this);
  // Cleared now rather than in the destructor, because the deletion comes later and nobody should
  // reach a closing form in between.
  if (FormVtiFromServer == this) FormVtiFromServer = nullptr;
  QDialog::done(result);
}

void TFormVtiFromServer::ShowVtiAddress(const std::string& text) { StatusBar1[0]->setText(U(text)); }

// Rebuilds the whole table from List. The new items replace and delete the old ones, so item
// pointers must not be kept across a call.
void TFormVtiFromServer::ShowList() {
  // A list starts with a ВТИ, so an empty one gets such an entry before it is shown.
  if (List->Count() == 0) {
    VTI_TRAIN_PU vti;
    vti.IsVti = 1;
    List->Add(vti);
  }
  showing_ = true;
  StringGrid1->setRowCount(static_cast<int>(List->Count()));
  for (int row = 0; row < static_cast<int>(List->Count()); ++row) {
    const VTI_TRAIN_PU& e = *List->Get(row);
    const std::string texts[7] = {std::to_string(row),
                                  e.IsVti ? "ВТИ" : "ЛЗИ",
                                  NumberText(e.WagonPP),
                                  NumberText(e.Train),
                                  NumberText(e.Wagon),
                                  NumberText(e.IdPu),
                                  e.Year == 0 ? std::string() : intercom::VtiSerialText(SerialOf(e))};
    // Says for each column whether its field has a value. The first two columns are always filled;
    // the serial number is judged by SerialIsSet().
    const bool set[7] = {true, true, e.WagonPP != 0, e.Train != 0, e.Wagon != 0, e.IdPu != 0, e.SerialIsSet()};
    for (int column = 0; column < 7; ++column) {
      auto* item = new QTableWidgetItem(U(texts[column]));
      item->setTextAlignment(Qt::AlignCenter);
      if (column < 2) {
        // The row number and the type are not typed in; the type is switched by a double click in
        // CellDoubleClicked.
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        item->setBackground(QColor(240, 240, 240));
      } else {
        // An unset field is pink whatever the type. A set one is green in a ВТИ row and white in
        // the others.
        item->setBackground(!set[column] ? QColor(255, 217, 217) : e.IsVti ? QColor(215, 255, 215) : QColor(Qt::white));
      }
      StringGrid1->setItem(row, column, item);
    }
  }
  showing_ = false;
}

// Stores one edited cell in the list entry. A refused text changes nothing in the entry, and
// ShowList then puts the old value back in the cell.
void TFormVtiFromServer::CellEdited(int row, int column) {
  VTI_TRAIN_PU* e = List->Get(row);
  if (!e || column < 2) return;
  const std::string text = StringGrid1->item(row, column)->text().toStdString();
  if (column == 6) {
    // Works on a copy, so a text that VtiSerialFromText refuses cannot leave a half-changed serial
    // number in the entry.
    intercom::VTI_SERIAL serial = SerialOf(*e);
    std::string refusal;
    if (!intercom::VtiSerialFromText(serial, text, &refusal)) {
      Box(refusal, MB_OK | MB_ICONERROR, "Ошибка");
      ShowList();
      return;
    }
    e->Year = serial.bytes[0];
    e->Number = static_cast<uint16_t>(serial.bytes[1] | serial.bytes[2] << 8);
  } else {
    int32_t value = 0;
    // An empty cell skips the check and stores 0, which clears the field.
    if (!text.empty()) {
      // Only what the controller's field holds: a wider number would go
      // out cut to its low bits.
      const auto typed = foundation::ReadFieldInteger(text, 0, intercom::VtiTrainFieldMax(column));
      if (!typed) {
        Box(intercom::VtiTrainRangeText(row, column, text), MB_OK | MB_ICONERROR, "Ошибка");
        ShowList();
        return;
      }
      value = static_cast<int32_t>(*typed);
    }
    // Columns 2 to 5 map to these fields in order: column 4 takes index 2, the Wagon field. The
    // order must follow the table's headers.
    int32_t* fields[4] = {&e->WagonPP, &e->Train, &e->Wagon, &e->IdPu};
    *fields[column - 2] = value;
  }
  // Redrawn once the cell editor has let go of the item.
  QMetaObject::invokeMethod(this, [this] { ShowList(); }, Qt::QueuedConnection);
}

// The filter sits on the viewport because that is where the table gets its mouse events, and
// cellDoubleClicked is not emitted for empty space.
bool TFormVtiFromServer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == StringGrid1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    const int rows = StringGrid1->rowCount();
    const int bottom = rows == 0 ? 0 : StringGrid1->visualRect(StringGrid1->model()->index(rows - 1, 0)).bottom();
    // Both tests are needed: a point right of the last column has no cell either, but lies beside
    // a row. With three rows of 22 pixels, unscrolled, a double click at y = 100 appends, while
    // one at y = 30 right of the columns does not.
    if (!StringGrid1->indexAt(at).isValid() && at.y() > bottom) {
      AppendEntry();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Switches the type between ВТИ and ЛЗИ. Row 0 is left out, so this cannot change the type of the
// first entry.
void TFormVtiFromServer::CellDoubleClicked(int row, int column) {
  if (column == 1 && row > 0) {
    VTI_TRAIN_PU* e = List->Get(row);
    if (e) e->IsVti = e->IsVti ? 0 : 1;
    ShowList();
  }
}

// The list itself makes up the new entry in NextEntry(), unlike pmAddClick, which inserts a blank
// one.
void TFormVtiFromServer::AppendEntry() {
  List->Add(List->NextEntry());
  ShowList();
}

void TFormVtiFromServer::AddTemplate(VTI_TRAIN_PU_LIST::Template kind) {
  if (!List->AddTemplate(kind)) Box("Добавление невозможно...", MB_OK | MB_ICONWARNING);
  ShowList();
}

// Checks the whole list before any of it goes out; a list that fails is not written. True means
// that the check passed and tells nothing about the outcome of the write.
bool TFormVtiFromServer::ValidateAndWrite(uint8_t address) {
  const intercom::VtiTrainValidation v = intercom::ValidateTrainList(*List);
  if (!v.ok) {
    Box(v.text, MB_OK | MB_ICONERROR, "Ошибка");
    // Takes the operator to the faulty entry. A negative column means no particular cell, so the
    // current column is kept, or 0 when there is none (currentColumn() is then -1).
    StringGrid1->setCurrentCell(v.index, v.column >= 0 ? v.column : std::max(StringGrid1->currentColumn(), 0));
    return false;
  }
  if (WritePanelList) WritePanelList(address);
  return true;
}

// Lets the operator pick one slave and returns false when there is none, when the choice is
// cancelled or when the address comes out as 0. The form dialog is not run itself: it supplies the
// item texts and turns the chosen text back into an address.
bool TFormVtiFromServer::ChooseSlave(bool write, uint8_t& address) {
  const std::vector<uint8_t> slaves = ListSlaveVtis ? ListSlaveVtis() : std::vector<uint8_t>();
  if (slaves.empty()) {
    Box("Нет доступных Slave ВТИ...", MB_OK | MB_ICONERROR, "Ошибка");
    return false;
  }
  TFormSelVti dialog(this);
  dialog.Fill(slaves, LastSlave);
  if (write) dialog.Button1->setText(U("Записать"));
  DialogRequest request;
  request.kind = "choice";
  request.caption = "ВТИ";
  // Joins the items with a line break between them and none in front of the first: three items
  // give two breaks.
  for (int i = 0; i < dialog.ListBox1->count(); ++i)
    request.text += (i ? "\n" : "") + dialog.ListBox1->item(i)->text().toStdString();
  request.value = dialog.ListBox1->currentItem() ? dialog.ListBox1->currentItem()->text().toStdString() : "";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return false;
  const auto found = dialog.ListBox1->findItems(U(answer.value), Qt::MatchExactly);
  if (!found.isEmpty()) dialog.ListBox1->setCurrentItem(found.front());
  address = dialog.SelectedAddress();
  // Zero must not pass for a slave, since ValidateAndWrite and ReadPanelList get 0 from the
  // commands that name no slave.
  return address != 0;
}

void TFormVtiFromServer::mReadSlaveClick() {
  uint8_t address = 0;
  if (!ChooseSlave(false, address)) return;
  // Handed to Fill the next time a slave is chosen.
  LastSlave = address;
  if (ReadPanelList) ReadPanelList(address);
}

void TFormVtiFromServer::SlavemWriteClick() {
  uint8_t address = 0;
  // The slave is chosen first and the list checked after, so a faulty list is reported only once
  // an address has been picked.
  if (ChooseSlave(true, address)) ValidateAndWrite(address);
}

void TFormVtiFromServer::mOpenClick() {
  DialogRequest request;
  request.kind = "openfile";
  request.text = kSrvFilter;
  request.value = FileName;
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  std::string error;
  // The name changes only after a successful load, so after a failed one "Сохранить" still goes to
  // the earlier file.
  if (List->LoadFromFile(answer.value, &error)) {
    FileName = answer.value;
    StatusBar1[1]->setText(U(FileName));
  } else {
    Box(error, MB_OK | MB_ICONERROR, "Ошибка");
  }
  // Redrawn after a failure too, so the table matches whatever the list holds by then.
  ShowList();
}

// The form does not call ValidateTrainList before saving, so it does not hold back an unfinished
// list here as it does when writing to a unit.
void TFormVtiFromServer::mSaveClick() {
  if (FileName.empty()) {
    mSaveAsClick();
    return;
  }
  std::string error;
  if (!List->SaveToFile(FileName, &error)) {
    Box(error, MB_OK | MB_ICONERROR, "Ошибка");
    return;
  }
  StatusBar1[1]->setText(U(FileName));
}

void TFormVtiFromServer::mSaveAsClick() {
  DialogRequest request;
  request.kind = "savefile";
  request.text = kSrvFilter;
  request.value = FileName.empty() ? "srv" : FileName;
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  std::string error;
  if (!List->SaveToFile(answer.value, &error)) {
    Box(error, MB_OK | MB_ICONERROR, "Ошибка");
    return;
  }
  // Taken over only after the file is written; a failed save leaves the earlier name as the target
  // of the next one.
  FileName = answer.value;
  StatusBar1[1]->setText(U(FileName));
}

// Inserts a blank entry in front of the current row, pushing that row and those below it down by
// one. With no current row it appends instead.
void TFormVtiFromServer::pmAddClick() {
  const int row = StringGrid1->currentRow();
  if (row < 0) {
    AppendEntry();
    return;
  }
  List->Insert(row, VTI_TRAIN_PU{});
  ShowList();
}

void TFormVtiFromServer::pmDelClick() {
  const int row = StringGrid1->currentRow();
  // With nothing selected currentRow() is -1, and this test ends the command before the question
  // is asked.
  if (!List->Get(row)) return;
  if (Box("Удалить переговорное устройство № " + std::to_string(row + 1) + " ?", MB_YESNO | MB_ICONWARNING) != IDYES)
    return;
  List->Delete(row);
  ShowList();
}

// Copies the entry's values into the form's own Clipboard, not the system one, so later edits of
// the row do not affect the copy.
void TFormVtiFromServer::pmCopyClick() {
  if (const VTI_TRAIN_PU* e = List->Get(StringGrid1->currentRow())) Clipboard = *e;
}

// Overwrites the current entry instead of inserting a new one, and the same copy can be pasted
// into several rows.
void TFormVtiFromServer::pmPasteClick() {
  if (VTI_TRAIN_PU* e = List->Get(StringGrid1->currentRow())) *e = Clipboard;
  ShowList();
}

void TFormVtiFromServer::pmCutClick() {
  const int row = StringGrid1->currentRow();
  if (const VTI_TRAIN_PU* e = List->Get(row)) {
    // The copy has to come before Delete, because e points to the list's own entry. Unlike
    // pmDelClick this asks no question, as the entry can be pasted back.
    Clipboard = *e;
    List->Delete(row);
  }
  ShowList();
}

void TFormVtiFromServer::pmMoveUpClick() {
  const int row = StringGrid1->currentRow();
  // Stops both for the top row and for no current row (-1).
  if (row <= 0) return;
  List->Swap(row, row - 1);
  ShowList();
  // The selection follows the moved entry, so repeating the command carries it on: from row 3 to
  // 2, then to 1.
  StringGrid1->setCurrentCell(row - 1, std::max(StringGrid1->currentColumn(), 0));
}

void TFormVtiFromServer::pmMoveDownClick() {
  const int row = StringGrid1->currentRow();
  // The last row has nothing to change places with: with 5 entries, row 4 gives 4 + 1 >= 5 and the
  // command ends.
  if (row < 0 || row + 1 >= static_cast<int>(List->Count())) return;
  List->Swap(row, row + 1);
  ShowList();
  StringGrid1->setCurrentCell(row + 1, std::max(StringGrid1->currentColumn(), 0));
}

/*
 * Three windows for editing a site's control program: the text editor, the pick list behind its
 * command help, and a small chooser of one of four commands. The editor's constructor loads the
 * equipment table and legends, then the program text, and only after that connects the change
 * callbacks. Text is Unicode inside the editor widget and is converted to code page 1251 for the
 * line hints, the compiler and the file. CheckClick compiles the text into commands_ and
 * command_count_, which SaveClick then writes out, so a save goes through a check first.
 * ClearClick, and CancelClick when the user agrees to save, also end in SaveClick.
 */
#include "editors/ui/program_editor_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>

#include "editors/editor_site_access.h"
#include "editors/program_editor_text.h"
#include "editors/ui/site_editor_widgets.h"
#include "foundation/message_log.h"
#include "foundation/ui/late_widgets.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/window_params.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "services/operator_log.h"
#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/legend_list.h"
#include "site/program_compiler.h"
#include "site/site_list.h"

namespace {

// The items of the help list keep at most this many characters.
constexpr int kHelpItemLimit = 49;

foundation::ProgramWords EditorWords() {
  return {editors::ProgramRegisterWords(), editors::ProgramReservedWords()};
}

}  // namespace

// ---------------------------------------------------------------------------
// THelpCmdForm

THelpCmdForm::THelpCmdForm(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
  // The window has no frame or title bar, so the ways out are the cancel button, Esc, and a pick
  // by Enter or double click.
  setObjectName(QStringLiteral("THelpCmdForm"));
  List = new QListWidget(this);
  List->setObjectName(QStringLiteral("List"));
  CancelButton = editors::NewButton("CancelButton", "О&тменить", "Закрыть окно подсказки", this);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(List, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { Pick(List->row(item)); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(List, 1);
  layout->addWidget(CancelButton);
  resize(220, 320);
}

// Can be called again for each help step: the old items go first, and row 0 is selected so that
// Enter works at once. An empty list has no current row, and Pick then ignores Enter.
void THelpCmdForm::Fill(const std::vector<std::string>& items) {
  List->clear();
  for (const std::string& item : items) List->addItem(QString::fromStdString(item));
  if (List->count() > 0) List->setCurrentRow(0);
  if (parentWidget()) {
    const QRect owner = parentWidget()->frameGeometry();
    // Both centres are taken without a frame offset for this dialog, which holds because it is
    // frameless. At the initial 220 by 320 size its top left corner lands about 110 pixels left of
    // and 160 above the owner's centre.
    move(owner.center() - rect().center());
  }
}

void THelpCmdForm::Pick(int row) {
  // The current row is -1 when nothing is selected; the dialog then stays open and picked_ keeps
  // its value.
  if (row < 0 || row >= List->count()) return;
  picked_ = List->item(row)->text().left(kHelpItemLimit);
  accept();
}

void THelpCmdForm::keyPressEvent(QKeyEvent* event) {
  // Enter is handled before QDialog gets it, because QDialog uses Enter to press its default
  // button and the button here is the one that cancels.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Pick(List->currentRow());
    return;
  }
  QDialog::keyPressEvent(event);  // Esc rejects
}

// ---------------------------------------------------------------------------
// TCommonCmdForm

TCommonCmdForm::TCommonCmdForm(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("TCommonCmdForm"));
  setWindowTitle(QString::fromUtf8("Команда для всех устройств"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  auto* group = new QGroupBox(this);
  auto* group_layout = new QVBoxLayout(group);
  // The order of these captions is the numbering that ItemIndex returns and SetItemIndex accepts,
  // so moving one changes the meaning of the index for callers.
  static const char* const kItems[] = {"Включить опрос", "Выключить опрос", "Поставить на охрану", "Снять с охраны"};
  for (int i = 0; i < 4; ++i) {
    Items[i] = new QRadioButton(QString::fromUtf8(kItems[i]), group);
    Items[i]->setObjectName(QStringLiteral("Item%1").arg(i));
    group_layout->addWidget(Items[i]);
  }
  // One item is checked from the start. Radio buttons under one parent exclude each other, so a
  // choice then remains for ItemIndex to find.
  Items[2]->setChecked(true);
  OkButton = editors::NewButton("OkButton", "О&К", nullptr, this);
  OkButton->setDefault(true);
  CancelButton = editors::NewButton("CancelButton", "О&тменить", nullptr, this);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Scans for the checked button and gives its position, or -1 if none is checked.
int TCommonCmdForm::ItemIndex() const {
  for (int i = 0; i < 4; ++i) {
    if (Items[i]->isChecked()) return i;
  }
  return -1;
}

// An index outside 0..3 leaves the present choice alone; a valid one unchecks the others through
// the buttons' own exclusivity.
void TCommonCmdForm::SetItemIndex(int index) {
  if (index >= 0 && index < 4) Items[index]->setChecked(true);
}

// ---------------------------------------------------------------------------
// TProgEditForm

TProgEditForm::TProgEditForm(QWidget* owner, bool save_visible, int level, int site_index)
    : QWidget(owner, Qt::Window),
      site_index_(site_index),
      level_(level),
      table_(std::make_unique<TZVDList>(256)),
      channels_(std::make_unique<TChannelList>(300)),
      legends_(std::make_unique<TLegendList>(300)),
      commands_(kProgramCapacity) {
  // commands_ has its full capacity of kProgramCapacity from the initializer list on, because the
  // compiler gets a bare pointer to its data. Keep that size: command_count_, not the vector's
  // size, tells how many entries are in use.
  setObjectName(QStringLiteral("TProgEditForm"));
  // Closing the window also deletes it, so it has to be created with new, and pointers to it must
  // not be used after close().
  setAttribute(Qt::WA_DeleteOnClose);
  resize(760, 560);

  // QScintilla comes with the first program editor (foundation/ui/late_widgets.h).
  text_ = foundation::MakeProgramTextEdit(this, EditorWords());
  Memo = text_->Widget();
  Memo->setObjectName(QStringLiteral("Memo"));
  // The filter lets this form see key presses before the text widget does, which Ctrl+Space
  // depends on.
  Memo->installEventFilter(this);

  HintLabel = new QLabel(this);
  HintLabel->setObjectName(QStringLiteral("HintLabel"));
  HintLabel->setWordWrap(true);
  QFont bold = HintLabel->font();
  bold.setBold(true);
  HintLabel->setFont(bold);

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setSizeGripEnabled(false);
  const int widths[3] = {100, 100, 50};
  for (int i = 0; i < 3; ++i) {
    Panels[i] = new QLabel(StatusBar);
    Panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i));
    Panels[i]->setMinimumWidth(widths[i]);
    // The first two panels keep their natural width; the third has stretch 1 and takes the rest,
    // since it shows the command text.
    StatusBar->addWidget(Panels[i], i == 2 ? 1 : 0);
  }

  SaveButton = editors::NewButton("SaveButton", "&Сохранить", "Сохранить отредактированную программу", this);
  CancelButton = editors::NewButton("CancelButton", "О&тменить", "Выход без сохранения результатов редактирования", this);
  ClearButton = editors::NewButton("ClearButton", "&Очистить", "Сохранить пустую программу из одной команды \"END\"", this);
  CheckButton = editors::NewButton("CheckButton", "&Проверка", "Проверка правильности программы", this);
  CommandsButton = editors::NewButton("CommandsButton", "&Команды", "Список команд ФНВ", this);
  // This is a plain QWidget, which unlike QDialog has no Esc handling of its own. The shortcut
  // sends Esc through CancelClick and so through its question about unsaved changes.
  CancelButton->setShortcut(QKeySequence(Qt::Key_Escape));
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {CheckButton, CommandsButton, ClearButton}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(SaveButton);
  buttons->addWidget(CancelButton);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Memo, 1);
  layout->addWidget(HintLabel);
  layout->addLayout(buttons);
  layout->addWidget(StatusBar);

  connect(SaveButton, &QPushButton::clicked, this, &TProgEditForm::SaveClick);
  connect(CancelButton, &QPushButton::clicked, this, &TProgEditForm::CancelClick);
  connect(ClearButton, &QPushButton::clicked, this, &TProgEditForm::ClearClick);
  connect(CheckButton, &QPushButton::clicked, this, [this] {
    CheckClick();
    // The click has moved the focus to the button, and CheckClick returns it only for an error
    // that has a line, so it is given back here for the other outcomes.
    Memo->setFocus();
  });
  connect(CommandsButton, &QPushButton::clicked, this, &TProgEditForm::CommandsClick);

  // Table and legends of the current files, for the hints only.
  const std::string cfg_path = GetObjectFilePath(site_index_, "object.cfg", 0);
  // A file with a damaged number is refused: its text names the file and the line.
  std::string cfg_refusal;
  if (!ReadObjectCfg(cfg_path, table_.get(), channels_.get(), nullptr, &cfg_refusal))
    ShowErrorMessage("Ошибка загрузки конфигурации ! (%s)%s", cfg_path.c_str(),
                     cfg_refusal.empty() ? "" : ("\n" + cfg_refusal).c_str());
  const std::string leg_path = GetObjectFilePath(site_index_, "object.leg", 0);
  std::string legends_refusal;
  if (!legends_->LoadFromFile(leg_path, &legends_refusal))
    ShowErrorMessage("Ошибка загрузки легенд ! (%s)%s", leg_path.c_str(),
                     legends_refusal.empty() ? "" : ("\n" + legends_refusal).c_str());
  std::string source;
  const std::string source_path = GetObjectFilePath(site_index_, "object.src", level_);
  int code = 0;
  // A refused file is reported with its reason. Other read failures pass without a message and
  // leave the editor empty.
  if (sys::ReadWholeFile(source_path, sys::kSiteTableLimit, source, &code)) {
    text_->SetText(QString::fromStdString(cp::Cp1251ToUtf8(source)));
  } else if (sys::IsWholeFileRefusal(code)) {
    ShowErrorMessage("%s", sys::WholeFileReadText(source_path, sys::kSiteTableLimit, code).c_str());
  }
  // Filling the editor is not an edit. Modified() decides the caption, the question in CancelClick
  // and whether SaveClick writes the source.
  text_->SetModified(false);
  SaveButton->setVisible(save_visible);

  // Connected after the load, so filling the text does not call back into a half-built form; the
  // first caption and hint are therefore set by hand below.
  text_->OnChanges(
      [this] {
        UpdateCaption();
        UpdateHint();
      },
      [this] { UpdateCaption(); }, [this] { UpdateHint(); });
  UpdateCaption();
  UpdateHint();
  LoadFormParams(this);
  Memo->setFocus();
}

// Defined here and not in the header, because the unique_ptr members need the complete types of
// the table, channel and legend lists to delete them.
TProgEditForm::~TProgEditForm() = default;

void TProgEditForm::closeEvent(QCloseEvent* event) {
  // Counterpart of LoadFormParams in the constructor; it runs on every close, whether the program
  // was saved or not.
  SaveFormParams(this);
  QWidget::closeEvent(event);
}

bool TProgEditForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Memo && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Space && (key->modifiers() & Qt::ControlModifier)) {
      CommandsClick();
      // Returning true consumes the key, so Ctrl+Space does not also type into the text.
      return true;
    }
  }
  if (watched == Memo && event->type() == QEvent::KeyRelease) UpdateHint();  // Insert switches the mode
  return QWidget::eventFilter(watched, event);
}

void TProgEditForm::UpdateCaption() {
  const QString caption = QString::fromStdString(
      editors::ProgramEditorCaption(level_, editors::SiteName(site_index_), text_->Modified()));
  if (windowTitle() != caption) setWindowTitle(caption);
}

// Rebuilds the hint and status panels from the caret's line. It runs on text changes, caret
// callbacks and key releases, so it must stay cheap and must not alter the text.
void TProgEditForm::UpdateHint() {
  int line = 0;
  int column = 0;
  text_->Caret(&line, &column);
  Panels[0]->setText(QString::fromStdString(editors::CaretPositionText(line + 1, column + 1)));
  Panels[1]->setText(QString::fromStdString(editors::EditModeText(text_->OverwriteMode())));
  QString text = text_->LineText(line);
  while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) text.chop(1);
  const editors::ProgramLineHint hint =
      editors::DescribeProgramLine(cp::Utf8ToCp1251(text.toStdString()), *table_, *legends_);
  HintLabel->setText(QString::fromStdString(hint.hint));
  // On a line without a command the panel keeps its previous text, which may be the count left by
  // CheckClick.
  if (hint.has_command) Panels[2]->setText(QString::fromStdString(hint.command));
}

std::vector<std::string> TProgEditForm::TextLines() const {
  return site::SplitProgramLines(cp::Utf8ToCp1251(text_->Text().toStdString()));
}

bool TProgEditForm::CheckClick() {
  SProgramCompileError error;
  // On success commands_ holds command_count_ valid entries, ready for WriteProgramBinary.
  if (editors::CompileEditorLines(TextLines(), commands_.data(), &command_count_, &error)) {
    Panels[2]->setText(QString::fromStdString(editors::CompiledCountText(command_count_)));
    return true;
  }
  // After a failed compile the array may hold leftovers, so the count is zeroed and CommandCount()
  // reports no program.
  command_count_ = 0;
  ShowErrorMessage("%s", error.text.c_str());
  // A line of -1 means the error belongs to no particular line, and the caret stays. Other values
  // count from 0, as SetCaret expects.
  if (error.line != -1) {
    text_->SetCaret(error.line, 0);
    text_->EnsureLineVisible(error.line);
    Memo->setFocus();
  }
  return false;
}

void TProgEditForm::SaveClick() {
  // The compile runs even for an unchanged text, so the binary is written anew on each successful
  // save. A program with errors skips this step, but its text is still saved below and the window
  // closes.
  if (CheckClick()) editors::WriteProgramBinary(site_index_, commands_.data(), command_count_);
  if (text_->Modified()) {
    // A text that could not be written stays in the window (its box has
    // said why): closing would lose the engineer's edits.
    if (!editors::WriteProgramSource(site_index_, cp::Utf8ToCp1251(text_->Text().toStdString()))) return;
    text_->SetModified(false);
  }
  close();
}

void TProgEditForm::CancelClick() {
  if (text_->Modified() && AskYesNo("%s", "Программа изменилась, сохранить ее ?")) {
    // SaveClick closes the window itself, or leaves it open when the text could not be written, so
    // nothing may follow it here.
    SaveClick();
    return;
  }
  LogOperator("Выход из редактора программ без изменений: %s", editors::SiteName(site_index_).c_str());
  close();
}

void TProgEditForm::ClearClick() {
  if (!AskYesNo("%s", "Текущая программа будет уничтожена, продолжить ?")) return;
  text_->Clear();
  text_->Insert(QStringLiteral("END\r\n"));
  // Set explicitly so that SaveClick writes the source whatever state Clear and Insert left the
  // flag in.
  text_->SetModified(true);
  SaveClick();
}

// One step of the command help: shows the items modally and puts the pick at the caret, replacing
// a selection if there is one.
bool TProgEditForm::HelpStep(THelpCmdForm& list, const std::vector<std::string>& items, const QString& prefix) {
  list.Fill(items);
  if (foundation::ExecModal(list) != QDialog::Accepted) return false;
  text_->ReplaceSelection(prefix + list.Picked());
  return true;
}

// Runs up to three picks with one dialog: mnemonic, first operand, second operand. Picks X, Y and
// Z insert "XY, Z", so a gap after the mnemonic has to come from the list items. Cancelling ends
// the chain but keeps what earlier steps inserted.
void TProgEditForm::CommandsClick() {
  THelpCmdForm list(this);
  const std::vector<std::string> operands = editors::ProgramHelpOperandForms();
  if (HelpStep(list, editors::ProgramHelpMnemonics(), QString()) && HelpStep(list, operands, QString())) {
    HelpStep(list, operands, QStringLiteral(", "));
  }
  Memo->setFocus();
}

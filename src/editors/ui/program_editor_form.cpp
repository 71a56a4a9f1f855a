#include "editors/ui/program_editor_form.h"

#include <Qsci/qscilexercustom.h>
#include <Qsci/qsciscintilla.h>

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
#include <set>

#include "editors/editor_site_access.h"
#include "editors/program_editor_text.h"
#include "editors/ui/site_editor_widgets.h"
#include "foundation/message_log.h"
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

bool IsWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsDigitByte(char c) { return c >= '0' && c <= '9'; }

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return text;
}

// The "FNV assembler" highlighting of ".src" texts. Tokens, tried in this
// order at each position: a comment from ';' to the line end, a label line
// ':' name, a hexadecimal number ending in 'h', a decimal number, and an
// identifier, which is a register or a reserved word when it is in one of
// the two lists (case ignored).
class FnvAssemblerLexer : public QsciLexerCustom {
 public:
  enum Style { kDefault, kComment, kLabel, kNumber, kRegister, kReserved, kIdentifier, kStyleCount };

  explicit FnvAssemblerLexer(QObject* parent) : QsciLexerCustom(parent) {
    for (const std::string& w : editors::ProgramRegisterWords()) registers_.insert(Upper(w));
    for (const std::string& w : editors::ProgramReservedWords()) reserved_.insert(Upper(w));
    QFont base(QStringLiteral("Courier New"), 10);
    base.setStyleHint(QFont::Monospace);
    setDefaultFont(base);
    for (int s = 0; s < kStyleCount; ++s) setFont(base, s);
    QFont bold = base;
    bold.setBold(true);
    QFont italic = base;
    italic.setItalic(true);
    setColor(QColor(0, 128, 128), kComment);
    setFont(italic, kLabel);
    setFont(bold, kNumber);
    setFont(bold, kRegister);
    setColor(Qt::blue, kRegister);
    setFont(bold, kReserved);
  }
  const char* language() const override { return "FNV assembler"; }
  QString description(int style) const override {
    static const char* const kNames[] = {"Default", "Comment", "Label", "Number", "Register", "Reserved", "Identifier"};
    return style >= 0 && style < kStyleCount ? QString::fromLatin1(kNames[style]) : QString();
  }

  // Style of every byte of the text (exposed for the window's tests).
  std::vector<int> StyleBytes(const QByteArray& text) const {
    std::vector<int> styles(static_cast<size_t>(text.size()), kDefault);
    int i = 0;
    const int n = static_cast<int>(text.size());
    auto line_end = [&](int from) {
      while (from < n && text[from] != '\r' && text[from] != '\n') ++from;
      return from;
    };
    auto mark = [&](int from, int to, int style) {
      for (int k = from; k < to; ++k) styles[static_cast<size_t>(k)] = style;
    };
    while (i < n) {
      const char c = text[i];
      if (c == ';') {
        const int end = line_end(i);
        mark(i, end, kComment);
        i = end;
        continue;
      }
      if (c == ':') {
        int j = i + 1;
        while (j < n && (IsWordByte(text[j]) || text[j] == ',' || text[j] == '%')) ++j;
        if (j > i + 1 && (j == n || text[j] == '\r' || text[j] == '\n')) {
          mark(i, j, kLabel);
          i = j;
          continue;
        }
      }
      if (IsHexDigit(c)) {
        int j = i;
        while (j < n && IsHexDigit(text[j])) ++j;
        if (j < n && (text[j] == 'h' || text[j] == 'H')) {
          mark(i, j + 1, kNumber);
          i = j + 1;
          continue;
        }
      }
      if (IsDigitByte(c)) {
        int j = i;
        while (j < n && IsDigitByte(text[j])) ++j;
        mark(i, j, kNumber);
        i = j;
        continue;
      }
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
        int j = i;
        while (j < n && (IsWordByte(text[j]) || text[j] == ',' || text[j] == '=' || text[j] == '<' ||
                         text[j] == '>' || text[j] == '!')) {
          ++j;
        }
        const std::string word = Upper(text.mid(i, j - i).toStdString());
        mark(i, j, registers_.count(word) ? kRegister : reserved_.count(word) ? kReserved : kIdentifier);
        i = j;
        continue;
      }
      ++i;
    }
    return styles;
  }

  void styleText(int start, int end) override {
    QsciScintilla* memo = editor();
    if (!memo) return;
    // Whole lines, so that a token is never cut at the range's start.
    const long line = memo->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, static_cast<unsigned long>(start));
    start = static_cast<int>(memo->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)));
    // bytes() hands back the range with its terminating zero byte.
    const QByteArray text = memo->bytes(start, end).left(std::max(end - start, 0));
    const std::vector<int> styles = StyleBytes(text);
    startStyling(start);
    size_t k = 0;
    while (k < styles.size()) {
      size_t run = k;
      while (run < styles.size() && styles[run] == styles[k]) ++run;
      setStyling(static_cast<int>(run - k), styles[k]);
      k = run;
    }
  }

 private:
  std::set<std::string> registers_;
  std::set<std::string> reserved_;
};

}  // namespace

// ---------------------------------------------------------------------------
// THelpCmdForm

THelpCmdForm::THelpCmdForm(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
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

void THelpCmdForm::Fill(const std::vector<std::string>& items) {
  List->clear();
  for (const std::string& item : items) List->addItem(QString::fromStdString(item));
  if (List->count() > 0) List->setCurrentRow(0);
  if (parentWidget()) {
    const QRect owner = parentWidget()->frameGeometry();
    move(owner.center() - rect().center());
  }
}

void THelpCmdForm::Pick(int row) {
  if (row < 0 || row >= List->count()) return;
  picked_ = List->item(row)->text().left(kHelpItemLimit);
  accept();
}

void THelpCmdForm::keyPressEvent(QKeyEvent* event) {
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
  static const char* const kItems[] = {"Включить опрос", "Выключить опрос", "Поставить на охрану", "Снять с охраны"};
  for (int i = 0; i < 4; ++i) {
    Items[i] = new QRadioButton(QString::fromUtf8(kItems[i]), group);
    Items[i]->setObjectName(QStringLiteral("Item%1").arg(i));
    group_layout->addWidget(Items[i]);
  }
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

int TCommonCmdForm::ItemIndex() const {
  for (int i = 0; i < 4; ++i) {
    if (Items[i]->isChecked()) return i;
  }
  return -1;
}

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
  setObjectName(QStringLiteral("TProgEditForm"));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(760, 560);

  Memo = new QsciScintilla(this);
  Memo->setObjectName(QStringLiteral("Memo"));
  Memo->setUtf8(true);
  Memo->setEolMode(QsciScintilla::EolWindows);
  Memo->setTabWidth(4);
  Memo->setLexer(new FnvAssemblerLexer(Memo));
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
    StatusBar->addWidget(Panels[i], i == 2 ? 1 : 0);
  }

  SaveButton = editors::NewButton("SaveButton", "&Сохранить", "Сохранить отредактированную программу", this);
  CancelButton = editors::NewButton("CancelButton", "О&тменить", "Выход без сохранения результатов редактирования", this);
  ClearButton = editors::NewButton("ClearButton", "&Очистить", "Сохранить пустую программу из одной команды \"END\"", this);
  CheckButton = editors::NewButton("CheckButton", "&Проверка", "Проверка правильности программы", this);
  CommandsButton = editors::NewButton("CommandsButton", "&Команды", "Список команд ФНВ", this);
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
    Memo->setFocus();
  });
  connect(CommandsButton, &QPushButton::clicked, this, &TProgEditForm::CommandsClick);

  // Table and legends of the current files, for the hints only.
  const std::string cfg_path = GetObjectFilePath(site_index_, "object.cfg", 0);
  if (!ReadObjectCfg(cfg_path, table_.get(), channels_.get())) {
    ShowErrorMessage("Ошибка загрузки конфигурации ! (%s)", cfg_path.c_str());
  }
  const std::string leg_path = GetObjectFilePath(site_index_, "object.leg", 0);
  if (!legends_->LoadFromFile(leg_path)) ShowErrorMessage("Ошибка загрузки легенд ! (%s)", leg_path.c_str());
  std::string source;
  if (sys::ReadWholeFile(GetObjectFilePath(site_index_, "object.src", level_), source)) {
    Memo->setText(QString::fromStdString(cp::Cp1251ToUtf8(source)));
  }
  Memo->setModified(false);
  SaveButton->setVisible(save_visible);

  connect(Memo, &QsciScintilla::textChanged, this, [this] {
    UpdateCaption();
    UpdateHint();
  });
  connect(Memo, &QsciScintilla::modificationChanged, this, [this](bool) { UpdateCaption(); });
  connect(Memo, &QsciScintilla::cursorPositionChanged, this, [this](int, int) { UpdateHint(); });
  UpdateCaption();
  UpdateHint();
  LoadFormParams(this);
  Memo->setFocus();
}

TProgEditForm::~TProgEditForm() = default;

void TProgEditForm::closeEvent(QCloseEvent* event) {
  SaveFormParams(this);
  QWidget::closeEvent(event);
}

bool TProgEditForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Memo && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Space && (key->modifiers() & Qt::ControlModifier)) {
      CommandsClick();
      return true;
    }
  }
  if (watched == Memo && event->type() == QEvent::KeyRelease) UpdateHint();  // Insert switches the mode
  return QWidget::eventFilter(watched, event);
}

void TProgEditForm::UpdateCaption() {
  const QString caption = QString::fromStdString(
      editors::ProgramEditorCaption(level_, editors::SiteName(site_index_), Memo->isModified()));
  if (windowTitle() != caption) setWindowTitle(caption);
}

void TProgEditForm::UpdateHint() {
  int line = 0;
  int column = 0;
  Memo->getCursorPosition(&line, &column);
  Panels[0]->setText(QString::fromStdString(editors::CaretPositionText(line + 1, column + 1)));
  Panels[1]->setText(QString::fromStdString(editors::EditModeText(Memo->overwriteMode())));
  QString text = Memo->text(line);
  while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) text.chop(1);
  const editors::ProgramLineHint hint =
      editors::DescribeProgramLine(cp::Utf8ToCp1251(text.toStdString()), *table_, *legends_);
  HintLabel->setText(QString::fromStdString(hint.hint));
  if (hint.has_command) Panels[2]->setText(QString::fromStdString(hint.command));
}

std::vector<std::string> TProgEditForm::TextLines() const {
  return site::SplitProgramLines(cp::Utf8ToCp1251(Memo->text().toStdString()));
}

bool TProgEditForm::CheckClick() {
  SProgramCompileError error;
  if (editors::CompileEditorLines(TextLines(), commands_.data(), &command_count_, &error)) {
    Panels[2]->setText(QString::fromStdString(editors::CompiledCountText(command_count_)));
    return true;
  }
  command_count_ = 0;
  ShowErrorMessage("%s", error.text.c_str());
  if (error.line != -1) {
    Memo->setCursorPosition(error.line, 0);
    Memo->ensureLineVisible(error.line);
    Memo->setFocus();
  }
  return false;
}

void TProgEditForm::SaveClick() {
  if (CheckClick()) editors::WriteProgramBinary(site_index_, commands_.data(), command_count_);
  if (Memo->isModified()) {
    if (editors::WriteProgramSource(site_index_, cp::Utf8ToCp1251(Memo->text().toStdString()))) {
      Memo->setModified(false);
    }
  }
  close();
}

void TProgEditForm::CancelClick() {
  if (Memo->isModified() && AskYesNo("%s", "Программа изменилась, сохранить ее ?")) {
    SaveClick();
    return;
  }
  LogOperator("Выход из редактора программ без изменений: %s", editors::SiteName(site_index_).c_str());
  close();
}

void TProgEditForm::ClearClick() {
  if (!AskYesNo("%s", "Текущая программа будет уничтожена, продолжить ?")) return;
  Memo->clear();
  Memo->insert(QStringLiteral("END\r\n"));
  Memo->setModified(true);
  SaveClick();
}

bool TProgEditForm::HelpStep(THelpCmdForm& list, const std::vector<std::string>& items, const QString& prefix) {
  list.Fill(items);
  if (foundation::ExecModal(list) != QDialog::Accepted) return false;
  Memo->replaceSelectedText(prefix + list.Picked());
  return true;
}

void TProgEditForm::CommandsClick() {
  THelpCmdForm list(this);
  const std::vector<std::string> operands = editors::ProgramHelpOperandForms();
  if (HelpStep(list, editors::ProgramHelpMnemonics(), QString()) && HelpStep(list, operands, QString())) {
    HelpStep(list, operands, QStringLiteral(", "));
  }
  Memo->setFocus();
}

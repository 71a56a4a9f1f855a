/*
 * Builds two modal windows in code and hands their input back through getters. TFDiAdr fills its
 * list from DEVICE.TXT and, on OK, copies the chosen type into type_, while number, address and
 * comment are read straight from the widgets. TFDiMemo carries text between a vector of lines and
 * one plain text box. Both share the button row made here, and both load their window parameters
 * in the constructor and save them when the dialog finishes.
 */
#include "recorder/ui/block_dialogs.h"

#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "foundation/dialog_seam.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/window_params.h"
#include "platform/codepage.h"

namespace recorder {

namespace {

// Cancel is wired here, but OK is handed back unconnected through `ok`: TFDiAdr must first take
// over the chosen type, while TFDiMemo accepts at once.
QHBoxLayout* BlockDialogButtons(QDialog* dialog, QPushButton*& ok) {
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  ok = new QPushButton(foundation::U("    OK"), dialog);
  ok->setObjectName(QStringLiteral("BitBtnOK"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(foundation::U("   Отмена"), dialog);
  cancel->setObjectName(QStringLiteral("BitBtnCancel"));
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

QSpinBox* BlockDialogNumber(QWidget* parent, const char* name, int low, int high, int value) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  // The range goes before the value: a spin box starts at 0..99 and clamps what it is given, so an
  // address of 255 set first would become 99.
  box->setRange(low, high);
  box->setValue(value);
  return box;
}

}  // namespace

TFDiAdr::TFDiAdr(QWidget* owner, const std::string& device_txt) : QDialog(owner) {
  setObjectName(QStringLiteral("FDiAdr"));
  setWindowTitle(foundation::U("Добавление блока"));
  resize(420, 420);
  auto* layout = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("ListBox1"));
  layout->addWidget(list_, 1);
  auto* comment_group = new QGroupBox(foundation::U("Комментарий"), this);
  auto* comment_layout = new QVBoxLayout(comment_group);
  comment_ = new QLineEdit(comment_group);
  comment_->setObjectName(QStringLiteral("EditComment"));
  comment_layout->addWidget(comment_);
  layout->addWidget(comment_group);
  auto* numbers = new QHBoxLayout();
  auto* number_group = new QGroupBox(foundation::U("Номер блока"), this);
  auto* number_layout = new QVBoxLayout(number_group);
  number_ = BlockDialogNumber(number_group, "EditNumber", 0, 32767, 0);
  number_layout->addWidget(number_);
  auto* address_group = new QGroupBox(foundation::U("РУФ адрес"), this);
  auto* address_layout = new QVBoxLayout(address_group);
  address_ = BlockDialogNumber(address_group, "EditAddress", 0, 255, 255);
  address_layout->addWidget(address_);
  numbers->addWidget(number_group);
  numbers->addWidget(address_group);
  layout->addLayout(numbers);
  QPushButton* ok = nullptr;
  layout->addLayout(BlockDialogButtons(this, ok));
  connect(ok, &QPushButton::clicked, this, &TFDiAdr::BitBtnOKClick);
  connect(list_, &QListWidget::itemDoubleClicked, this, &TFDiAdr::BitBtnOKClick);
  // finished() comes after OK and after Cancel, so the window parameters are saved either way.
  connect(this, &QDialog::finished, this, [this] { SaveFormParams(this); });
  LoadFormParams(this);

  loaded_ = ReadBlockTypes(types_, device_txt);
  if (!loaded_) {
    foundation::MessageBoxCaption("ВНИМАНИЕ", DeviceTxtMissingText("Не найден файл DEVICE.TXT...", device_txt),
                                  MB_OK | MB_ICONERROR);
    // The window stays usable but its list is empty, so OK finds no current row and does nothing;
    // the caller learns of it from Loaded().
    return;
  }
  // Items are added in the order of types_, so a list row is also an index into types_.
  // BitBtnOKClick relies on this, so the list must not be sorted on its own.
  for (const auto& type : types_) list_->addItem(foundation::U(cp::Cp1251ToUtf8(type.second)));
  if (list_->count() > 0) list_->setCurrentRow(0);
}

int32_t TFDiAdr::BlockNumber() const { return number_->value(); }
int32_t TFDiAdr::Address() const { return address_->value(); }
std::string TFDiAdr::Comment() const { return comment_->text().toStdString(); }

void TFDiAdr::BitBtnOKClick() {
  const int row = list_->currentRow();
  if (row < 0 || row >= static_cast<int>(types_.size())) return;
  // Takes over digits still being typed, so that BlockNumber() and Address() return what the boxes
  // show.
  number_->interpretText();
  address_->interpretText();
  // The list shows the second member of the pair converted to UTF-8; the result is the first
  // member, left in the bytes it was read in.
  type_ = types_[static_cast<size_t>(row)].first;
  accept();
}

TFDiMemo::TFDiMemo(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FDiMemo"));
  setWindowTitle(foundation::U("Файл конфигурации"));
  resize(700, 500);
  auto* layout = new QVBoxLayout(this);
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName(QStringLiteral("Memo1"));
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  memo_->setFont(font);
  layout->addWidget(memo_, 1);
  QPushButton* ok = nullptr;
  layout->addLayout(BlockDialogButtons(this, ok));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(this, &QDialog::finished, this, [this] { SaveFormParams(this); });
  LoadFormParams(this);
}

void TFDiMemo::SetLines(const std::vector<std::string>& lines) {
  QStringList text;
  for (const std::string& line : lines) text << foundation::U(line);
  memo_->setPlainText(text.join(QLatin1Char('\n')));
}

std::vector<std::string> TFDiMemo::Lines() const {
  std::vector<std::string> lines;
  const QString text = memo_->toPlainText();
  // Splitting an empty text would give one empty line, so an empty box is answered with no lines
  // at all.
  if (text.isEmpty()) return lines;
  for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(line.toStdString());
  return lines;
}

}  // namespace recorder

/*
 * Shows a growing list of text lines in a window of its own and publishes that window through the
 * global FormGpneLog while it is open. AddLine appends at the bottom, LinesText joins the rows for
 * the clipboard, and the show and close events load and store the placement in the ini file.
 * Closing also deletes the window, so a caller has to test the global before each use.
 */
#include "radiobench/ui/gpne_log.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/shell_functions.h"

TFormGpneLog* FormGpneLog = nullptr;

TFormGpneLog::TFormGpneLog(QWidget* owner, TFastIniFile* ini)
    : QWidget(owner, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint),
      ini_(ini ? ini : ParamsIni) {
  setObjectName("FormGpneLog");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(foundation::U("Сообщения об ошибках:"));
  resize(480, 300);
  auto* layout = new QVBoxLayout(this);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* copy = new QAction(foundation::U("Копировать"), ListBox1);
  copy->setObjectName("pmCopy");
  ListBox1->addAction(copy);
  connect(copy, &QAction::triggered, this, [this] { CopyTextToClipboard(LinesText()); });
  layout->addWidget(ListBox1, 1);
  auto* bottom = new QHBoxLayout();
  ButtonClear = new QPushButton(foundation::U("Очистить"), this);
  ButtonClear->setObjectName("ButtonClear");
  ButtonClose = new QPushButton(foundation::U("Закрыть"), this);
  ButtonClose->setObjectName("ButtonClose");
  CheckBoxOnTop = new QCheckBox(foundation::U("Поверх окон"), this);
  CheckBoxOnTop->setObjectName("CheckBoxOnTop");
  bottom->addWidget(ButtonClear);
  bottom->addWidget(ButtonClose);
  bottom->addWidget(CheckBoxOnTop);
  bottom->addStretch();
  layout->addLayout(bottom);
  connect(ButtonClear, &QPushButton::clicked, ListBox1, &QListWidget::clear);
  connect(ButtonClose, &QPushButton::clicked, this, &QWidget::close);
  connect(CheckBoxOnTop, &QCheckBox::toggled, this, [this](bool on) {
    // Changing a window flag hides a visible widget, so the state is read first and the window
    // shown again; a hidden one stays hidden.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown) show();
  });
  FormGpneLog = this;
}

TFormGpneLog::~TFormGpneLog() {
  // The comparison keeps the pointer of a newer window that has replaced this one.
  if (FormGpneLog == this) FormGpneLog = nullptr;
}

void TFormGpneLog::AddLine(const std::string& text) {
  ListBox1->addItem(foundation::U(text));
  ListBox1->setCurrentRow(ListBox1->count() - 1);
}

std::string TFormGpneLog::LinesText() const {
  std::string text;
  // Rows "a" and "b" give "a\r\nb\r\n"; an empty list gives an empty string.
  for (int i = 0; i < ListBox1->count(); ++i) text += ListBox1->item(i)->text().toStdString() + "\r\n";
  return text;
}

void TFormGpneLog::showEvent(QShowEvent* event) {
  if (ini_) foundation::LoadForm(*ini_, this);
  QWidget::showEvent(event);
}

void TFormGpneLog::closeEvent(QCloseEvent* event) {
  if (ini_) foundation::StoreForm(*ini_, this);
  // WA_DeleteOnClose deletes later, from the event loop, so the global is cleared now and no line
  // reaches a closed window meanwhile.
  if (FormGpneLog == this) FormGpneLog = nullptr;
  QWidget::closeEvent(event);
}

/*
 * Shows how a device search is getting on, and lets the operator stop it. The window does no
 * searching: the search code pushes texts, positions and results into it and reads the flag that
 * the button sets. SetFinished then turns the same button into a close button and starts the
 * header blinking. The global pointer is set by the constructor and cleared by the destructor.
 */
#include "foundation/ui/find_device_form.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TFindDevice* FindDevice = nullptr;

TFindDevice::TFindDevice(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("FindDevice");
  // Closing deletes the window, so a pointer kept elsewhere dangles afterwards; the global
  // FindDevice becomes null and can be tested.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromUtf8("Поиск приборов"));
  LabelHeader = new QLabel(QString::fromUtf8("Выполняется поиск ..."), this);
  CGauge1 = new QProgressBar(this);
  CGauge1->setRange(0, 240);
  CGauge1->setValue(0);
  LabelPos = new QLabel(this);
  LabelParams = new QLabel(this);
  LabelSteps = new QLabel(this);
  for (QLabel* box : {LabelPos, LabelParams, LabelSteps}) box->setFrameShape(QFrame::StyledPanel);
  ListBox1 = new QListWidget(this);
  ListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* copy = new QAction(QString::fromUtf8("Копировать в буфер обмена"), ListBox1);
  ListBox1->addAction(copy);
  connect(copy, &QAction::triggered, this, &TFindDevice::CopyResults);
  BitBtnBreak = new QPushButton(QString::fromUtf8("      Прервать"), this);
  connect(BitBtnBreak, &QPushButton::clicked, this, [this] {
    // One button has two jobs. During a search a click only raises the flag and greys the button,
    // and the window stays until the search code notices; after SetFinished(true) a click closes
    // it.
    if (finished) {
      close();
      return;
    }
    break_requested = true;
    BitBtnBreak->setEnabled(false);
  });
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QString::fromUtf8("Текущий  адрес поиска"), this), 0, 0);
  grid->addWidget(LabelPos, 0, 1);
  grid->addWidget(new QLabel(QString::fromUtf8("Параметры"), this), 1, 0);
  grid->addWidget(LabelParams, 1, 1);
  grid->addWidget(new QLabel(QString::fromUtf8("Шагов поиска"), this), 2, 0);
  grid->addWidget(LabelSteps, 2, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LabelHeader);
  layout->addWidget(CGauge1);
  layout->addLayout(grid);
  layout->addWidget(new QLabel(QString::fromUtf8("Результаты поиска"), this));
  layout->addWidget(ListBox1, 1);
  auto* bottom = new QHBoxLayout;  // keeps the button centred on resizing
  bottom->addStretch();
  bottom->addWidget(BitBtnBreak);
  bottom->addStretch();
  layout->addLayout(bottom);
  resize(420, 360);
  Timer1 = new QTimer(this);
  Timer1->setInterval(500);
  connect(Timer1, &QTimer::timeout, this, [this] {
    // The timer runs from the start but acts only after the end, switching the header on and off
    // every half second.
    if (finished) LabelHeader->setVisible(!LabelHeader->isVisible());
  });
  Timer1->start();
  FindDevice = this;
}

TFindDevice::~TFindDevice() {
  // A newer window may have taken over the pointer; then it must stay.
  if (FindDevice == this) FindDevice = nullptr;
}

void TFindDevice::SetHeader(const std::string& text) { LabelHeader->setText(QString::fromStdString(text)); }

void TFindDevice::SetProgress(int position) {
  // QProgressBar ignores a value outside its range, so the gauge is held at its end while the
  // label shows the true number: 300 gives a full gauge of 240 and the text "300".
  CGauge1->setValue(std::clamp(position, CGauge1->minimum(), CGauge1->maximum()));
  LabelPos->setText(QString::number(position));
}

void TFindDevice::SetParams(const std::string& text) { LabelParams->setText(QString::fromStdString(text)); }

void TFindDevice::AddFound(const std::string& text) { ListBox1->addItem(QString::fromStdString(text)); }

void TFindDevice::SetFinished(bool flag) {
  finished = flag;
  if (flag) {
    BitBtnBreak->setText(QString::fromUtf8("Закрыть"));
    BitBtnBreak->setEnabled(true);
  }
}

QString TFindDevice::ResultText() const {
  QString text;
  for (int i = 0; i < ListBox1->count(); ++i) text += ListBox1->item(i)->text() + ' ';
  return text;
}

void TFindDevice::CopyResults() const { QApplication::clipboard()->setText(ResultText()); }

/*
 * Shows one block's contacts, lid, TM contact and voltage, and refreshes them on a timer. The core
 * does the exchanges and holds the results; each tick runs the core once and copies what it holds
 * into the labels. The constructor builds the widgets first, then opens the core and shows its
 * frame, and starts the polling last, so that a tick finds the labels in place. Both buttons end
 * the dialog and differ only in its result.
 */
#include "lines/ui/lbn8_test_form.h"
#include "foundation/ui/qt_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TLbn8TestForm* Lbn8TestForm = nullptr;

namespace {
using foundation::U;
}  // namespace

// Indexes outside 0..7 are ignored, and the text is cut to its first 100 characters.
void TLbn8TestForm::SetContactCaption(int n, const std::string& text) {
  if (n >= 0 && n < 8) KCaption[n]->setText(foundation::U(text).left(100));
}

TLbn8TestForm::TLbn8TestForm(QWidget* owner, uint8_t address)
    : TLineBlockForm(owner, "ЛБН8", lines::Lbn8Test::kTimerMs), core_(address) {
  ONImage = lines::LampPicture(QColor(0, 200, 0));
  OFFImage = lines::LampPicture(QColor(160, 160, 160));
  auto* contacts = new QGridLayout;
  // The arrays count from 0 and the visible names from 1: K[0] is named "K1" and captioned
  // "Контакт 1".
  for (int n = 0; n < 8; ++n) {
    K[n] = new QLabel(this);
    K[n]->setObjectName(QString("K%1").arg(n + 1));
    K[n]->setAlignment(Qt::AlignCenter);
    // The ON picture stands until a tick finds contacts_read() true and replaces it.
    lines::ShowPicture(K[n], ONImage, "ONImage");
    KCaption[n] = new QLabel(U("Контакт %1").arg(n + 1), this);
    KCaption[n]->setObjectName(QString("KCaption%1").arg(n + 1));
    KCaption[n]->setAlignment(Qt::AlignCenter);
    KCaption[n]->setWordWrap(true);
    contacts->addWidget(K[n], 0, n);
    contacts->addWidget(KCaption[n], 1, n);
  }
  ULabel = new QLabel(this);
  ULabel->setObjectName("ULabel");
  ULabel->setToolTip(U("Напряжение в луче РУФ-47"));
  TamperLabel = new QLabel(this);
  TamperLabel->setObjectName("TamperLabel");
  TamperLabel->setToolTip(U("Состояние тамперного контакта (крышки корпуса)"));
  LabelTM = new QLabel(this);
  LabelTM->setObjectName("LabelTM");
  LabelTM->setToolTip(U("Состояние контакта TM"));
  for (QLabel* label : {TamperLabel, LabelTM}) {
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(150);
  }
  Button1 = new QPushButton(U("Настройки"), this);
  Button1->setObjectName("Button1");
  CancelButton = new QPushButton(U("&Закрыть"), this);
  CancelButton->setObjectName("CancelButton");
  connect(Button1, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });

  auto* states = new QHBoxLayout;
  states->addWidget(TamperLabel);
  states->addWidget(LabelTM);
  states->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ULabel, 1);
  buttons->addWidget(Button1);
  buttons->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(contacts);
  layout->addLayout(states);
  layout->addLayout(buttons);
  layout->addWidget(StatusBar);

  // Open() supplies the window title, and the frame it leaves is shown at once instead of after
  // the first tick.
  setWindowTitle(QString::fromStdString(core_.Open()));
  ShowFrame(core_.frame());
  StartPolling();
}

TLbn8TestForm::~TLbn8TestForm() = default;

void TLbn8TestForm::TimerTimer() {
  core_.Tick();
  // While the contacts are unread, the pictures, the lid and the TM label keep what they showed
  // before; the voltage and the status line below are refreshed on every tick.
  if (core_.contacts_read()) {
    for (int n = 0; n < 8; ++n) {
      // An open contact takes the OFF picture, a closed one the ON picture.
      const bool open = core_.contacts_open()[n];
      lines::ShowPicture(K[n], open ? OFFImage : ONImage, open ? "OFFImage" : "ONImage");
    }
    TamperLabel->setText(QString::fromStdString(core_.tamper_text()));
    lines::PaintBackground(TamperLabel, core_.tamper_colour());
    LabelTM->setText(QString::fromStdString(core_.tm_text()));
    lines::PaintBackground(LabelTM, core_.tm_colour());
  }
  ULabel->setText(QString::fromStdString(core_.voltage_text()));
  ShowFrame(core_.frame());
}

/*
 * Shows how far a meter search has got and passes on the operator's wish to stop it, without
 * exchanging anything with a meter itself. A timer copies the inherited CurrentAddress and
 * FoundAddresses into the widgets, while the button and the window's close set BreakRequested.
 * Neither removes the dialog; it lives until DeleteMercFind is called, so the search can still
 * read the flag.
 */
#include "electricity/ui/merc_find_form.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

TMercFind* MercFind = nullptr;

TMercFind::TMercFind(QWidget* owner)
    : ormix_dialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
  setObjectName("MercFind");
  setWindowTitle("Поиск электросчетчиков");
  QFont font("Tahoma");
  font.setPointSize(8);
  setFont(font);
  resize(511, 235);

  auto* root = new QVBoxLayout(this);
  Label1 = new QLabel("Выполняется поиск электросчетчиков \"МЕРКУРИЙ-230\"", this);
  Label1->setObjectName("Label1");
  QFont title("Arial");
  title.setPointSize(10);
  title.setBold(true);
  Label1->setFont(title);
  root->addWidget(Label1);
  CGauge1 = new QProgressBar(this);
  CGauge1->setObjectName("CGauge1");
  // The gauge counts addresses directly, so address 120 shows as half.
  CGauge1->setRange(0, 240);
  CGauge1->setValue(0);
  CGauge1->setTextVisible(true);
  CGauge1->setStyleSheet("QProgressBar::chunk { background-color: #75AFD2; }");
  root->addWidget(CGauge1);
  Label2 = new QLabel("Текущий  адрес поиска: 001", this);
  Label2->setObjectName("Label2");
  root->addWidget(Label2);
  LabelBaud = new QLabel("Скорость:", this);
  LabelBaud->setObjectName("LabelBaud");
  LabelBaud->hide();
  root->addWidget(LabelBaud);
  auto* found = new QHBoxLayout;
  LabelFound = new QLabel("Найдены адреса:", this);
  LabelFound->setObjectName("LabelFound");
  EditFound = new QLineEdit(this);
  EditFound->setObjectName("EditFound");
  EditFound->setReadOnly(true);
  found->addWidget(LabelFound);
  found->addWidget(EditFound, 1);
  root->addLayout(found);
  root->addStretch(1);
  BottomPanel = new QWidget(this);
  BottomPanel->setObjectName("Panel1");
  BottomPanel->setFixedHeight(65);
  BitBtnBreak = new QPushButton("      Прервать", BottomPanel);
  BitBtnBreak->setObjectName("BitBtnBreak");
  BitBtnBreak->resize(120, 30);
  BitBtnBreak->setAutoDefault(false);
  root->addWidget(BottomPanel);
  connect(BitBtnBreak, &QPushButton::clicked, this, [this] {
    // Only a request: the step in progress is not interrupted. Disabling the button shows that the
    // click was taken.
    BreakRequested = true;
    BitBtnBreak->setEnabled(false);
  });

  Timer1 = new QTimer(this);
  Timer1->setInterval(200);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();
}

void TMercFind::Timer1Timer() {
  // A gauge past its maximum shows full.
  CGauge1->setValue(std::min(CurrentAddress, CGauge1->maximum()));
  Label2->setText("Текущий  адрес поиска: " + QString::number(CurrentAddress));
  EditFound->setText(QString::fromStdString(FoundAddresses));
}

void TMercFind::closeEvent(QCloseEvent* event) {
  BreakRequested = true;
  // QDialog::closeEvent calls reject(), which this class overrides to do nothing, so a visible
  // dialog stays open.
  QDialog::closeEvent(event);
}

void TMercFind::keyPressEvent(QKeyEvent* event) {
  // QDialog would treat Esc as a rejection; here it neither closes the dialog nor stops the
  // search.
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

void TMercFind::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The panel has no layout, so the button is centred by hand: 30 high in a panel of 65, it sits
  // at y = 17.
  BitBtnBreak->move((BottomPanel->width() - BitBtnBreak->width()) / 2, (BottomPanel->height() - BitBtnBreak->height()) / 2);
}

namespace electricity {

void DeleteMercFind() {
  TMercFind* dialog = MercFind;
  // Nulled before the deletion, so code run by hide() or the destructor finds no open dialog.
  MercFind = nullptr;
  if (!dialog) return;
  dialog->hide();
  delete dialog;
}

}  // namespace electricity

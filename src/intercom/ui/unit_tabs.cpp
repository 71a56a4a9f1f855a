#include "intercom/ui/unit_tabs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "foundation/ui/qt_text.h"
#include "intercom/ui/unit_setup_frame.h"
#include "intercom/ui/vti_form.h"

using foundation::U;

VtiSettingsTab::VtiSettingsTab(TFormVti* form) : QObject(form), form_(form) {
  TabSheetSetup = new QWidget;
  TabSheetSetup->setObjectName("TabSheetSetup");
  auto* layout = new QVBoxLayout(TabSheetSetup);
  FrameVtiSetup = new TFrameVtiSetup(TabSheetSetup);
  layout->addWidget(FrameVtiSetup, 1);
  auto* buttons = new QHBoxLayout;
  ButtonSetupRead = new QPushButton(U("Прочитать"), TabSheetSetup);
  ButtonSetupRead->setObjectName("ButtonSetupRead");
  ButtonSetupSave = new QPushButton(U("Записать"), TabSheetSetup);
  ButtonSetupSave->setObjectName("ButtonSetupSave");
  ButtonSetupSave->setEnabled(false);
  ButtonRestart = new QPushButton(U("Перезапуск"), TabSheetSetup);
  ButtonRestart->setObjectName("ButtonRestart");
  buttons->addWidget(ButtonSetupRead);
  buttons->addWidget(ButtonSetupSave);
  buttons->addStretch(1);
  buttons->addWidget(ButtonRestart);
  layout->addLayout(buttons);
  form->PageControl1->addTab(TabSheetSetup, U("Настройки"));
  TabSheetSetup->installEventFilter(this);
  connect(ButtonSetupRead, &QPushButton::clicked, this, [this] { ButtonSetupReadClick(); });
  connect(ButtonSetupSave, &QPushButton::clicked, this, [this] { ButtonSetupSaveClick(); });
  connect(ButtonRestart, &QPushButton::clicked, this, [this] {
    if (form_->Worker && !form_->Worker->tasks.Contains(8)) form_->Worker->tasks.AddTask(8);
  });
}

bool VtiSettingsTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TabSheetSetup && event->type() == QEvent::Show) ButtonSetupReadClick();
  return QObject::eventFilter(watched, event);
}

void VtiSettingsTab::ButtonSetupReadClick() {
  FrameVtiSetup->SetSerialColour(false);
  if (form_->Worker && !form_->Worker->tasks.Contains(4)) form_->Worker->ReadSetupBlock(0);
}

void VtiSettingsTab::ShowSetupBlock(const intercom::VtiMemoryBlock& block) {
  if (block.address != 0) return;
  if (block.length != 64) {
    ButtonSetupSave->setEnabled(false);
    return;
  }
  FrameVtiSetup->ShowBlock(block.data);
  ButtonSetupSave->setEnabled(true);
}

void VtiSettingsTab::ButtonSetupSaveClick() {
  uint8_t data[64];
  // Nothing is written unless a block was read and every edit is taken.
  if (!ButtonSetupSave->isEnabled() || !form_->Worker || !FrameVtiSetup->TakeBlock(data)) return;
  form_->Worker->WriteSetupBlock(0, data);
}

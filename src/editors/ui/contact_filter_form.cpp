/*
 * Asks which of two contact filters to switch on and hands the answer back as bits of one byte
 * that belongs to the caller. The constructor sets the boxes from that byte, and OkClick builds a
 * new value from the boxes and stores it; Cancel goes straight to reject, so the byte stays as it
 * was.
 */
#include "editors/ui/contact_filter_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "editors/contact_filter_meter_records.h"

// Keeps only the pointer, so the byte must outlive the dialog.
TLbnParamForm::TLbnParamForm(QWidget* owner, uint8_t* filters)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), filters_(filters) {
  setObjectName(QStringLiteral("TLbnParamForm"));
  setWindowTitle(QString::fromUtf8("Для всех ЛБН"));
  // A null pointer is allowed: both boxes start unticked and OkClick stores nothing.
  const uint8_t bits = filters_ ? *filters_ : 0;
  ContactBox = new QCheckBox(QString::fromUtf8("Фильтр контактов"), this);
  ContactBox->setObjectName(QStringLiteral("ContactBox"));
  // Each box carries its own bit as the "tag" property, which OkClick reads back.
  ContactBox->setProperty("tag", kContactFilterBit);
  ContactBox->setChecked((bits & kContactFilterBit) != 0);
  SmokeBox = new QCheckBox(QString::fromUtf8("Фильтр дыма"), this);
  SmokeBox->setObjectName(QStringLiteral("SmokeBox"));
  SmokeBox->setProperty("tag", kSmokeFilterBit);
  SmokeBox->setChecked((bits & kSmokeFilterBit) != 0);
  OkButton = new QPushButton(QString::fromUtf8("О&К"), this);
  OkButton->setObjectName(QStringLiteral("OkButton"));
  OkButton->setDefault(true);
  CancelButton = new QPushButton(QString::fromUtf8("О&тменить"), this);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  connect(OkButton, &QPushButton::clicked, this, &TLbnParamForm::OkClick);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ContactBox);
  layout->addWidget(SmokeBox);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TLbnParamForm::OkClick() {
  // Starts from zero, so other bits of the incoming byte are not kept: both boxes ticked give 0x20
  // | 0x40 = 0x60, none gives 0.
  uint8_t bits = 0;
  for (const QCheckBox* box : {ContactBox, SmokeBox}) {
    if (box->isChecked()) bits = static_cast<uint8_t>(bits | box->property("tag").toUInt());
  }
  if (filters_) *filters_ = bits;
  accept();
}

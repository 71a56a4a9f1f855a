/*
 * Builds the raw upload dialog and checks its address before letting it close. The widgets hold
 * all the state: the accessors read them afresh, so the caller can ask for the choices after the
 * dialog has ended. RawAddress does the hexadecimal reading for both accept and Address, so the
 * text that passes the check is the value returned later.
 */
#include "controllers/ui/firmware_raw_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdint>
#include <optional>

#include "foundation/dialog_seam.h"
#include "foundation/typed_number.h"

TFormFirmwareRaw::TFormFirmwareRaw(QWidget* owner) : QDialog(owner) {
  setObjectName("FormFirmwareRaw");
  setWindowTitle(QString::fromUtf8("Прошивка RAW"));
  FilenameBox = new QLineEdit(this);
  FilenameBox->setObjectName("FilenameBox");
  BrowseButton = new QPushButton(QStringLiteral("..."), this);
  BrowseButton->setObjectName("BrowseButton");
  connect(BrowseButton, &QPushButton::clicked, this, [this] {
    DialogRequest request;
    request.kind = "openfile";
    request.caption = windowTitle().toStdString();
    request.value = FilenameBox->text().toStdString();
    const DialogAnswer answer = foundation::RunDialog(request);
    // A cancelled or empty answer leaves the name already in the box.
    if (answer.button == IDOK && !answer.value.empty()) FilenameBox->setText(QString::fromStdString(answer.value));
  });

  auto* address_group = new QGroupBox(this);
  // Radio buttons exclude one another among siblings of one parent. Giving this pair its own group
  // box, and the mode pair another, keeps the two choices independent.
  RadioButton0 = new QRadioButton(QString::fromUtf8("Адрес звуковой записи"), address_group);
  RadioButton0->setObjectName("RadioButton0");
  RadioButton1 = new QRadioButton(QString::fromUtf8("Адрес перепрошивки (HEX)"), address_group);
  RadioButton1->setObjectName("RadioButton1");
  RadioButton0->setChecked(true);
  AdrBox = new QLineEdit(QStringLiteral("0"), address_group);
  AdrBox->setObjectName("AdrBox");
  // Eight characters hold the largest address, FFFFFFFF; with "0x" typed in front, six digits
  // remain.
  AdrBox->setMaxLength(8);
  auto* address_layout = new QGridLayout(address_group);
  address_layout->addWidget(RadioButton0, 0, 0);
  address_layout->addWidget(RadioButton1, 1, 0);
  address_layout->addWidget(AdrBox, 1, 1);

  auto* mode_group = new QGroupBox(this);
  WriteButton = new QRadioButton(QString::fromUtf8("Запись"), mode_group);
  WriteButton->setObjectName("WriteButton");
  VerifyButton = new QRadioButton(QString::fromUtf8("Верификация"), mode_group);
  VerifyButton->setObjectName("VerifyButton");
  WriteButton->setChecked(true);
  auto* mode_layout = new QHBoxLayout(mode_group);
  mode_layout->addWidget(WriteButton);
  mode_layout->addWidget(VerifyButton);

  CheckBoxAddLen = new QCheckBox(QString::fromUtf8("Добавить длину звуковой фразы (ИАЗ-ДН, ЛЗИ)"), this);
  CheckBoxAddLen->setObjectName("CheckBoxAddLen");

  OkButton = new QPushButton(QStringLiteral("OK"), this);
  OkButton->setObjectName("OkButton");
  OkButton->setDefault(true);
  CancelButton = new QPushButton(QString::fromUtf8("Отмена"), this);
  CancelButton->setObjectName("CancelButton");
  // accept is virtual, so this connection reaches the override below and its address check,
  // although it names QDialog.
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

  auto* file_row = new QHBoxLayout;
  file_row->addWidget(FilenameBox, 1);
  file_row->addWidget(BrowseButton);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(file_row);
  layout->addWidget(address_group);
  layout->addWidget(mode_group);
  layout->addWidget(CheckBoxAddLen);
  layout->addLayout(buttons);
}

// Returns the text as it stands in the box, whether typed or picked, without trimming.
std::string TFormFirmwareRaw::FileName() const { return FilenameBox->text().toStdString(); }

bool TFormFirmwareRaw::UseAddress() const { return RadioButton1->isChecked(); }

namespace {

// The hexadecimal address of the box ("0x" in front or not).
std::optional<int64_t> RawAddress(const QString& typed) {
  std::string text = typed.trimmed().toStdString();
  // Adds the prefix so that bare digits are read as hexadecimal: "10" becomes "0x10", which is 16,
  // not ten. The size test comes first because text[1] is examined next; a lone "0" becomes "0x0".
  if (!(text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))) text = "0x" + text;
  return foundation::ReadFieldInteger(text, 0, UINT32_MAX, true);
}

}  // namespace

// Text that is no address reads as 0, the same as a typed 0, so check UseAddress() before relying
// on the result. The cast loses nothing, since RawAddress is limited to UINT32_MAX.
uint32_t TFormFirmwareRaw::Address() const { return static_cast<uint32_t>(RawAddress(AdrBox->text()).value_or(0)); }

void TFormFirmwareRaw::accept() {
  // The box is checked only when its address will be used; with the sound record option chosen,
  // leftover text there does not block OK.
  if (UseAddress() && !RawAddress(AdrBox->text())) {
    DialogRequest box;
    box.caption = windowTitle().toStdString();
    box.text = "Значение «" + AdrBox->text().trimmed().toStdString() +
               "» не принято: введите шестнадцатеричное число от 0 до FFFFFFFF";
    box.flags = MB_OK | MB_ICONWARNING;
    foundation::RunDialog(box);
    AdrBox->setFocus();
    // Returning without QDialog::accept keeps the dialog open with the typed text in place for
    // correction.
    return;
  }
  QDialog::accept();
}

// One button of the pair starts checked and they exclude each other, so "not verify" means write.
int TFormFirmwareRaw::Mode() const { return VerifyButton->isChecked() ? kModeVerify : kModeWrite; }

bool TFormFirmwareRaw::AddLength() const { return CheckBoxAddLen->isChecked(); }

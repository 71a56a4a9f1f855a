/*
 * Three small modal dialogs are built here in code, with no designer form behind them. Each
 * constructor creates its controls, gives them object names, sets their starting state and puts
 * the shared OK and Cancel row at the bottom. They hand results back differently: the column
 * dialog writes into the caller's struct on OK, the generator dialog leaves its controls to be
 * read and keeps them in the settings file between runs, and the import dialog answers through two
 * getters. Object names matter beyond lookup, because the generator dialog also uses them as its
 * settings keys.
 */
#include "editors/ui/source_table_dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <string>

#include "foundation/fast_ini_file.h"
#include "foundation/ui/widget_functions.h"

namespace {

// The constructor and destructor of the generator dialog share this section name. Changing it
// makes values saved earlier unreachable.
const char kGorKevSection[] = "TreskGorKevForm";

// "О&К" and "О&тменить" at the bottom right.
QHBoxLayout* OkCancel(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel) {
  // The dialogs pass in null pointers, and this call fills them, so the buttons can be named only
  // after it returns.
  QHBoxLayout* row = foundation::OkCancelRow(dialog, ok, cancel, "О&тменить");
  ok->setObjectName(QStringLiteral("OkButton"));
  cancel->setObjectName(QStringLiteral("CancelButton"));
  return row;
}

// The name must be Latin-1, and for the generator dialog it is also the settings key. Renaming
// such an edit loses its remembered text.
QLineEdit* Edit(QWidget* owner, const char* name) {
  auto* edit = new QLineEdit(owner);
  edit->setObjectName(QString::fromLatin1(name));
  return edit;
}

QCheckBox* Check(QWidget* owner, const char* name, const char* caption) {
  auto* box = new QCheckBox(QString::fromUtf8(caption), owner);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

}  // namespace

// ---------------------------------------------------------------------------

TTreskColForm::TTreskColForm(QWidget* owner, editors::SourceColumnType& type) : QDialog(owner), type_(type) {
  setObjectName(QStringLiteral("TTreskColForm"));
  setWindowTitle(QString::fromUtf8("Тип колонки"));
  ColumnGroup = new QGroupBox(QString::fromUtf8("Колонка"), this);
  auto* radios = new QVBoxLayout(ColumnGroup);
  // The button index is the numeric value of the fill kind, and OkClick casts it back. The order
  // of the names must therefore match the order of the enum.
  for (size_t i = 0; i < FillRadios.size(); ++i) {
    FillRadios[i] = new QRadioButton(QString::fromUtf8(editors::kSourceColumnFillNames[i]), ColumnGroup);
    FillRadios[i]->setObjectName(QStringLiteral("FillRadio%1").arg(i));
    radios->addWidget(FillRadios[i]);
  }
  // A value outside the enum selects the first button instead of indexing past the array. With
  // three buttons, 7 gives button 0, and a negative value becomes a huge size_t and ends there
  // too.
  const auto chosen = static_cast<size_t>(type.fill);
  FillRadios[chosen < FillRadios.size() ? chosen : 0]->setChecked(true);
  TextEdit = Edit(this, "TextEdit");
  // The limit counts QString's UTF-16 units, not the bytes of the stored UTF-8 string. Ten
  // Cyrillic letters count as 10 here but take 20 bytes in type.text.
  TextEdit->setMaxLength(static_cast<int>(editors::kSourceColumnTextSize));
  TextEdit->setText(QString::fromStdString(type.text));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ColumnGroup);
  layout->addWidget(TextEdit);
  layout->addLayout(OkCancel(this, OkButton, CancelButton));
  connect(OkButton, &QPushButton::clicked, this, &TTreskColForm::OkClick);
}

// Writes straight through the reference given to the constructor, so the caller's struct must
// outlive the dialog. TTreskForm::EditColumnType passes a local copy and stores it only when the
// dialog was accepted.
void TTreskColForm::OkClick() {
  for (size_t i = 0; i < FillRadios.size(); ++i)
    if (FillRadios[i]->isChecked()) type_.fill = static_cast<editors::SourceColumnFill>(i);
  type_.text = TextEdit->text().left(static_cast<int>(editors::kSourceColumnTextSize)).toStdString();
  accept();
}

// ---------------------------------------------------------------------------

TTreskGorKevForm::TTreskGorKevForm(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("TTreskGorKevForm"));
  setWindowTitle(QString::fromUtf8("Создать файл .tr, карту GorKev .map и каналы"));

  AddressGroup = new QGroupBox(QString::fromUtf8("Адрес в дереве каналов"), this);
  A1Edit = Edit(AddressGroup, "A1Edit");
  A2Edit = Edit(AddressGroup, "A2Edit");
  auto* address = new QHBoxLayout(AddressGroup);
  address->addWidget(new QLabel(QString::fromUtf8("Начальный адрес A1.A2"), AddressGroup));
  address->addWidget(A1Edit);
  address->addWidget(A2Edit);

  FilterGroup = new QGroupBox(QString::fromUtf8("Дополнительный объект"), this);
  FilterA1Edit = Edit(FilterGroup, "FilterA1Edit");
  FilterA2Edit = Edit(FilterGroup, "FilterA2Edit");
  FilterEdit = Edit(FilterGroup, "FilterEdit");
  auto* filter = new QGridLayout(FilterGroup);
  filter->addWidget(new QLabel(QString::fromUtf8("Начальный адрес A1.A2"), FilterGroup), 0, 0);
  filter->addWidget(FilterA1Edit, 0, 1);
  filter->addWidget(FilterA2Edit, 0, 2);
  filter->addWidget(new QLabel(QString::fromUtf8("Название"), FilterGroup), 1, 0);
  filter->addWidget(FilterEdit, 1, 1, 1, 2);
  filter->addWidget(
      new QLabel(QString::fromUtf8("* Заполняйте если в файле содержится описание 2х объектов"), FilterGroup), 2, 0,
      1, 3);

  AddCommentsCB = Check(this, "AddCommentsCB", "Дописывать комментарии к температурам (ЕГЗ, ЛБН, НЗТ)");
  OldOprosCB = Check(this, "OldOprosCB", "Формировать файл для опросчика Zivodeve.tr");
  AddDevNameCB = Check(this, "AddDevNameCB", "Добавлять название устройства к его каналам");
  AccurateNumerateCB = Check(this, "AccurateNumerateCB", "Не оставлять пропусков в адресах каналов А4");

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(AddressGroup);
  layout->addWidget(FilterGroup);
  for (QCheckBox* box : {AddCommentsCB, OldOprosCB, AddDevNameCB, AccurateNumerateCB}) layout->addWidget(box);
  layout->addLayout(OkCancel(this, OkButton, CancelButton));

  // What was typed last time, whatever the design says.
  if (ParamsIni != nullptr) {
    // Each edit is read under its own object name, so the text of A1Edit sits under the key
    // "A1Edit". The destructor repeats these two lists; a control added to one must be added to
    // the other.
    for (QLineEdit* edit : {A1Edit, A2Edit, FilterA1Edit, FilterA2Edit, FilterEdit})
      edit->setText(QString::fromStdString(ParamsIni->ReadString(kGorKevSection, edit->objectName().toStdString(), "")));
    for (QCheckBox* box : {AddCommentsCB, OldOprosCB, AddDevNameCB, AccurateNumerateCB})
      box->setChecked(ParamsIni->ReadBool(kGorKevSection, box->objectName().toStdString(), false));
  }
}

// Reading the controls here is valid because QWidget deletes its children in its own destructor,
// which runs after this body. The settings change only when the dialog is destroyed, so code that
// needs the new values earlier must read the controls.
TTreskGorKevForm::~TTreskGorKevForm() {
  if (ParamsIni == nullptr) return;
  for (QLineEdit* edit : {A1Edit, A2Edit, FilterA1Edit, FilterA2Edit, FilterEdit})
    ParamsIni->WriteString(kGorKevSection, edit->objectName().toStdString(), edit->text().toStdString());
  for (QCheckBox* box : {AddCommentsCB, OldOprosCB, AddDevNameCB, AccurateNumerateCB})
    ParamsIni->WriteBool(kGorKevSection, box->objectName().toStdString(), box->isChecked());
}

// ---------------------------------------------------------------------------

TImportTRForm::TImportTRForm(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("TImportTRForm"));
  setWindowTitle(QString::fromUtf8("Параметры импорта"));
  LegendGroup = new QGroupBox(QString::fromUtf8("Формировать легенду из"), this);
  auto* radios = new QVBoxLayout(LegendGroup);
  const char* captions[] = {"Название устройства", "Название устройства + Название канала", "Название канала"};
  // As in the column dialog, the index stands for the enum value that LegendSource returns, so
  // captions and enum must stay in the same order.
  for (size_t i = 0; i < LegendRadios.size(); ++i) {
    LegendRadios[i] = new QRadioButton(QString::fromUtf8(captions[i]), LegendGroup);
    LegendRadios[i]->setObjectName(QStringLiteral("LegendRadio%1").arg(i));
    radios->addWidget(LegendRadios[i]);
  }
  // Legends start from the channel name, the same choice LegendSource falls back to when no button
  // is checked.
  LegendRadios[2]->setChecked(true);
  StripAddressCB = Check(this, "StripAddressCB", "Убирать \"[физический адрес]\"");
  StripAddressCB->setChecked(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LegendGroup);
  layout->addWidget(StripAddressCB);
  layout->addLayout(OkCancel(this, OkButton, CancelButton));
}

// Turns the position of the checked button into the enum by a cast: the second button gives value
// 1.
editors::ImportLegendSource TImportTRForm::LegendSource() const {
  for (size_t i = 0; i < LegendRadios.size(); ++i)
    if (LegendRadios[i]->isChecked()) return static_cast<editors::ImportLegendSource>(i);
  return editors::ImportLegendSource::kChannelName;
}

bool TImportTRForm::StripAddress() const { return StripAddressCB->isChecked(); }

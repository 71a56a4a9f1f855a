/*
 * Edits one packed panel record at a time in a dialog. The constructors build the widgets and fill
 * them from the record. On OK the fire and guard dialogs check their numeric fields first, gather
 * the widgets into a fresh fields struct, pack it over the record and finish with result 1, while
 * the message dialog writes its two lines back directly. The record is held as a bare pointer and
 * must outlive the dialog. Checkboxes carry their bit value in a "tag" property, which both
 * filling and gathering use.
 */
#include "editors/ui/uvl_entry_dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "editors/panel_entries.h"
#include "editors/ui/site_editor_widgets.h"
#include "foundation/dialog_seam.h"
#include "foundation/typed_number.h"
#include "platform/codepage.h"

namespace {

// Text that is no number gives 0, which looks the same as a typed 0. The OK handlers therefore
// call RecordFieldsRead first and come here only with text that has passed. The full int range is
// used as bounds, so the cast loses nothing.
int Number(const QLineEdit* edit) {
  return static_cast<int>(foundation::ReadFieldInteger(edit->text().toStdString(), INT32_MIN, INT32_MAX).value_or(0));
}

// A record field with the numbers its bits hold.
struct RecordField {
  QLineEdit* edit;
  int min, max;
};

// False after a message on the first field that does not hold one number
// its bits can keep (the field gets the focus); a number is never cut to the
// record's bits.
bool RecordFieldsRead(std::initializer_list<RecordField> fields) {
  // The caller's list order decides which field is reported when several are wrong.
  for (const RecordField& f : fields) {
    const std::string text = f.edit->text().toStdString();
    // This is the same reader that Number uses, so text accepted here gives the same value when
    // the record is built.
    if (foundation::ReadFieldInteger(text, f.min, f.max)) continue;
    foundation::MessageBoxCaption("Неправильные данные", foundation::FieldRangeMessage(text, f.min, f.max),
                                  MB_OK | MB_ICONWARNING);
    f.edit->setFocus();
    return false;
  }
  return true;
}

// The length limit and the pattern only narrow what can be typed: the pattern also matches an
// empty field, and three digits reach 999 where the sensor stops at 255. The range check on OK is
// still needed. The validator is a child of the edit and is deleted with it.
QLineEdit* NumberEdit(QWidget* parent, const char* name, const char* hint, int length, bool digits_only) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromUtf8(name));
  edit->setToolTip(QString::fromUtf8(hint));
  edit->setMaxLength(length);
  if (digits_only) edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  return edit;
}

// `tag` is the bit value itself, not the bit's number, so a box is tested with a plain AND and
// gathered with a plain OR.
QCheckBox* Box(QWidget* parent, const char* caption, int tag) {
  auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
  box->setProperty("tag", tag);
  return box;
}

// "О&К" (default, result 1) and "О&тменить" with their hints, below
// `layout`.
void AddButtons(QDialog* dialog, QVBoxLayout* layout, QPushButton** ok, QPushButton** cancel, const char* ok_hint,
                const char* cancel_hint) {
  // This call has to come first: it sets *ok and *cancel, which the two hints then dereference.
  editors::AddOkCancel(dialog, layout, ok, cancel);
  (*ok)->setToolTip(QString::fromUtf8(ok_hint));
  (*cancel)->setToolTip(QString::fromUtf8(cancel_hint));
}

// The fields both tables share: sensor, fragment, picket, G and message.
struct CommonEdits {
  QLineEdit* sensor;
  QLineEdit* fragment;
  QLineEdit* picket;
  QCheckBox* gallery;
  QLineEdit* message;
};

// Takes four grid rows starting at `line`. The fire dialog passes 0 and so puts its own fields on
// rows 4 and 5; a fifth shared field would need those rows moved.
CommonEdits AddCommonEdits(QWidget* parent, QGridLayout* grid, int line, bool digits_only) {
  CommonEdits e{};
  e.sensor = NumberEdit(parent, "LaddrEdit", "Номер датчика в таблице оборудования ЗВД 0..255", 3, digits_only);
  e.fragment = NumberEdit(parent, "FragEdit", "Номер фрагмента на УВЛ 1...32", 2, digits_only);
  e.picket = NumberEdit(parent, "PiketEdit", "Номер пикета 0...999", 3, digits_only);
  e.gallery = new QCheckBox(QString::fromUtf8("Г"), parent);
  e.gallery->setObjectName(QStringLiteral("GalCB"));
  e.gallery->setToolTip(QString::fromUtf8("Признак галереи"));
  e.message = NumberEdit(parent, "MessEdit", "Номер сообщения на УВЛ 0...511", 3, digits_only);
  // Captions and edits are paired by index, so both arrays must keep the same order.
  const char* captions[] = {"Датчик", "Фрагмент", "Пикет", "Сообщение"};
  QLineEdit* edits[] = {e.sensor, e.fragment, e.picket, e.message};
  for (int i = 0; i < 4; ++i) {
    grid->addWidget(new QLabel(QString::fromUtf8(captions[i]), parent), line + i, 0);
    grid->addWidget(edits[i], line + i, 1);
  }
  // Row line + 2 is the picket row, so the gallery box stands beside the picket number.
  grid->addWidget(e.gallery, line + 2, 2);
  return e;
}

}  // namespace

TUVL01Form::TUVL01Form(QWidget* owner, SUvlFireRecord* record) : QDialog(owner), record_(record) {
  setObjectName(QStringLiteral("TUVL01Form"));
  setWindowTitle(QString::fromUtf8("Изменить пожарный"));
  auto* layout = new QVBoxLayout(this);
  auto* types = new QGroupBox(QString::fromUtf8("Тип датчика"), this);
  auto* types_layout = new QHBoxLayout(types);
  const char* type_names[] = {"Температурный", "Дымовой", "Ручной", "Тепловой"};
  for (int i = 0; i < 4; ++i) {
    // The tags are 1, 2, 4 and 8, which makes the order of type_names the bit order of
    // FireFields::types. Reordering the names would change the meaning of stored records.
    TypeBoxes[i] = Box(types, type_names[i], 1 << i);
    types_layout->addWidget(TypeBoxes[i]);
  }
  layout->addWidget(types);
  auto* grid = new QGridLayout;
  const CommonEdits common = AddCommonEdits(this, grid, 0, true);
  LaddrEdit = common.sensor, FragEdit = common.fragment, PiketEdit = common.picket, GalCB = common.gallery,
  MessEdit = common.message;
  TempEdit = NumberEdit(this, "TempEdit", "Максимально-допустимое значение температуры 1...128", 3, true);
  TempEdit->setText(QStringLiteral("60"));
  GistEdit = NumberEdit(this, "GistEdit", "Максимальная скорость роста температуры 1...7 гр./мин.", 1, true);
  GistEdit->setText(QStringLiteral("4"));
  grid->addWidget(new QLabel(QString::fromUtf8("Т макс."), this), 4, 0);
  grid->addWidget(TempEdit, 4, 1);
  grid->addWidget(new QLabel(QString::fromUtf8("dT/dt макс."), this), 5, 0);
  grid->addWidget(GistEdit, 5, 1);
  layout->addLayout(grid);
  auto* mask_row = new QHBoxLayout;
  mask_row->addWidget(new QLabel(QString::fromUtf8("Маска теплового датчика:"), this));
  for (int i = 0; i < 8; ++i) {
    // The temporary string lives until the end of this statement, and Box copies its characters
    // into a QString before that. The tags run from 1 for box 0 to 128 for box 7.
    MaskBoxes[i] = Box(this, std::to_string(i).c_str(), 1 << i);
    mask_row->addWidget(MaskBoxes[i]);
  }
  layout->addLayout(mask_row);
  AddButtons(this, layout, &OKButton, &CancelButton, "Сохранить настройки пожарного датчика",
             "Выход без сохранения настроек");
  connect(OKButton, &QPushButton::clicked, this, &TUVL01Form::OKButtonClick);
  // Only boxes 0 and 3 are connected, because ApplyEnableRules looks at no other type. The clicked
  // signal is not sent by setChecked, which is why the constructor also calls the rules itself
  // after filling.
  connect(TypeBoxes[0], &QCheckBox::clicked, this, &TUVL01Form::ApplyEnableRules);
  connect(TypeBoxes[3], &QCheckBox::clicked, this, &TUVL01Form::ApplyEnableRules);

  const editors::FireFields f = editors::FireFieldsOf(*record_);
  // A box is ticked when its bit is set: types 9 is 8 + 1 and ticks boxes 0 and 3.
  for (QCheckBox* box : TypeBoxes) box->setChecked(f.types & box->property("tag").toInt());
  LaddrEdit->setText(QString::number(f.sensor));
  FragEdit->setText(QString::number(f.fragment));
  PiketEdit->setText(QString::number(f.picket));
  GalCB->setChecked(f.gallery);
  MessEdit->setText(QString::number(f.message));
  TempEdit->setText(QString::number(f.t_max));
  GistEdit->setText(QString::number(f.dt));
  for (QCheckBox* box : MaskBoxes) box->setChecked(f.heat_mask & box->property("tag").toInt());
  ApplyEnableRules();
}

// Disabling only blocks input. OKButtonClick still checks and stores the disabled fields, so a
// heat mask or temperature limit is kept when its sensor type is switched off.
void TUVL01Form::ApplyEnableRules() {
  TempEdit->setEnabled(TypeBoxes[0]->isChecked());
  GistEdit->setEnabled(TypeBoxes[0]->isChecked());
  for (QCheckBox* box : MaskBoxes) box->setEnabled(TypeBoxes[3]->isChecked());
}

void TUVL01Form::OKButtonClick() {
  // The whole check runs before anything is gathered, so a refused number leaves the record as it
  // was and the dialog open. The upper limits are the largest values of 8, 5, 10, 9, 7 and 3 bits.
  if (!RecordFieldsRead({{LaddrEdit, 0, 255},
                         {FragEdit, 0, 31},
                         {PiketEdit, 0, 1023},
                         {MessEdit, 0, 511},
                         {TempEdit, 0, 127},
                         {GistEdit, 0, 7}}))
    return;
  // The ORs below add bits to types and heat_mask, so both must start at zero in a new FireFields.
  editors::FireFields f;
  // Ticking boxes 1 and 2 gives 2 | 4 = 6.
  for (QCheckBox* box : TypeBoxes) f.types |= box->isChecked() ? box->property("tag").toInt() : 0;
  f.sensor = Number(LaddrEdit);
  f.fragment = Number(FragEdit);
  f.picket = Number(PiketEdit);
  f.gallery = GalCB->isChecked();
  f.message = Number(MessEdit);
  f.t_max = Number(TempEdit);
  f.dt = Number(GistEdit);
  for (QCheckBox* box : MaskBoxes) f.heat_mask |= box->isChecked() ? box->property("tag").toInt() : 0;
  *record_ = editors::FireRecordOf(f);
  // Comes after the record is written, so a caller that sees result 1 finds the new values in
  // place.
  done(1);
}

TUVL02Form::TUVL02Form(QWidget* owner, SUvlGuardRecord* record) : QDialog(owner), record_(record) {
  setObjectName(QStringLiteral("TUVL02Form"));
  setWindowTitle(QString::fromUtf8("Изменить охранный"));
  auto* layout = new QVBoxLayout(this);
  auto* types = new QGroupBox(QString::fromUtf8("Тип датчика"), this);
  auto* types_layout = new QHBoxLayout(types);
  const char* type_names[] = {"Охранный мкв.", "Контактный", "Резерв"};
  for (int i = 0; i < 3; ++i) {
    // The tags are 1, 2 and 4, again tying the order of the names to the stored bits.
    TypeBoxes[i] = Box(types, type_names[i], 1 << i);
    types_layout->addWidget(TypeBoxes[i]);
  }
  layout->addWidget(types);
  auto* grid = new QGridLayout;
  // No digit validator is asked for here, so other characters can be typed and are turned down by
  // RecordFieldsRead on OK.
  const CommonEdits common = AddCommonEdits(this, grid, 0, false);
  LaddrEdit = common.sensor, FragEdit = common.fragment, PiketEdit = common.picket, GalCB = common.gallery,
  MessEdit = common.message;
  layout->addLayout(grid);
  auto* directions = new QGridLayout;
  directions->addWidget(new QLabel(QString::fromUtf8("Левый канал"), this), 0, 0);
  directions->addWidget(new QLabel(QString::fromUtf8("Правый канал"), this), 1, 0);
  for (int i = 0; i < 8; ++i) {
    const int bit = 7 - i;  // left row: bits 7..4, right row: bits 3..0
    // The array is indexed by bit, not by place on the screen. For i = 0 this is bit 7 with tag
    // 128 at row 0, column 1; for i = 5 it is bit 2 with tag 4 at row 1, column 2.
    DirectionBoxes[bit] = Box(this, "", 1 << bit);
    DirectionBoxes[bit]->setObjectName(QStringLiteral("DirectionBox%1").arg(bit));
    directions->addWidget(DirectionBoxes[bit], i / 4, 1 + i % 4);
  }
  layout->addLayout(directions);
  auto* contacts = new QHBoxLayout;
  contacts->addWidget(new QLabel(QString::fromUtf8("Маска контактных датчиков:"), this));
  for (int i = 0; i < 8; ++i) {
    ContactBoxes[i] = Box(this, std::to_string(i).c_str(), 1 << i);
    contacts->addWidget(ContactBoxes[i]);
  }
  layout->addLayout(contacts);
  AddButtons(this, layout, &OKButton, &CancelButton, "Сохранить настройки охранного датчика",
             "Выход без сохранения настроек");
  connect(OKButton, &QPushButton::clicked, this, &TUVL02Form::OKButtonClick);
  // The third type has no connection because it enables nothing.
  connect(TypeBoxes[0], &QCheckBox::clicked, this, &TUVL02Form::ApplyEnableRules);
  connect(TypeBoxes[1], &QCheckBox::clicked, this, &TUVL02Form::ApplyEnableRules);

  const editors::GuardFields f = editors::GuardFieldsOf(*record_);
  for (QCheckBox* box : TypeBoxes) box->setChecked(f.types & box->property("tag").toInt());
  for (QCheckBox* box : DirectionBoxes) box->setChecked(f.direction & box->property("tag").toInt());
  for (QCheckBox* box : ContactBoxes) box->setChecked(f.contacts & box->property("tag").toInt());
  LaddrEdit->setText(QString::number(f.sensor));
  FragEdit->setText(QString::number(f.fragment));
  PiketEdit->setText(QString::number(f.picket));
  GalCB->setChecked(f.gallery);
  MessEdit->setText(QString::number(f.message));
  ApplyEnableRules();
}

// As in the fire dialog, the disabled boxes keep their ticks and are still written on OK.
void TUVL02Form::ApplyEnableRules() {
  for (QCheckBox* box : DirectionBoxes) box->setEnabled(TypeBoxes[0]->isChecked());
  for (QCheckBox* box : ContactBoxes) box->setEnabled(TypeBoxes[1]->isChecked());
}

void TUVL02Form::OKButtonClick() {
  // Must stay ahead of the Number calls, which would turn unreadable text into 0.
  if (!RecordFieldsRead({{LaddrEdit, 0, 255}, {FragEdit, 0, 31}, {PiketEdit, 0, 1023}, {MessEdit, 0, 511}})) return;
  editors::GuardFields f;
  for (QCheckBox* box : TypeBoxes) f.types |= box->isChecked() ? box->property("tag").toInt() : 0;
  // Bits are gathered by tag, so the reversed screen order plays no part: boxes 7 and 0 ticked
  // give 128 | 1 = 129.
  for (QCheckBox* box : DirectionBoxes) f.direction |= box->isChecked() ? box->property("tag").toInt() : 0;
  for (QCheckBox* box : ContactBoxes) f.contacts |= box->isChecked() ? box->property("tag").toInt() : 0;
  f.sensor = Number(LaddrEdit);
  f.fragment = Number(FragEdit);
  f.picket = Number(PiketEdit);
  f.gallery = GalCB->isChecked();
  f.message = Number(MessEdit);
  *record_ = editors::GuardRecordOf(f);
  done(1);
}

// With capitals_allowed false both lines are forced to upper case; with true the text stays as
// typed.
TUVLMessForm::TUVLMessForm(QWidget* owner, bool capitals_allowed, SUvlMessRecord* record)
    : QDialog(owner), record_(record) {
  setObjectName(QStringLiteral("TUVLMessForm"));
  setWindowTitle(QString::fromUtf8("Изменение строки описания"));
  auto* layout = new QVBoxLayout(this);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setToolTip(QString::fromUtf8("Первая строка ЖКИ УВЛ"));
  Edit2 = new QLineEdit(this);
  Edit2->setObjectName(QStringLiteral("Edit2"));
  Edit2->setToolTip(QString::fromUtf8("Вторая строка ЖКИ УВЛ"));
  for (QLineEdit* edit : {Edit1, Edit2}) {
    // Matches the 16 bytes read from and written to a record line, at one byte per character in
    // CP1251.
    edit->setMaxLength(16);
    if (!capitals_allowed) {
      // The edits keep their text in capitals, as typed or as filled.
      connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        // setText below sends textChanged again and re-enters this handler. The second pass finds
        // the text already in capitals and stops here.
        if (upper != text) {
          // setText moves the cursor to the end, so without restoring the position, typing in the
          // middle of a line would jump.
          const int at = edit->cursorPosition();
          edit->setText(upper);
          edit->setCursorPosition(at);
        }
      });
    }
    layout->addWidget(edit);
  }
  // A line that uses its full 16 bytes has no terminating zero within them, so the length is
  // bounded by strnlen. Filling happens after the handler is connected, so it applies to stored
  // text as well.
  Edit1->setText(QString::fromStdString(cp::Cp1251ToUtf8(std::string_view(record->line1, strnlen(record->line1, 16)))));
  Edit2->setText(QString::fromStdString(cp::Cp1251ToUtf8(std::string_view(record->line2, strnlen(record->line2, 16)))));
  AddButtons(this, layout, &OKButton, &CancelButton, "Изменить строки описания", "Отмена изменений");
  connect(OKButton, &QPushButton::clicked, this, &TUVLMessForm::OKButtonClick);
}

void TUVLMessForm::OKButtonClick() {
  // The cut is made on characters before conversion. In UTF-8 a Cyrillic letter takes two bytes,
  // so cutting the converted std::string at 16 bytes there would keep only eight letters.
  record_->Set(cp::Utf8ToCp1251(Edit1->text().left(16).toStdString()),
               cp::Utf8ToCp1251(Edit2->text().left(16).toStdString()));
  done(1);
}

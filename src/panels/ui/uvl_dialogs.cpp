/*
 * Dialogs for editing the operator panel's sensor records and message texts, choosing a message
 * and setting a sort order. The sensor and message editors fill their widgets from the caller's
 * values in the constructor and write back only on OK, so cancelling leaves those values alone.
 * They hold plain pointers, and the values must outlive the dialog. The sensor editors also check
 * every number before storing any, and stay open when one is refused. The message chooser and the
 * sort window leave their result in a public member for the caller to read once the dialog has
 * closed.
 */
#include "panels/ui/uvl_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/message_log.h"
#include "foundation/typed_number.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/widget_functions.h"
#include "foundation/ui/window_params.h"
#include "panels/uvl_dialog_values.h"
#include "panels/uvl_pages.h"
#include "platform/codepage.h"
#include "foundation/ui/qt_text.h"

namespace {

using foundation::U;

QLineEdit* Edit(QWidget* parent, const char* name, const QString& text) {
  auto* e = new QLineEdit(text, parent);
  e->setObjectName(QString::fromUtf8(name));
  return e;
}

// Hands the two new buttons back through ok and cancel, so a dialog can connect its OK handler
// only after this call.
void AddButtons(QDialog* dialog, QVBoxLayout* layout, QPushButton** ok, QPushButton** cancel, const char* ok_text,
                const char* cancel_text) {
  layout->addLayout(foundation::OkCancelButtons(dialog, *ok, *cancel, ok_text, cancel_text));
}

// Eight boxes labelled 7 down to 0, by bit.
QHBoxLayout* MaskRow(QWidget* parent, const char* caption, QCheckBox* (&boxes)[8], int value) {
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(U(caption), parent));
  // The array index is the bit number, not the place on screen: box 7 stands leftmost, and Mask
  // can read the boxes back by index.
  for (int bit = 7; bit >= 0; --bit) {
    boxes[bit] = new QCheckBox(QString::number(bit), parent);
    boxes[bit]->setChecked(value & (1 << bit));
    row->addWidget(boxes[bit]);
  }
  return row;
}

int Mask(QCheckBox* const (&boxes)[8]) {
  int value = 0;
  // Reverses MaskRow: boxes 0 and 3 checked give 1 + 8 = 9. Disabled boxes count too, so a mask is
  // kept while its sensor type is switched off.
  for (int bit = 0; bit < 8; ++bit) value |= boxes[bit]->isChecked() ? (1 << bit) : 0;
  return value;
}

// "..." beside a message edit: the chooser puts the chosen number there.
void ConnectChooser(QDialog* dialog, QPushButton* button, QLineEdit* edit, const panels::UvlPageStore* messages) {
  // The dialog is the connection's context, so the handler goes away with it. The message store is
  // captured as a pointer and must live as long as the dialog; with a null store the button does
  // nothing.
  QObject::connect(button, &QPushButton::clicked, dialog, [dialog, edit, messages] {
    if (!messages) return;
    TUVL_message_select_form chooser(dialog, *messages);
    foundation::ExecModal(chooser);
    // Message 0 is a valid choice, so only a negative number means that nothing was picked, and
    // the edit then keeps its text.
    if (chooser.chosen >= 0) edit->setText(QString::number(chooser.chosen));
  });
}

// False after a message naming the field's text and range (the field gets
// the focus) when it is not one whole number of min..max: a number is never
// cut to the record's bits.
bool UvlFieldInRange(QLineEdit* edit, int min, int max) {
  const std::string text = edit->text().toStdString();
  // Tests whether a number was read, not its value, so a typed 0 passes when the range allows it.
  if (foundation::ReadFieldInteger(text, min, max)) return true;
  // The message holds what the user typed, so it goes through "%s"; a percent sign in it would
  // otherwise be taken as a format.
  ShowErrorMessage("%s", foundation::FieldRangeMessage(text, min, max).c_str());
  edit->setFocus();
  return false;
}

}  // namespace

TUVL_fire_alarm_form::TUVL_fire_alarm_form(QWidget* owner, const panels::UvlPageStore* messages, SUvlFireValues* v)
    : QDialog(owner), values_(v) {
  setObjectName(QStringLiteral("TUVL_fire_alarm_form"));
  setWindowTitle(U("Свойства пожарного датчика"));
  auto* layout = new QVBoxLayout(this);
  auto* types = new QGroupBox(U("Тип"), this);
  auto* types_layout = new QHBoxLayout(types);
  const char* names[] = {"Температурный", "Дымовой", "Ручной", "Тепловой", "Дымовой (ЛБН-С)"};
  // Each type is one bit and several may be set together: type 5 checks boxes 0 and 2. The order
  // of the names therefore fixes the meaning of the bits.
  for (int bit = 0; bit < 5; ++bit) {
    TypeBoxes[bit] = new QCheckBox(U(names[bit]), types);
    TypeBoxes[bit]->setChecked(v->type & (1 << bit));
    types_layout->addWidget(TypeBoxes[bit]);
    // The clicked signal comes from the user's clicks and not from setChecked, which is why the
    // constructor applies the rules once itself at the end, when all the widgets they touch exist.
    connect(TypeBoxes[bit], &QCheckBox::clicked, this, &TUVL_fire_alarm_form::ApplyEnableRules);
  }
  layout->addWidget(types);
  auto* grid = new QGridLayout;
  AddressEdit = Edit(this, "AddressEdit", QString::number(v->address));
  TempEdit = Edit(this, "TempEdit", QString::number(v->t_max));
  GistEdit = Edit(this, "GistEdit", QString::number(v->dt));
  FragEdit = Edit(this, "FragEdit", QString::number(v->fragment));
  PiketEdit = Edit(this, "PiketEdit", QString::number(v->picket));
  MessEdit = Edit(this, "MessEdit", QString::number(v->message));
  GalCB = new QCheckBox(U("Г"), this);
  GalCB->setChecked(v->g != 0);
  MessButton = new QPushButton(QStringLiteral("..."), this);
  const std::pair<const char*, QLineEdit*> edits[] = {{"Датчик", AddressEdit}, {"Т макс.", TempEdit},
                                                       {"dT/dt макс.", GistEdit}, {"Фрагмент", FragEdit},
                                                       {"Пикет", PiketEdit},       {"Сообщение", MessEdit}};
  int line = 0;
  for (const auto& [caption, edit] : edits) {
    grid->addWidget(new QLabel(U(caption), this), line, 0);
    grid->addWidget(edit, line++, 1);
  }
  // Rows 4 and 5 are the picket and message lines of the table above; reordering that table would
  // part these two widgets from their edits.
  grid->addWidget(GalCB, 4, 2);
  grid->addWidget(MessButton, 5, 2);
  layout->addLayout(grid);
  layout->addLayout(MaskRow(this, "Маска теплового датчика", MaskBoxes, v->heat_mask));
  AddButtons(this, layout, &OKButton, &CancelButton, "ОК", "Отмена");
  connect(OKButton, &QPushButton::clicked, this, &TUVL_fire_alarm_form::OKButtonClick);
  ConnectChooser(this, MessButton, MessEdit, messages);
  ApplyEnableRules();
}

// The heat mask belongs to types 3 and 4, the two temperature limits to type 0. Disabling only
// blocks input: OKButtonClick still checks and stores what the disabled widgets hold.
void TUVL_fire_alarm_form::ApplyEnableRules() {
  const bool mask = TypeBoxes[3]->isChecked() || TypeBoxes[4]->isChecked();
  for (QCheckBox* box : MaskBoxes) box->setEnabled(mask);
  TempEdit->setEnabled(TypeBoxes[0]->isChecked());
  GistEdit->setEnabled(TypeBoxes[0]->isChecked());
}

bool TUVL_fire_alarm_form::OKButtonClick() {
  int numbers[6];
  // The order of the edits must match kMax and the numbers[] indexes used further down, since the
  // three are tied together by position alone.
  QLineEdit* edits[] = {AddressEdit, TempEdit, GistEdit, FragEdit, PiketEdit, MessEdit};
  // The numbers the record's bits hold: address, T max, dT/dt, fragment,
  // picket, message.
  static constexpr int kMax[6] = {255, 127, 7, 31, 1023, 511};
  for (int i = 0; i < 6; ++i) {
    const std::string text = edits[i]->text().toStdString();
    // A text that is not one whole number ("24,7", "12x") gets the conversion
    // message; a whole number the bits cannot hold gets the range. Either
    // way the record is left as it was.
    if (!foundation::ReadFieldInteger(text, INT32_MIN, INT32_MAX)) {
      ShowErrorMessage("'%s' is not a valid integer value", text.c_str());
      edits[i]->setFocus();
      return false;
    }
    // A whole number gets this far and may still be refused: 300 as an address passes the test
    // above but not 0..255.
    if (!UvlFieldInRange(edits[i], 0, kMax[i])) return false;
    // Reading the same text within the same range has just succeeded, so the result surely holds a
    // number here.
    numbers[i] = static_cast<int>(*foundation::ReadFieldInteger(text, 0, kMax[i]));
  }
  // Working on a copy keeps the fields this dialog does not show and lets the record change in one
  // assignment at the end.
  SUvlFireValues v = *values_;
  // The type is rebuilt from the boxes alone, so any bit above 4 in the old value is dropped.
  v.type = 0;
  for (int bit = 0; bit < 5; ++bit) v.type |= TypeBoxes[bit]->isChecked() ? (1 << bit) : 0;
  v.address = numbers[0], v.t_max = numbers[1], v.dt = numbers[2];
  v.fragment = numbers[3], v.picket = numbers[4], v.message = numbers[5];
  v.g = GalCB->isChecked() ? 1 : 0;
  v.heat_mask = Mask(MaskBoxes);
  *values_ = v;
  done(QDialog::Accepted);
  return true;
}

TUVL_guard_form::TUVL_guard_form(QWidget* owner, const panels::UvlPageStore* messages, SUvlGuardValues* v)
    : QDialog(owner), values_(v) {
  setObjectName(QStringLiteral("TUVL_guard_form"));
  setWindowTitle(U("Свойства охранного датчика"));
  auto* layout = new QVBoxLayout(this);
  auto* types = new QGroupBox(U("Тип"), this);
  auto* types_layout = new QHBoxLayout(types);
  const char* names[] = {"Охранный мкв.", "Контактный", "Резерв"};
  for (int bit = 0; bit < 3; ++bit) {
    TypeBoxes[bit] = new QCheckBox(U(names[bit]), types);
    TypeBoxes[bit]->setChecked(v->type & (1 << bit));
    types_layout->addWidget(TypeBoxes[bit]);
    connect(TypeBoxes[bit], &QCheckBox::clicked, this, &TUVL_guard_form::ApplyEnableRules);
  }
  layout->addWidget(types);
  AddressEdit = Edit(this, "AddressEdit", QString::number(v->address));
  auto* address_row = new QHBoxLayout;
  address_row->addWidget(new QLabel(U("Датчик"), this));
  address_row->addWidget(AddressEdit);
  layout->addLayout(address_row);
  auto* channels = new QHBoxLayout;
  const char* panel_names[] = {"Левый канал", "Правый канал"};
  for (int half = 0; half < 2; ++half) {
    auto* panel = new QGroupBox(U(panel_names[half]), this);
    auto* row = new QHBoxLayout(panel);
    for (int i = 0; i < 4; ++i) {
      // The buttons run from the high bit down, as in the mask row: the left group gets 7, 6, 5, 4
      // and the right one 3, 2, 1, 0. For half 1 and i 2 the bit is 3 - 2 = 1.
      const int bit = (half == 0 ? 7 : 3) - i;
      DirectionButtons[bit] = new QPushButton(QString::number(bit), panel);
      DirectionButtons[bit]->setCheckable(true);
      DirectionButtons[bit]->setChecked(v->direction & (1 << bit));
      DirectionButtons[bit]->setFixedWidth(28);
      row->addWidget(DirectionButtons[bit]);
    }
    channels->addWidget(panel);
  }
  auto* orientation = new QGroupBox(U("Ориентация указателя"), this);
  auto* compass = new QGridLayout(orientation);
  const char* arrows[] = {"↑", "→", "↓", "←", "•"};
  // Row and column of each arrow in a 3 by 3 grid, so the arrows form a cross with the dot in its
  // centre. The entries pair with arrows[] by index.
  const int places[][2] = {{0, 1}, {1, 2}, {2, 1}, {1, 0}, {1, 1}};
  for (int i = 0; i < 5; ++i) {
    OrientationButtons[i] = new QPushButton(U(arrows[i]), orientation);
    OrientationButtons[i]->setFixedWidth(28);
    compass->addWidget(OrientationButtons[i], places[i][0], places[i][1]);
    connect(OrientationButtons[i], &QPushButton::clicked, this, [this, i] {
      // The button's index is cast straight to UvlOrientation, so the arrows must stay in the
      // order of that enumeration. A preset replaces all eight direction bits, and the user can
      // still change single buttons afterwards.
      const uint8_t bits = panels::OrientationPreset(static_cast<panels::UvlOrientation>(i));
      for (int bit = 0; bit < 8; ++bit) DirectionButtons[bit]->setChecked(bits & (1 << bit));
    });
  }
  channels->addWidget(orientation);
  layout->addLayout(channels);
  layout->addLayout(MaskRow(this, "Маска", MaskBoxes, v->contacts));
  auto* grid = new QGridLayout;
  FragEdit = Edit(this, "FragEdit", QString::number(v->fragment));
  PiketEdit = Edit(this, "PiketEdit", QString::number(v->picket));
  MessEdit = Edit(this, "MessEdit", QString::number(v->message));
  GalCB = new QCheckBox(U("Г"), this);
  GalCB->setChecked(v->g != 0);
  MessButton = new QPushButton(QStringLiteral("..."), this);
  grid->addWidget(new QLabel(U("Фрагмент"), this), 0, 0);
  grid->addWidget(FragEdit, 0, 1);
  grid->addWidget(new QLabel(U("Пикет"), this), 1, 0);
  grid->addWidget(PiketEdit, 1, 1);
  grid->addWidget(GalCB, 1, 2);
  grid->addWidget(new QLabel(U("Сообщение"), this), 2, 0);
  grid->addWidget(MessEdit, 2, 1);
  grid->addWidget(MessButton, 2, 2);
  layout->addLayout(grid);
  AddButtons(this, layout, &OKButton, &CancelButton, "ОК", "Отмена");
  connect(OKButton, &QPushButton::clicked, this, &TUVL_guard_form::OKButtonClick);
  ConnectChooser(this, MessButton, MessEdit, messages);
  ApplyEnableRules();
}

// Type bit 0 opens the direction and orientation buttons, bit 1 the contact mask; bit 2 opens
// nothing. Both bits may be set, and then both groups are open.
void TUVL_guard_form::ApplyEnableRules() {
  const bool microwave = TypeBoxes[0]->isChecked();
  for (QPushButton* b : DirectionButtons) b->setEnabled(microwave);
  for (QPushButton* b : OrientationButtons) b->setEnabled(microwave);
  for (QCheckBox* box : MaskBoxes) box->setEnabled(TypeBoxes[1]->isChecked());
}

void TUVL_guard_form::OKButtonClick() {
  // Each number the record's bits hold, or the dialog stays open.
  const std::pair<QLineEdit*, int> fields[] = {{AddressEdit, 255}, {FragEdit, 31}, {PiketEdit, 1023}, {MessEdit, 511}};
  // All fields are checked before the first one is read, and the first refused field ends the
  // pass, so the user sees one message at a time.
  for (const auto& [edit, max] : fields)
    if (!UvlFieldInRange(edit, 0, max)) return;
  auto number = [](const QLineEdit* edit) {
    // The fallback of 0 does not come into play, because the loop above has already accepted each
    // of these texts.
    return static_cast<int>(foundation::ReadFieldInteger(edit->text().toStdString(), 0, INT32_MAX).value_or(0));
  };
  SUvlGuardValues v = *values_;
  v.type = 0;
  for (int bit = 0; bit < 3; ++bit) v.type |= TypeBoxes[bit]->isChecked() ? (1 << bit) : 0;
  v.address = number(AddressEdit);
  v.direction = 0;
  // Buttons 7 and 0 pressed give 128 + 1 = 129. The bits are stored even when the buttons are
  // disabled.
  for (int bit = 0; bit < 8; ++bit) v.direction |= DirectionButtons[bit]->isChecked() ? (1 << bit) : 0;
  v.contacts = Mask(MaskBoxes);
  v.fragment = number(FragEdit);
  v.picket = number(PiketEdit);
  v.message = number(MessEdit);
  v.g = GalCB->isChecked() ? 1 : 0;
  *values_ = v;
  done(QDialog::Accepted);
}

// Both string pointers are read at once and written on OK, so neither may be null. The strings are
// in code page 1251, while the edits hold Unicode.
TUVL_message_edit_form::TUVL_message_edit_form(QWidget* owner, std::string* line1, std::string* line2)
    : QDialog(owner), line1_(line1), line2_(line2) {
  setObjectName(QStringLiteral("TUVL_message_edit_form"));
  setWindowTitle(U("Изменить строку описания"));
  auto* layout = new QVBoxLayout(this);
  Edit1 = Edit(this, "Edit1", QString::fromStdString(cp::Cp1251ToUtf8(*line1)));
  Edit2 = Edit(this, "Edit2", QString::fromStdString(cp::Cp1251ToUtf8(*line2)));
  for (QLineEdit* e : {Edit1, Edit2}) {
    e->setMaxLength(16);
    layout->addWidget(e);
  }
  AddButtons(this, layout, &OKButton, &CancelButton, "ОК", "Отмена");
  connect(OKButton, &QPushButton::clicked, this, &TUVL_message_edit_form::OKButtonClick);
}

void TUVL_message_edit_form::OKButtonClick() {
  *line1_ = cp::Utf8ToCp1251(Edit1->text().left(16).toStdString());
  *line2_ = cp::Utf8ToCp1251(Edit2->text().left(16).toStdString());
  done(QDialog::Accepted);
}

TUVL_message_select_form::TUVL_message_select_form(QWidget* owner, const panels::UvlPageStore& messages)
    : QDialog(owner) {
  setObjectName(QStringLiteral("TUVL_message_select_form"));
  setWindowTitle(U("Выбрать сообщение"));
  resize(600, 420);
  List = new QTreeWidget(this);
  List->setObjectName(QStringLiteral("List"));
  List->setRootIsDecorated(false);
  List->setHeaderLabels({U("№"), U("Сообщение")});
  List->setColumnWidth(1, 500);
  for (int i = 0; i < messages.rows(); ++i) {
    auto* item = new QTreeWidgetItem(List);
    // The row index is shown as the message number and is read back from this column as the
    // result, so the column must hold the plain number.
    item->setText(0, QString::number(i));
    const std::vector<std::string> columns = messages.Columns(i, messages);
    // An empty result leaves the text blank but keeps the row, so the numbering has no gaps. A
    // result that is not empty must hold at least two texts.
    if (!columns.empty()) item->setText(1, QString::fromStdString(columns[0] + " " + columns[1]));
  }
  (new QVBoxLayout(this))->addWidget(List);
  // A double click is what sets the choice; closing the window in another way leaves chosen as it
  // was.
  connect(List, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    chosen = item->text(0).toInt();
    accept();
  });
  LoadFormParams(this);
}

TUVL_sort_window::TUVL_sort_window(QWidget* owner, const std::string& info) : QDialog(owner) {
  setObjectName(QStringLiteral("TUVL_sort_window"));
  setWindowTitle(U("Сортировать"));
  auto* layout = new QVBoxLayout(this);
  InfoLabel = new QLabel(QString::fromStdString(info), this);
  layout->addWidget(InfoLabel);
  const char* captions[] = {"Сортировать по", "Затем по", "В последнюю очередь, по"};
  for (int i = 0; i < 3; ++i) {
    layout->addWidget(new QLabel(U(captions[i]), this));
    Keys[i] = new QComboBox(this);
    // The positions are passed on as sort keys: 0 is blank for no key, then 1 fragment, 2 picket,
    // 3 sensor. The list order must agree with what SortKey expects.
    Keys[i]->addItems({QString(), U("Фрагмент"), U("Пикет"), U("Датчик")});
    layout->addWidget(Keys[i]);
  }
  Ascending = new QRadioButton(U("Сортировать по возрастанию"), this);
  Descending = new QRadioButton(U("Сортировать по убыванию"), this);
  Ascending->setChecked(true);
  layout->addWidget(Ascending);
  layout->addWidget(Descending);
  AddButtons(this, layout, &OKButton, &CancelButton, "ОК", "Отмена");
  connect(OKButton, &QPushButton::clicked, this, &TUVL_sort_window::OKButtonClick);
}

void TUVL_sort_window::OKButtonClick() {
  // Picket, blank and sensor with descending order call SortKey(true, 2, 0, 3). The key is set
  // before the dialog closes, so the caller should read it only after an accepted result.
  key = panels::SortKey(Descending->isChecked(), Keys[0]->currentIndex(), Keys[1]->currentIndex(),
                        Keys[2]->currentIndex());
  done(QDialog::Accepted);
}

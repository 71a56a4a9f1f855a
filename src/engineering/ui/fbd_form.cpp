/*
 * Shows the points, inputs and outputs of an FBD program and writes single set points back.
 * TFormFbd owns the widgets, while its FbdState makes the requests and keeps their results; the
 * Read methods ask the state, then fill the lists or report through Fail. Showing the window, the
 * button and the timer all lead to FullRefresh, which loads the point lists if they are empty and
 * then the values. TFormFbdSetPoint only edits text: ListViewSPDblClick checks and writes it after
 * the dialog is accepted.
 */
#include "engineering/ui/fbd_form.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cfloat>

#include "engineering/ui/zib500_form.h"
#include "engineering/zib_session.h"
#include "foundation/dialog_seam.h"
#include "foundation/float_pattern.h"
#include "foundation/message_log.h"
#include "foundation/typed_number.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/wait_cursor.h"

namespace engineering_ui {
namespace {

// Panel 0 takes the refresh counter and panel 1 the outcome, so error_panel must stay the panel
// that Fail writes to.
devkit::PollWindowSetup FbdSetup() {
  devkit::PollWindowSetup s;
  s.timer_name = "Timer1";
  s.status_bar_name = "StatusBar1";
  s.timer_ms = 1000;
  s.panel_widths = {300, 50};
  s.error_panel = 1;
  return s;
}

engineering::ZibSession* ZibOfWindow() { return FormZib500 ? &FormZib500->session() : nullptr; }

QLabel* ValueLabel(QWidget* owner) {
  auto* label = new QLabel(QStringLiteral("-----"), owner);
  label->setMinimumWidth(70);
  return label;
}

// "On", "off" and "undetermined" as the lamps' colours.
void Lamp(QLabel* lamp, int state) {
  // The state is the array index, so only 0 (off), 1 (on) and 2 (undetermined) may be passed.
  static const char* kColours[3] = {"#c0c0c0", "#00d000", "#606060"};
  lamp->setStyleSheet(QString("QLabel { background: %1; border: 1px solid black; min-width: 14px; "
                              "min-height: 14px; max-width: 14px; max-height: 14px; border-radius: 7px; }")
                          .arg(kColours[state]));
}

}  // namespace

TFormFbd::TFormFbd(QWidget* owner) : devkit::TPollWindow(owner, FbdSetup(), Qt::Window) {
  setObjectName("FormFbd");
  setWindowTitle(foundation::U("Состояние FBD"));
  auto* layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  layout->addWidget(PageControl1, 1);

  ListViewWP = new QTreeWidget(this);
  ListViewWP->setObjectName("ListViewWP");
  ListViewWP->setRootIsDecorated(false);
  ListViewWP->setHeaderLabels({"N", foundation::U("Название"), foundation::U("Значение")});
  PageControl1->addTab(ListViewWP, foundation::U(" Точки контроля "));
  ListViewSP = new QTreeWidget(this);
  ListViewSP->setObjectName("ListViewSP");
  ListViewSP->setRootIsDecorated(false);
  ListViewSP->setHeaderLabels({"N", foundation::U("Название"), foundation::U("Значение"),
                               foundation::U("Нижний предел"), foundation::U("Верхний предел"),
                               foundation::U("Делитель")});
  connect(ListViewSP, &QTreeWidget::itemDoubleClicked, this, [this] { ListViewSPDblClick(); });
  PageControl1->addTab(ListViewSP, foundation::U(" Точки регулирования "));

  auto* io = new QWidget(this);
  auto* io_layout = new QGridLayout(io);
  auto* inputs = new QGroupBox(foundation::U("Входы"), io);
  auto* inputs_layout = new QGridLayout(inputs);
  auto* outputs = new QGroupBox(foundation::U("Выходы"), io);
  auto* outputs_layout = new QGridLayout(outputs);
  std::array<QLabel*, 10> di_heads{};
  std::array<QLabel*, 11> do_heads{};
  for (int i = 0; i < 10; ++i) {
    di_heads[i] = new QLabel(QString("DI %1").arg(i + 1), inputs);
    DI[i] = new QLabel(inputs);
    DI[i]->setObjectName(QString("ImageDI%1").arg(i + 1));
    inputs_layout->addWidget(di_heads[i], 0, i);
    inputs_layout->addWidget(DI[i], 1, i);
  }
  for (int i = 0; i < 11; ++i) {
    do_heads[i] = new QLabel(QString("DO %1").arg(i + 1), outputs);
    DO[i] = new QLabel(outputs);
    DO[i]->setObjectName(QString("ImageDO%1").arg(i + 1));
    outputs_layout->addWidget(do_heads[i], 0, i);
    outputs_layout->addWidget(DO[i], 1, i);
  }
  // The heads of the nine analog values, named after their texts below.
  std::array<QLabel*, 9> analog_heads{};
  struct GroupRow {
    const char* caption;
    QLabel** value;
    QLabel** head;
  };
  // Builds one titled box of caption and value pairs. Each row hands in the address of a member
  // pointer that receives the new value label; the head address is null where no description is
  // added later.
  const auto group = [&](const char* title, std::initializer_list<GroupRow> rows) {
    auto* box = new QGroupBox(foundation::U(title), io);
    auto* box_layout = new QGridLayout(box);
    int r = 0;
    for (const GroupRow& row : rows) {
      auto* head = new QLabel(foundation::U(row.caption), box);
      if (row.head) *row.head = head;
      *row.value = ValueLabel(box);
      box_layout->addWidget(head, r, 0);
      box_layout->addWidget(*row.value, r, 1);
      ++r;
    }
    return box;
  };
  QGroupBox* temps = group("Температура", {{"T1: ", &T[0], &analog_heads[0]},
                                            {"T2: ", &T[1], &analog_heads[1]},
                                            {"T3: ", &T[2], &analog_heads[2]},
                                            {"T4: ", &T[3], &analog_heads[3]},
                                            {"T5: ", &T[4], &analog_heads[4]}});
  QGroupBox* ai = group("Аналоговые входы", {{"AI0: ", &AI[0], &analog_heads[5]}, {"AI1: ", &AI[1], &analog_heads[6]}});
  QGroupBox* ao = group("Аналоговые выходы", {{"AO0: ", &AO[0], &analog_heads[7]}, {"AO1: ", &AO[1], &analog_heads[8]}});
  QGroupBox* battery = group("Батарея", {{"U:", &LabelU, nullptr}});
  QGroupBox* clock = group("Дата/Время", {{"", &LabelDate, nullptr}, {"", &LabelTime, nullptr}});
  io_layout->addWidget(inputs, 0, 0, 1, 3);
  io_layout->addWidget(outputs, 1, 0, 1, 3);
  io_layout->addWidget(temps, 2, 0, 2, 1);
  io_layout->addWidget(ai, 2, 1);
  io_layout->addWidget(ao, 3, 1);
  io_layout->addWidget(battery, 2, 2);
  io_layout->addWidget(clock, 3, 2);
  PageControl1->addTab(io, foundation::U(" Входы/Выходы "));

  // The third page named after the ZIB-5XX window's description texts.
  if (engineering::ZibSession* zib = ZibOfWindow()) {
    const auto& texts = zib->texts;
    for (int i = 0; i < 10; ++i) {
      const std::string& text = texts[engineering::kZibTextDi + i];
      DI[i]->setToolTip(foundation::U(text));
      di_heads[i]->setText(foundation::U("DI " + std::to_string(i + 1) + ": " + text));
    }
    for (int i = 0; i < 11; ++i) {
      const std::string& text = texts[engineering::kZibTextDo + i];
      DO[i]->setToolTip(foundation::U(text));
      do_heads[i]->setText(foundation::U("DO " + std::to_string(i + 1) + ": " + text));
    }
    // The order must match both analog_heads and the texts from kZibTextAnalog on: k = 0 to 4 are
    // T1 to T5, 5 and 6 are AI0 and AI1, 7 and 8 are AO0 and AO1.
    QLabel* analog[9] = {T[0], T[1], T[2], T[3], T[4], AI[0], AI[1], AO[0], AO[1]};
    for (int k = 0; k < 9; ++k) {
      const std::string& text = texts[static_cast<size_t>(engineering::kZibTextAnalog + k)];
      analog[k]->setToolTip(foundation::U(text));
      analog_heads[static_cast<size_t>(k)]->setText(analog_heads[static_cast<size_t>(k)]->text() + foundation::U(text));
    }
  }

  auto* bottom = new QHBoxLayout();
  LabelWP = new QLabel(foundation::U("Точек контроля:"), this);
  LabelSP = new QLabel(foundation::U("Точек регулирования:"), this);
  ButtonRenew = new QPushButton(foundation::U("  Обновить"), this);
  ButtonRenew->setObjectName("ButtonRenew");
  ButtonRenew->setAutoDefault(false);
  connect(ButtonRenew, &QPushButton::clicked, this, [this] { FullRefresh(); });
  CheckBoxAuto = new QCheckBox(foundation::U("Автообновление"), this);
  CheckBoxAuto->setObjectName("CheckBoxAuto");
  bottom->addWidget(LabelWP);
  bottom->addWidget(LabelSP);
  bottom->addStretch();
  bottom->addWidget(ButtonRenew);
  bottom->addWidget(CheckBoxAuto);
  layout->addLayout(bottom);
  layout->addWidget(StatusPanels());

  const auto popup = [this](QWidget* on, const char* caption, QKeySequence key, void (TFormFbd::*run)()) {
    auto* action = new QAction(foundation::U(caption), on);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, run] { (this->*run)(); });
    on->addAction(action);
    on->setContextMenuPolicy(Qt::ActionsContextMenu);
    return action;
  };
  popup(ListViewWP, "Обновить точки контроля", QKeySequence(Qt::Key_F5), &TFormFbd::RefreshControlValues);
  popup(ListViewSP, "Обновить точки регулирования", QKeySequence(Qt::Key_F6), &TFormFbd::RefreshSetValues);
  popup(io, "Обновить входы/выходы", QKeySequence(Qt::Key_F7), &TFormFbd::RefreshIo);

  // The session is taken once, here. Without an open ZIB-5XX window it is null, and the refresh
  // methods return at their first test.
  state_.zib = ZibOfWindow();
  // The lamps start undetermined; the values show "-----" until the first
  // refresh.
  for (int i = 0; i < 10; ++i) Lamp(DI[i], 2);
  for (int i = 0; i < 11; ++i) Lamp(DO[i], 2);
  // Records the colour just painted. With the initial zeros, ShowIo would see no change for a lamp
  // that is off and leave it in the undetermined colour.
  lamp_state_.fill(2);
  resize(760, 520);
  StartPolling();
  foundation::KeepGridColumnsFitted(this);
}

TFormFbd::~TFormFbd() = default;

// The zero delay lets the show event finish before the requests and their error messages begin.
// shown_once_ keeps later show events from starting another refresh.
void TFormFbd::showEvent(QShowEvent* event) {
  devkit::TPollWindow::showEvent(event);
  if (shown_once_) return;
  shown_once_ = true;
  QTimer::singleShot(0, this, [this] { FullRefresh(); });
}

void TFormFbd::Tick() {
  if (CheckBoxAuto->isChecked()) FullRefresh();
}

void TFormFbd::Fail(const std::string& text) {
  SetPanel(1, text);
  ShowErrorMessage("%s", text.c_str());
}

// Runs before the first request, so that an old error or "OK" is not taken for the new result.
// Failed refreshes are counted too.
void TFormFbd::StartRefresh() {
  SetPanel(0, "Обновление " + std::to_string(++refreshes_));
  SetPanel(1, "");
}

// Rebuilds the rows with number and name; ReadControlValues fills the value column. Clearing first
// means that a failed read leaves an empty list, not old rows.
bool TFormFbd::ReadControlPoints() {
  ListViewWP->clear();
  if (!state_.ReadControlPoints()) {
    // rfind at position 0 tests for a prefix. If the number of points itself could not be read,
    // the caption must not go on showing an earlier count; after other failures it keeps its text.
    if (state_.control.Count() == 0 && state_.error.rfind("Не удалось прочитать количество", 0) == 0) LabelWP->clear();
    Fail(state_.error);
    return false;
  }
  LabelWP->setText(foundation::U("Точек контроля: " + std::to_string(state_.control.Count())));
  for (int k = 0; k < state_.control.Count(); ++k) {
    // The tree owns the item through the parent argument and deletes it on clear(), so the pointer
    // is not kept.
    auto* item = new QTreeWidgetItem(
        ListViewWP, {QString::number(k + 1), foundation::U(state_.control.Get(k)->Name()), QString()});
    (void)item;
  }
  return true;
}

// Here the rows are complete at once, values and limits included; ReadSetValues later rewrites
// only the value column.
bool TFormFbd::ReadSetPoints() {
  ListViewSP->clear();
  if (!state_.ReadSetPoints()) {
    if (state_.error.rfind("Не удалось прочитать количество", 0) == 0) LabelSP->clear();
    Fail(state_.error);
    return false;
  }
  LabelSP->setText(foundation::U("Точек регулирования: " + std::to_string(state_.set.Count())));
  for (int k = 0; k < state_.set.Count(); ++k) {
    const engineering::SP_FBD_ITEM& p = *state_.set.Get(k);
    new QTreeWidgetItem(ListViewSP, {QString::number(k + 1), foundation::U(p.Name()),
                                     foundation::U(engineering::FbdSetPointValueText(p)),
                                     foundation::U(engineering::FbdSetPointLowText(p)),
                                     foundation::U(engineering::FbdSetPointHighText(p)),
                                     QString::number(p.Divider())});
  }
  return true;
}

bool TFormFbd::ReadControlValues() {
  if (!state_.ReadControlValues()) {
    Fail(state_.error);
    return false;
  }
  // State and tree are filled separately, so both bounds are needed. With 12 points but 10 rows
  // the loop ends after the tenth row, before topLevelItem would return null.
  for (int k = 0; k < state_.control.Count() && k < ListViewWP->topLevelItemCount(); ++k)
    ListViewWP->topLevelItem(k)->setText(2, foundation::U(engineering::FbdPointValueText(*state_.control.Get(k))));
  return true;
}

bool TFormFbd::ReadSetValues() {
  if (!state_.ReadSetValues()) {
    Fail(state_.error);
    return false;
  }
  for (int k = 0; k < state_.set.Count() && k < ListViewSP->topLevelItemCount(); ++k)
    ListViewSP->topLevelItem(k)->setText(2, foundation::U(engineering::FbdSetPointValueText(*state_.set.Get(k))));
  return true;
}

// Copies the data of the last ReadIo into the widgets and makes no request itself, so it must
// follow a successful ReadIo.
void TFormFbd::ShowIo() {
  const uint16_t outputs = state_.Outputs(), inputs = state_.Inputs();
  for (int i = 0; i < 10; ++i) {
    // Bit 0 belongs to DI 1: inputs = 0x0005 gives 1 for i = 0 and i = 2 and lights DI 1 and DI 3.
    // The style is set only on a change; a stored 2 differs from both results and forces a
    // repaint.
    const int on = (inputs >> i) & 1;
    if (lamp_state_[i] != on) Lamp(DI[i], on);
    lamp_state_[i] = on;
  }
  for (int i = 0; i < 11; ++i) {
    const int on = (outputs >> i) & 1;
    // The outputs follow the ten inputs in lamp_state_: DO 1 is at index 10 and DO 11 at index 20.
    if (lamp_state_[10 + i] != on) Lamp(DO[i], on);
    lamp_state_[10 + i] = on;
  }
  const auto value = [](double v, const char* pattern) { return foundation::FormatFloatPattern(pattern, v); };
  // Offsets advance by 4 per channel, so T1 is read at 32 and T5 at 48. Error indexes run on
  // across the groups: 0 to 4 for the temperatures, then 5 and 6 for AI0 and AI1.
  for (int i = 0; i < 5; ++i)
    T[i]->setText(state_.ValueError(i) ? QStringLiteral("ERR")
                                       : foundation::U(value(state_.Float(32 + 4 * i), "0.00") + " °С"));
  for (int i = 0; i < 2; ++i) {
    AI[i]->setText(state_.ValueError(5 + i) ? QStringLiteral("ERR") : foundation::U(value(state_.Float(52 + 4 * i), "0.00")));
    AO[i]->setText(foundation::U(value(state_.Float(62 + 4 * i), "0.00")));
  }
  LabelU->setText(foundation::U(value(state_.Float(78), "0.00") + " В"));
  LabelDate->setText(foundation::U(state_.DateText()));
  LabelTime->setText(foundation::U(state_.TimeText()));
}

void TFormFbd::ShowUndetermined() {
  for (int i = 0; i < 10; ++i) Lamp(DI[i], 2);
  for (int i = 0; i < 11; ++i) Lamp(DO[i], 2);
  // Keeps the record in step with the lamps; otherwise ShowIo would skip a lamp whose new state
  // equals the one before the reset.
  lamp_state_.fill(2);
  for (QLabel* l : {T[0], T[1], T[2], T[3], T[4], AI[0], AI[1], AO[0], AO[1], LabelU, LabelDate, LabelTime})
    l->setText("-");
}

// Runs the steps in order and stops at the first failure. Names and limits are read only while
// their list is empty, so later passes fetch values alone. Inputs and outputs come last and stay
// undetermined if an earlier step fails.
void TFormFbd::FullRefresh() {
  if (!state_.zib) return;
  ShowUndetermined();
  TWaitCursor wait;
  StartRefresh();
  // Automatic refresh is switched off here, or the failed list would be requested again, with its
  // error message, on later ticks.
  if (state_.control.Count() == 0 && !ReadControlPoints()) {
    CheckBoxAuto->setChecked(false);
    return;
  }
  if (!ReadControlValues()) return;
  if (state_.set.Count() == 0 && !ReadSetPoints()) return;
  if (!ReadSetValues()) return;
  if (!state_.ReadIo()) {
    Fail(state_.error);
    ShowUndetermined();
    return;
  }
  ShowIo();
  SetPanel(1, "OK");
}

void TFormFbd::RefreshControlValues() {
  if (!state_.zib) return;
  TWaitCursor wait;
  StartRefresh();
  if (ReadControlValues()) SetPanel(1, "OK");
}

void TFormFbd::RefreshSetValues() {
  if (!state_.zib) return;
  TWaitCursor wait;
  StartRefresh();
  if (ReadSetValues()) SetPanel(1, "OK");
}

// Blanks the widgets only when the read fails, unlike FullRefresh, so lamps that have not changed
// are not restyled.
void TFormFbd::RefreshIo() {
  if (!state_.zib) return;
  TWaitCursor wait;
  StartRefresh();
  if (state_.ReadIo()) {
    ShowIo();
    SetPanel(1, "OK");
  } else {
    Fail(state_.error);
    ShowUndetermined();
  }
}

// Finds the set point by the row's index, which works because ReadSetPoints adds the rows in the
// order of state_.set. No current row, no matching set point or a cancelled dialog ends it without
// a message.
void TFormFbd::ListViewSPDblClick() {
  if (!state_.zib || !FormZib500) return;
  QTreeWidgetItem* row = ListViewSP->currentItem();
  if (!row) return;
  const int k = ListViewSP->indexOfTopLevelItem(row);
  const engineering::SP_FBD_ITEM* item = state_.set.Get(k);
  if (!item) return;
  TFormFbdSetPoint dialog(this, *item);
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  // The value must lie within the point's limits.
  const double divider = item->Divider() == 0 ? 1.0 : item->Divider();
  const double low = item->Low() / divider, high = item->High() / divider;
  const std::string text = dialog.Edit1->text().toStdString();
  const std::optional<double> value = foundation::ReadFieldDecimal(text, low, high);
  if (!value) {
    // The limits in the message get one decimal for a divider of 10, two for 100 and none
    // otherwise.
    const int decimals = item->Divider() == 10 ? 1 : item->Divider() == 100 ? 2 : 0;
    ShowErrorMessage("%s", foundation::FieldRangeMessage(text, low, high, decimals).c_str());
    return;
  }
  // The row's text is not changed here; the next successful read of the set values rewrites it.
  if (!state_.WriteSetPoint(k, static_cast<float>(*value))) Fail(state_.error);
}

// Keeps a reference to the item and not a copy, so the item must outlive the dialog.
TFormFbdSetPoint::TFormFbdSetPoint(QWidget* owner, const engineering::SP_FBD_ITEM& item)
    : QDialog(owner), item_(item) {
  setObjectName("FormFbdSetPoint");
  setWindowTitle(foundation::U("Точка регулирования"));
  auto* layout = new QVBoxLayout(this);
  auto* name = new QLabel(foundation::U(item.Name()), this);
  name->setObjectName("LabelName");
  layout->addWidget(name);
  layout->addWidget(new QLabel(foundation::U("MAX: " + engineering::FbdSetPointHighText(item)), this));
  layout->addWidget(new QLabel(foundation::U("MIN: " + engineering::FbdSetPointLowText(item)), this));
  auto* edit_row = new QHBoxLayout();
  Edit1 = new QLineEdit(foundation::U(engineering::FbdSetPointValueText(item)), this);
  Edit1->setObjectName("Edit1");
  UpButton = new QToolButton(this);
  UpButton->setObjectName("UpDownUp");
  UpButton->setArrowType(Qt::UpArrow);
  DownButton = new QToolButton(this);
  DownButton->setObjectName("UpDownDown");
  DownButton->setArrowType(Qt::DownArrow);
  connect(UpButton, &QToolButton::clicked, this, [this] { Step(+1); });
  connect(DownButton, &QToolButton::clicked, this, [this] { Step(-1); });
  edit_row->addWidget(Edit1);
  edit_row->addWidget(UpButton);
  edit_row->addWidget(DownButton);
  layout->addLayout(edit_row);
  auto* buttons = new QHBoxLayout();
  ButtonOK = new QPushButton("OK", this);
  ButtonOK->setDefault(true);
  ButtonCancel = new QPushButton(foundation::U("Отмена"), this);
  // Accepts whatever text the edit holds; the caller checks the range after the dialog has closed.
  connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addStretch();
  buttons->addWidget(ButtonOK);
  buttons->addWidget(ButtonCancel);
  layout->addLayout(buttons);
}

// Steps from the text now in the edit, not from the item's stored value, so a typed number can be
// adjusted further. Without a result the edit keeps its text. Nothing is sent to the controller.
void TFormFbdSetPoint::Step(int step) {
  const std::string text = Edit1->text().toStdString();
  const auto stepped = engineering::FbdSetPointStep(item_, text, step);
  if (!stepped) {
    ShowErrorMessage("%s", engineering::FbdSetPointRangeText(item_, text).c_str());
    return;
  }
  Edit1->setText(foundation::U(*stepped));
}

}  // namespace engineering_ui

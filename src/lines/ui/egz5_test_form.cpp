/*
 * Runs the window of a sixteen-zone detector by moving text and flags between the Qt widgets and
 * one core object, which does the exchange and the calculations. TakeEdits() copies the widgets
 * into the core and Show() copies the core back. The timer and most of the buttons work in the
 * order take edits, act, show, because Show() overwrites fields that differ from the core. The
 * grid's bars and alarm colours are painted by a delegate that reads the core directly, so they
 * depend on a repaint and not on the cell texts.
 */
#include "lines/ui/egz5_test_form.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/dialog_seam.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/window_params.h"
#include "foundation/ui/qt_text.h"

// Starts null; the constructor and destructor below do not touch it.
TEgz5TestForm* Egz5TestForm = nullptr;

namespace {

using foundation::U;

// Column 1 the alarm bar, columns 2 and 4 bold centred texts, red for an
// alarm (caught alarm) of the zone.
class ZoneDelegate : public QStyledItemDelegate {
 public:
  // Keeps a reference to the form's core, not a copy, so that each paint uses the alarm words of
  // the latest poll.
  ZoneDelegate(const lines::Egz5Test& core, QObject* parent) : QStyledItemDelegate(parent), core_(core) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int row = index.row();
    const int column = index.column();
    // The heading row and the remaining columns keep the stock painting. Past this test row is at
    // least 1, so the zone number and the shifts below cannot be negative.
    if (row == 0 || (column != 1 && column != 2 && column != 4)) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    const int zone = row - 1;
    painter->save();
    // The white fill replaces the stock background, so a selected cell in these columns shows no
    // highlight that could hide the alarm colour.
    painter->fillRect(option.rect, Qt::white);
    if (column == 1) {
      const double share = core_.BarShare(zone);
      if (share > 0) {
        QRect bar = option.rect;
        // The cast drops the fraction: a share of 0.4 in a cell 80 pixels wide gives a bar of 32
        // pixels, and a very small share may give no visible bar.
        bar.setWidth(static_cast<int>(bar.width() * share));
        painter->fillRect(bar, (core_.alarm_word() >> zone) & 1 ? QColor(255, 0, 0) : QColor(0, 255, 0));
      }
    } else {
      // Bit 0 belongs to zone 0, which is grid row 1. With a word of 0x0005 rows 1 and 3 are red
      // and the others black.
      const uint16_t bits = column == 2 ? core_.alarm_word() : core_.caught_alarms();
      QFont font = option.font;
      font.setBold(true);
      painter->setFont(font);
      painter->setPen((bits >> zone) & 1 ? QColor(255, 0, 0) : QColor(0, 0, 0));
      painter->drawText(option.rect, Qt::AlignCenter, index.data().toString());
    }
    painter->restore();
  }

 private:
  const lines::Egz5Test& core_;
};

QLabel* Lamp(QWidget* parent) {
  auto* lamp = new QLabel(parent);
  lamp->setFixedSize(14, 14);
  lamp->setFrameShape(QFrame::Box);
  lines::PaintBackground(lamp, lines::Colour::kWhite);
  return lamp;
}

}  // namespace

TEgz5TestForm::TEgz5TestForm(QWidget* owner, uint8_t address)
    : TLineBlockForm(owner, "ЕГЗ5 без ID", lines::Egz5Test::kTimerMs), core_(address) {
  // The window's own section of "position.ini": its column widths are not
  // another window's numbers.
  setObjectName("TEgz5TestForm");
  SG = new QTableWidget(lines::Egz5Test::kRows, lines::Egz5Test::kColumns, this);
  SG->setObjectName("SG");
  SG->horizontalHeader()->hide();
  SG->verticalHeader()->hide();
  SG->setColumnWidth(0, 30);
  for (int c = 1; c < lines::Egz5Test::kColumns; ++c) SG->setColumnWidth(c, 80);
  for (int r = 0; r < lines::Egz5Test::kRows; ++r) {
    SG->setRowHeight(r, 20);
    // Each cell gets an item here because TakeEdits() and Show() use SG->item() without a null
    // check.
    for (int c = 0; c < lines::Egz5Test::kColumns; ++c) SG->setItem(r, c, new QTableWidgetItem);
  }
  // The table does not take ownership of a delegate; passing SG as the parent is what gets it
  // deleted.
  SG->setItemDelegate(new ZoneDelegate(core_, SG));
  SG->setMinimumWidth(440);
  SG->setMinimumHeight(20 * lines::Egz5Test::kRows + 4);

  RegimRG = new QGroupBox(this);
  RegimRG->setObjectName("RegimRG");
  auto* regim = new QVBoxLayout(RegimRG);
  static const char* const kModes[4] = {"срабатывание на все", "только продольно", "только удаление",
                                        "только приближение"};
  for (int i = 0; i < 4; ++i) {
    RegimItems[i] = new QRadioButton(U(kModes[i]), RegimRG);
    // With auto-exclusion on, Qt refuses to uncheck the checked button, and a mode outside 0 to 3
    // could not be shown as four empty buttons. The click handler below does the excluding
    // instead.
    RegimItems[i]->setAutoExclusive(false);
    regim->addWidget(RegimItems[i]);
    // The clicked signal comes from the operator and not from setChecked(), so neither this loop
    // nor Show() sets the handler off again. Clicking the button already chosen would clear it;
    // the loop checks it again.
    connect(RegimItems[i], &QRadioButton::clicked, this, [this, i] {
      for (int k = 0; k < 4; ++k) RegimItems[k]->setChecked(k == i);
    });
  }
  auto edit = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setFixedWidth(70);
    return e;
  };
  ZoneWidthEdit = edit("ZoneWidthEdit");
  ZoneCountEdit = edit("ZoneCountEdit");
  SensitivityEdit = edit("SensitivityEdit");
  ZoneLenghtEdit = edit("ZoneLenghtEdit");
  auto* params = new QGridLayout;
  params->addWidget(new QLabel(U("Ширина зоны"), this), 0, 0);
  params->addWidget(ZoneWidthEdit, 0, 1);
  params->addWidget(new QLabel(U("Кол-во зон"), this), 1, 0);
  params->addWidget(ZoneCountEdit, 1, 1);
  params->addWidget(new QLabel(U("Чувствит."), this), 2, 0);
  params->addWidget(SensitivityEdit, 2, 1);
  params->addWidget(new QLabel(U("Длина зон"), this), 3, 0);
  params->addWidget(ZoneLenghtEdit, 3, 1);

  auto* lamps = new QGridLayout;
  static const char* const kLampNames[7] = {"Сигналы", "Пороги", "Режим", "Ширина зоны", "Чувствит.", "Тревоги",
                                            "Доп. информация"};
  for (int i = 0; i < 7; ++i) {
    Lamps[i] = Lamp(this);
    lamps->addWidget(Lamps[i], i, 0);
    if (i == 5) {
      Label4 = new QLabel(U("Тревоги"), this);
      Label4->setObjectName("Label4");
      // A QLabel has no clicked signal, so eventFilter() picks up the mouse press on this one.
      Label4->installEventFilter(this);
      lines::PaintBackground(Label4, lines::Colour::kButtonFace);
      lamps->addWidget(Label4, i, 1);
    } else {
      lamps->addWidget(new QLabel(U(kLampNames[i]), this), i, 1);
    }
  }
  static const char* const kRestart[4] = {"RES_PIC", "WDT_PIC", "RES_DSP", "WDT_DSP"};
  for (int i = 0; i < 4; ++i) {
    RestartLabels[i] = new QLabel(U(kRestart[i]), this);
    lines::PaintBackground(RestartLabels[i], lines::Colour::kButtonShadow);
    RestartCounts[i] = new QLabel(QStringLiteral("0"), this);
    // The seven lamps fill grid rows 0 to 6, so the restart counters take rows 7 to 10.
    lamps->addWidget(RestartLabels[i], 7 + i, 0, 1, 1);
    lamps->addWidget(RestartCounts[i], 7 + i, 1);
  }

  CatchMaxCB = new QCheckBox(U("Ловить максимумы"), this);
  PorogDiffEdit = edit("PorogDiffEdit");
  // Show() does not write this field or PorogMinEdit, so the starting texts are set here and reach
  // the core through TakeEdits().
  PorogDiffEdit->setText(QStringLiteral("30"));
  PorogMinEdit = edit("PorogMinEdit");
  PorogMinEdit->setText(QStringLiteral("50"));
  ErrorLabel = new QLabel(U("Ошибка обмена с датчиком !"), this);
  ErrorLabel->setObjectName("ErrorLabel");
  lines::PaintText(ErrorLabel, lines::Colour::kRed);
  ErrorLabel->hide();
  ULabel = new QLabel(this);
  ULabel->setObjectName("ULabel");
  Label16 = new QLabel(this);
  Label16->setObjectName("Label16");
  auto* note = new QLabel(U("Полная шкала \"Тревога\" означает превышение порога в 2.5 раза"), this);

  auto button = [this](const char* text) { return new QPushButton(U(text), this); };
  ReadButton = button("Считать настройки");
  WriteButton = button("Записать настройки");
  DefaultButton = button("По умолчанию");
  ClearMaxButton = button("Очистить максимумы");
  FromMaxButton = button("Вычислить от макс.");
  FromCurrentButton = button("Вычислить от текущих");
  auto* derive = new QGridLayout;
  derive->addWidget(CatchMaxCB, 0, 0, 1, 2);
  derive->addWidget(new QLabel(U("%"), this), 1, 0);
  derive->addWidget(PorogDiffEdit, 1, 1);
  derive->addWidget(new QLabel(U("Мин."), this), 2, 0);
  derive->addWidget(PorogMinEdit, 2, 1);

  auto* right = new QVBoxLayout;
  right->addWidget(RegimRG);
  right->addLayout(params);
  right->addLayout(lamps);
  right->addStretch(1);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {ReadButton, WriteButton, DefaultButton, ClearMaxButton, FromMaxButton, FromCurrentButton})
    buttons->addWidget(b);
  buttons->addLayout(derive);
  buttons->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addWidget(SG, 1);
  top->addLayout(right);
  top->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(note);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(ULabel);
  bottom->addWidget(Label16, 1);
  bottom->addWidget(ErrorLabel);
  layout->addLayout(bottom);
  layout->addWidget(StatusBar);

  // Unlike the other commands this one takes no edits first: Show() then replaces the parameter
  // fields with what the core holds after the read.
  connect(ReadButton, &QPushButton::clicked, this, [this] {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    core_.ReadDetectorSettings();
    QApplication::restoreOverrideCursor();
    Show();
  });
  connect(WriteButton, &QPushButton::clicked, this, [this] {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The core checks and writes its own copies of the fields, so they must be refreshed before
    // WriteRefusal() and WriteSettings().
    TakeEdits();
    // The next poll rewrites the error label: a refused field stays in
    // view until the operator acts again.
    const std::string refusal = core_.WriteRefusal();
    const std::string box = core_.WriteSettings();
    // Restored before the message box opens, so the operator does not face it with a wait cursor.
    // Override cursors stack, and each one set needs its own restore.
    QApplication::restoreOverrideCursor();
    Show();
    if (!refusal.empty()) ShowRefusal(refusal);
    // A read before the write that failed, or a write the detector stopped
    // answering: the poll hides the error label again, the box stays.
    if (!box.empty()) foundation::MessageBoxText(box, MB_OK | MB_ICONWARNING);
  });
  // Ties a button to a core method without arguments. The edits go in first so that the method
  // works on what is on screen, and Show() then brings its results back to the widgets.
  auto command = [this](QPushButton* b, void (lines::Egz5Test::*f)()) {
    connect(b, &QPushButton::clicked, this, [this, f] {
      TakeEdits();
      (core_.*f)();
      Show();
    });
  };
  command(DefaultButton, &lines::Egz5Test::Defaults);
  command(ClearMaxButton, &lines::Egz5Test::ClearMaxima);
  command(FromMaxButton, &lines::Egz5Test::ThresholdsFromMaxima);
  command(FromCurrentButton, &lines::Egz5Test::ThresholdsFromCurrent);
  connect(SG, &QTableWidget::cellClicked, this, [this] {
    TakeEdits();
    core_.GridClick();
    Show();
  });

  // Open() supplies the caption and comes after the widgets are built, since Show() goes through
  // nearly all of them. Polling starts last for the same reason: a tick uses the same widgets.
  setWindowTitle(U(core_.Open()));
  Show();
  SG->setCurrentCell(16, 4);
  StartPolling();
}

TEgz5TestForm::~TEgz5TestForm() = default;

// Entry 0 belongs to column 1; column 0 keeps its fixed width. Widths from 6 to 399 are accepted,
// so an entry left at 0 or an absurd value leaves the column as the constructor set it.
void TEgz5TestForm::LoadPlacement() {
  int32_t widths[5] = {};
  LoadFormParams(this, widths, 5);
  for (int c = 0; c < 5; ++c)
    if (widths[c] > 5 && widths[c] < 400) SG->setColumnWidth(c + 1, widths[c]);
}

// Must keep the same order and count as LoadPlacement(), or the widths return to the wrong
// columns.
void TEgz5TestForm::SavePlacement() const {
  int32_t widths[5];
  for (int c = 0; c < 5; ++c) widths[c] = SG->columnWidth(c + 1);
  SaveFormParams(this, widths, 5);
}

// Edits are taken before the tick because Show() would otherwise put the core's older text over
// what the operator has just typed. A grid cell still open in its editor gives its previous text
// until the edit is committed.
void TEgz5TestForm::TimerTimer() {
  TakeEdits();
  core_.Tick();
  Show();
}

void TEgz5TestForm::TakeEdits() {
  // While Show() is filling the widgets they hold a mix of old and new values, which must not flow
  // back into the core.
  if (showing_) return;
  // Row 0 is left out: the headings go from the core to the grid and not back.
  for (int r = 1; r < lines::Egz5Test::kRows; ++r)
    for (int c = 0; c < lines::Egz5Test::kColumns; ++c) core_.cell(c, r) = SG->item(r, c)->text().toStdString();
  // Stays -1 if no button is checked, which Show() turns back into four unchecked buttons.
  core_.mode = -1;
  for (int i = 0; i < 4; ++i)
    if (RegimItems[i]->isChecked()) core_.mode = i;
  core_.zone_width = ZoneWidthEdit->text().toStdString();
  core_.zone_count = ZoneCountEdit->text().toStdString();
  core_.sensitivity = SensitivityEdit->text().toStdString();
  core_.zone_length = ZoneLenghtEdit->text().toStdString();
  core_.porog_diff = PorogDiffEdit->text().toStdString();
  core_.porog_min = PorogMinEdit->text().toStdString();
  core_.catch_max = CatchMaxCB->isChecked();
}

void TEgz5TestForm::Show() {
  showing_ = true;
  for (int r = 0; r < lines::Egz5Test::kRows; ++r)
    for (int c = 0; c < lines::Egz5Test::kColumns; ++c) {
      QTableWidgetItem* item = SG->item(r, c);
      const QString text = U(core_.cell(c, r));
      // Writing just the changed texts avoids needless item updates at each poll.
      if (item->text() != text) item->setText(text);
      if (r == 0 || c == 0) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    }
  // A threshold the detector holds shows all its digits (up to 16): the
  // value columns grow to their texts, never narrower than they were set.
  for (int c = 2; c < lines::Egz5Test::kColumns; ++c)
    SG->setColumnWidth(c, std::max(SG->columnWidth(c), foundation::ColumnNeed(SG, c)));
  for (int i = 0; i < 4; ++i) RegimItems[i]->setChecked(core_.mode == i);
  const std::pair<QLineEdit*, const std::string*> edits[] = {{ZoneWidthEdit, &core_.zone_width},
                                                             {ZoneCountEdit, &core_.zone_count},
                                                             {SensitivityEdit, &core_.sensitivity},
                                                             {ZoneLenghtEdit, &core_.zone_length}};
  // Setting a line edit's text moves its cursor to the end, so an unchanged field is left alone
  // and the operator can go on typing through the polls.
  for (auto [edit, text] : edits)
    if (edit->text() != U(*text)) edit->setText(U(*text));
  for (int bit = 0; bit < 6; ++bit) lines::PaintBackground(Lamps[bit], core_.lamp(bit));
  lines::PaintBackground(Lamps[6], core_.extra_lamp());
  for (int i = 0; i < 4; ++i) {
    lines::PaintBackground(RestartLabels[i], core_.restart_colour(i));
    RestartCounts[i]->setText(QString::number(core_.restart_count(i)));
  }
  lines::PaintBackground(Label4, core_.alarm_label_colour());
  Label4->setToolTip(U(core_.alarm_label_hint()));
  ErrorLabel->setText(U(core_.error_text()));
  ErrorLabel->setVisible(core_.error_visible());
  ULabel->setText(U(core_.voltage_text()));
  Label16->setText(U(core_.status_label()));
  // The bar and the red texts come from core values that no item stores, so a change in them would
  // not cause a repaint by itself.
  SG->viewport()->update();
  ShowFrame(core_.frame());
  showing_ = false;
}

bool TEgz5TestForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Label4 && event->type() == QEvent::MouseButtonPress) {
    core_.AlarmLabelClick();
    Show();
    // The press is consumed here; other events go on to the base class.
    return true;
  }
  return TLineBlockForm::eventFilter(watched, event);
}

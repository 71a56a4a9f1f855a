/*
 * Shows the state of one stand on the line and edits the DS1820 codes kept for its places.
 * Single-byte commands go through LineCommand, which leaves the reply in answer_, and whole blocks
 * through BlockCommand; both use CurrentConnection. The shared record is places_: ReadSlots fills
 * it from the stand, the set-up buttons change it in memory, ShowSlots displays it, and
 * SaveROMClick writes the edited places and reads everything back. When the window is shown it
 * reads the places and the state once before polling starts.
 */
#include "gasstand/ui/turon_form.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <span>

#include "controllers/fnv_m_connection.h"
#include "devkit/line_commands.h"
#include "devkit/ui/family_kit.h"
#include "devkit/ui/pumped_waits.h"
#include "foundation/dialog_seam.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "foundation/ui/modal_runner.h"
#include "link/controller_connection.h"
#include "platform/wait_pump.h"
#include "services/current_connection.h"

namespace gasstand_ui {

namespace {

// SaveROMClick sends this command before its cell writes and the close command after them, both
// with data 0 and one try.
constexpr uint8_t kTuronResetCommand = 120;
constexpr uint8_t kTuronCloseCommand = 125;
// Size of the answer buffers handed to BlockCommand, which also clamps the reported length to it.
constexpr int kTuronAnswerRoom = 64;

// A free function, because its result goes to the base class constructor, before the window's own
// members exist.
devkit::PollWindowSetup TuronWindowSetup() {
  devkit::PollWindowSetup setup;
  setup.timer_name = "Timer1";
  setup.timer_ms = 1000;
  setup.holds_connection = true;
  return setup;
}

QLabel* TuronLabel(QWidget* parent, const char* name, const QString& text, int left, int top, int width,
                  int height = 18) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setGeometry(left, top, width, height);
  return label;
}

QPushButton* TuronButton(QWidget* parent, const char* name, const char* text, int left, int top, int width = 150) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setObjectName(name);
  button->setGeometry(left, top, width, 26);
  return button;
}

}  // namespace

TFormTuron::TFormTuron(QWidget* owner, uint8_t address)
    : devkit::TPollWindow(owner, TuronWindowSetup()), address_(address), hold_(address) {
  setObjectName("FormTuron");
  resize(820, 560);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  PageControl1->setGeometry(0, 0, 820, 560);
  // The pages are made without a parent; addTab hands them to the tab widget, which then owns
  // them.
  TabSheetState = new QWidget;
  TabSheetState->setObjectName("TabSheetState");
  TabSheetSetup = new QWidget;
  TabSheetSetup->setObjectName("TabSheetSetup");
  PageControl1->addTab(TabSheetState, QStringLiteral("Соcтояние"));
  PageControl1->addTab(TabSheetSetup, QStringLiteral("Настройка"));

  // The state page.
  L_STATE = TuronLabel(TabSheetState, "L_STATE", QString(), 10, 8, 420);
  L_Time = TuronLabel(TabSheetState, "L_Time", QString(), 10, 30, 200);
  L_QT = TuronLabel(TabSheetState, "L_QT", QString(), 220, 30, 200);
  L_T = TuronLabel(TabSheetState, "L_T", QStringLiteral("Показания T [°C]"), 10, 56, 200);
  Label1 = TuronLabel(TabSheetState, "Label1", QString(), 440, 8, 60);
  L_I = TuronLabel(TabSheetState, "L_I", QStringLiteral("Показания I [A]"), 220, 56, 200);
  L_P1 = TuronLabel(TabSheetState, "L_P1", QStringLiteral("Показания Р [бар]"), 220, 80, 200);
  L_P2 = TuronLabel(TabSheetState, "L_P2", QStringLiteral("Показания Р2 [бар]"), 220, 104, 200);
  ListLog = new QListWidget(TabSheetState);
  ListLog->setObjectName("ListLog");
  ListLog->setGeometry(220, 130, 580, 300);
  NTP = new QLineEdit(QStringLiteral("0"), TabSheetState);
  NTP->setObjectName("NTP");
  NTP->setGeometry(220, 440, 80, 26);
  ButWR40 = TuronButton(TabSheetState, "ButWR40", "WRITE 40", 310, 440, 110);
  Button2 = TuronButton(TabSheetState, "Button2", "READ 41", 430, 440, 110);
  ButRD43 = TuronButton(TabSheetState, "ButRD43", "READ 43", 550, 440, 110);

  // The set-up page.
  NUM_TD = TuronLabel(TabSheetSetup, "NUM_TD", QStringLiteral("№ T"), 10, 8, 70);
  Val_TD = TuronLabel(TabSheetSetup, "Val_TD", QStringLiteral("T=гр.С"), 90, 8, 120);
  ADR_TD = TuronLabel(TabSheetSetup, "ADR_TD", QStringLiteral("Адрес ТД "), 220, 8, 230);
  // The tag is the place a click selects, so a click on the heading selects place 0, like a click
  // on the first row.
  ADR_TD->setProperty("tag", 0);
  G = new QProgressBar(TabSheetSetup);
  G->setObjectName("G");
  G->setGeometry(470, 8, 330, 20);
  G->setRange(0, 100);
  L_G = TuronLabel(TabSheetSetup, "L_G", QString(), 470, 32, 330);
  ListTD = new QListWidget(TabSheetSetup);
  ListTD->setObjectName("ListTD");
  ListTD->setGeometry(470, 56, 330, 300);
  BTN_DELETE = TuronButton(TabSheetSetup, "BTN_DELETE", "DELETE", 10, 400, 90);
  BTN_UP = TuronButton(TabSheetSetup, "BTN_UP", "UP", 110, 400, 90);
  BTN_DOWN = TuronButton(TabSheetSetup, "BTN_DOWN", "DOWN", 210, 400, 90);
  BTN_Search_ROM = TuronButton(TabSheetSetup, "BTN_Search_ROM", "Search DS1820", 470, 370, 160);
  SaveROM = TuronButton(TabSheetSetup, "SaveROM", "SAVE ADR_ROM TO EEPROM", 10, 440, 290);
  BTN_Compare = TuronButton(TabSheetSetup, "BTN_Compare", "Compare", 640, 370, 160);
  BTN_Palse = TuronButton(TabSheetSetup, "BTN_Palse", "Palse", 640, 400, 160);

  // Clones one row per place below the heading labels, which must already have their geometry.
  // Rows count from 1 because the heading is row 0, while the arrays and tags count from 0: row 1
  // shows place 0.
  for (int n = 1; n <= gasstand::kTuronPlaces; ++n) {
    NumLabels[n - 1] = CloneRowLabel(NUM_TD, n);
    NumLabels[n - 1]->setText(QString::fromStdString(gasstand::TuronRowNumber(n - 1)));
    ValLabels[n - 1] = CloneRowLabel(Val_TD, n);
    AdrLabels[n - 1] = CloneRowLabel(ADR_TD, n);
    AdrLabels[n - 1]->setProperty("tag", n - 1);
    // A QLabel has no clicked signal, so the press is caught in eventFilter.
    AdrLabels[n - 1]->installEventFilter(this);
    TLabels[n - 1] = CloneRowLabel(L_T, n);
  }
  ADR_TD->installEventFilter(this);

  connect(BTN_Search_ROM, &QPushButton::clicked, this, [this] { BTN_Search_ROMClick(); });
  connect(SaveROM, &QPushButton::clicked, this, [this] { SaveROMClick(); });
  connect(BTN_Compare, &QPushButton::clicked, this, [this] { BTN_CompareClick(); });
  connect(BTN_UP, &QPushButton::clicked, this, [this] { BTN_UPClick(); });
  connect(BTN_DOWN, &QPushButton::clicked, this, [this] { BTN_DOWNClick(); });
  connect(BTN_Palse, &QPushButton::clicked, this, [this] { BTN_PalseClick(); });
  connect(BTN_DELETE, &QPushButton::clicked, this, [this] { BTN_DELETEClick(); });
  connect(ButRD43, &QPushButton::clicked, this, [this] { ButRD43Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(ButWR40, &QPushButton::clicked, this, [this] { ButWR40Click(); });

  setWindowTitle(QString("Стенд ТУРОН  (ADR=%1)").arg(address_));
}

TFormTuron::~TFormTuron() = default;

// Makes row n below a template label, in the same parent and with the same width, height and
// alignment. The text is n until the caller or a poll replaces it.
QLabel* TFormTuron::CloneRowLabel(QLabel* label, int n) {
  auto* clone = new QLabel(QString::number(n), label->parentWidget());
  clone->setAutoFillBackground(label->autoFillBackground());
  clone->setAlignment(label->alignment());
  // Rows are the label's height plus 4 apart, with a further gap of 10 before the fifth. For a
  // template at y 8 with height 18, row 1 is at 30, row 4 at 96 and row 5 at 128.
  const int top = label->y() + n * (label->height() + 4) + (n >= 5 ? 10 : 0);
  clone->setGeometry(label->x(), top, label->width(), label->height());
  return clone;
}

// Replaces the whole style sheet, so a font size set by an earlier call is lost unless it is given
// again. A size of 0 or less adds none.
void TFormTuron::PaintLabel(QLabel* label, const char* colour, const char* font, int point_size) {
  label->setAutoFillBackground(true);
  QString style = QString("background-color: %1; color: %2;").arg(colour, font);
  if (point_size > 0) style += QString(" font-size: %1pt;").arg(point_size);
  label->setStyleSheet(style);
}

// Sends one byte command to the stand, up to the given number of tries, and returns true at the
// first answered one. Only then is answer_ renewed; after false it still holds the bytes of an
// earlier command, so check the result before using it.
bool TFormTuron::LineCommand(uint8_t data, uint8_t command, int tries) {
  TZVDConnection* connection = CurrentConnection;
  if (!connection) return false;
  for (int i = 0; i < tries; ++i) {
    uint8_t first = 0, second = 0;
    if (connection->LineExchange(address_, data, command, 0, &first, &second, 1, 10)) {
      answer_ = {first, second};
      return true;
    }
    // Between the tries the window takes its events (a silent block is
    // answered "no answer" at once by the controller, so no wait does it);
    // once the window ended, the tries end.
    if (!sys::PumpWait()) return false;
  }
  return false;
}

// Sends a block command and reports the answer's length, 0 when nothing could be sent. The answer
// buffer must have room for kTuronAnswerRoom bytes.
bool TFormTuron::BlockCommand(uint8_t command, int32_t length, const uint8_t* data, int32_t* answer_length,
                              uint8_t* answer, int32_t attempts) {
  *answer_length = 0;
  TZVDConnection* connection = CurrentConnection;
  // The FNV-M and FNV-ME controllers carry block commands; a gateway does not.
  auto* block = dynamic_cast<TFNV_MConnection*>(connection);
  // Casting a null pointer gives null, so having no connection at all ends here too.
  if (!block || dynamic_cast<TFNV_MOverGatewayConnection*>(connection)) return false;
  // The length is then clamped to 0..64, so callers can use it as the size of a view on their
  // buffer even after a failed exchange.
  const bool ok = block->LineBlockCommand(address_, command, length, data, answer_length, answer, attempts);
  *answer_length = std::clamp(*answer_length, 0, kTuronAnswerRoom);
  return ok;
}

// Reads the serial of every place from the stand, one cell at a time, and drops edits not yet
// saved by clearing their marks. Places lie six cells apart: byte 3 of place 2 is in cell
// kTuronFirstCell + 15.
void TFormTuron::ReadSlots() {
  for (int p = 0; p < gasstand::kTuronPlaces; ++p) {
    // 3 is a plain read place, shown in silver; a cell that does not answer turns it to 0, shown
    // in red.
    places_.states[p] = 3;
    places_.unread[p] = false;
    places_.edited[p] = false;
    std::array<uint8_t, 6> serial{};
    // Starts from the bytes already held, so a cell that gives no answer keeps the old byte. In a
    // code, bytes 1..6 are the serial, hence the offset of one.
    for (int j = 0; j < 6; ++j) serial[j] = places_.codes[p][j + 1];
    for (int j = 0; j < 6; ++j) {
      if (LineCommand(static_cast<uint8_t>(gasstand::kTuronFirstCell + 6 * p + j), devkit::line_command::kSelectByte,
                      100)) {
        // The second answer byte is the content of the selected cell.
        serial[j] = answer_[1];
      } else {
        // One silent cell marks the whole place as unread, which keeps SaveROMClick from writing
        // it. The remaining cells are still read.
        places_.states[p] = 0;
        places_.unread[p] = true;
      }
    }
    // The stand's cells give only the six serial bytes; the full code is built from them.
    places_.codes[p] = gasstand::TuronPlaceCode(serial);
  }
  ShowSlots();
}

// Shows each place's code and paints it by its state. This also paints over the selection's
// colour, while selected_ itself stays.
void TFormTuron::ShowSlots() {
  for (int p = 0; p < gasstand::kTuronPlaces; ++p) {
    AdrLabels[p]->setText(QString::fromStdString(gasstand::TuronCodeText(places_.codes[p])));
    switch (places_.states[p]) {
      case 0: PaintLabel(AdrLabels[p], "red", "yellow"); break;
      case 1: PaintLabel(AdrLabels[p], "lime"); break;
      case 2: PaintLabel(AdrLabels[p], "yellow"); break;
      default: PaintLabel(AdrLabels[p], "silver"); break;
    }
  }
}

// Asks for the state block with a single try and shows it on both pages. The length goes to Label1
// even when the exchange fails.
void TFormTuron::PollState() {
  uint8_t answer[kTuronAnswerRoom] = {};
  int32_t length = 0;
  const bool ok = BlockCommand(gasstand::kTuronStateCommand, 0, nullptr, &length, answer, 1);
  Label1->setText(QString::number(length));
  const auto view = ok ? gasstand::ReadTuronState(std::span<const uint8_t>(answer, static_cast<size_t>(length)),
                                                  foundation::SystemDecimalSeparator())
                       : std::nullopt;
  // Reached both when the exchange failed and when the answer could not be read as a state. Only
  // the temperature rows of the state page turn to a question mark; the log, current and times
  // keep their last text.
  if (!view) {
    for (QLabel* label : TLabels) label->setText(QStringLiteral("T1= ?"));
    return;
  }
  ListLog->clear();
  for (const std::string& line : view->log) ListLog->addItem(QString::fromStdString(line));
  L_STATE->setText(QString::fromStdString(view->state));
  L_QT->setText(QString::fromStdString(view->counter));
  L_Time->setText(QString::fromStdString(view->time));
  for (int n = 0; n < gasstand::kTuronPlaces; ++n) {
    const QString text = QString::fromStdString(view->rows[n]);
    // The same reading is shown on the set-up page and on the state page, red when the place is
    // faulty.
    for (QLabel* label : {ValLabels[n], TLabels[n]}) {
      label->setText(text);
      if (view->faulty[n]) PaintLabel(label, "red", "yellow");
      else PaintLabel(label, "lime");
    }
  }
  L_I->setText(QString::fromStdString(view->current));
  PaintLabel(L_I, view->current_invalid ? "red" : "lime");
}

void TFormTuron::BTN_Search_ROMClick() {
  ListTD->clear();
  L_G->setText(QStringLiteral("Начинаем поиск датчиков DS1820"));
  G->setValue(0);
  // The search gets the line as a callback and sends its commands through LineCommand, one try
  // each. The answer is copied out in either case; the returned flag tells whether it belongs to
  // this command.
  const gasstand::TuronSearchResult result =
      gasstand::TuronSearchRom([this](uint8_t data, uint8_t command, std::array<uint8_t, 2>& answer) {
        const bool ok = LineCommand(data, command, 1);
        answer = answer_;
        return ok;
      },
      [this](int percent) {
        // The search holds the window until it ends: the gauge is painted
        // at once.
        G->setValue(percent);
        G->repaint();
      });
  for (const std::string& line : result.lines) ListTD->addItem(QString::fromStdString(line));
  // Only the entries named by the search are overwritten, and they are taken over even when the
  // search did not finish.
  for (int entry : result.found_entries) places_.found[entry] = result.found[entry];
  // An unfinished search leaves the starting text and the last percentage on the gauge.
  if (result.finished) {
    L_G->setText(QStringLiteral("Поиск датчиков DS1820 - закончен"));
    G->setValue(100);
  }
}

// Selects the place that UP, DOWN and DELETE work on. The loop repaints the rows only, so the red
// stays visible just on the heading, which is not one of AdrLabels.
void TFormTuron::ADR_TDClick(QLabel* sender) {
  if (!sender) return;
  PaintLabel(sender, "red");
  // The clamp keeps selected_ a valid index whatever the tag holds.
  selected_ = std::clamp(sender->property("tag").toInt(), 0, gasstand::kTuronPlaces - 1);
  for (int p = 0; p < gasstand::kTuronPlaces; ++p) PaintLabel(AdrLabels[p], p == selected_ ? "lime" : "silver");
}

bool TFormTuron::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    if (auto* label = qobject_cast<QLabel*>(watched);
        label && (label == ADR_TD || std::find(AdrLabels.begin(), AdrLabels.end(), label) != AdrLabels.end())) {
      ADR_TDClick(label);
      // The press is used up here; all other events go on to the base window.
      return true;
    }
  }
  return devkit::TPollWindow::eventFilter(watched, event);
}

// Writes the edited places to the stand between the reset and the close command, then reads all
// places back. Results of single writes are not checked: the read-back shows what the cells hold.
void TFormTuron::SaveROMClick() {
  LineCommand(0, kTuronResetCommand, 1);
  // Both passes write every edited place in full, so a byte missed in the first gets another
  // chance.
  for (int pass = 0; pass < 2; ++pass)
    for (int p = 0; p < gasstand::kTuronPlaces; ++p) {
      // Only the places the operator gave a code are written: any other
      // place keeps what the stand holds now, which may have changed since
      // the window read it (another tool, the stand's own set-up). A place
      // whose cells could not be read keeps it too: the bytes shown for it
      // are not the stand's.
      if (!places_.edited[p] || places_.unread[p]) continue;
      for (int j = 0; j < 6; ++j) {
        // The write goes to the cell the stand has selected: without an
        // answered select that is still the cell before, so the byte waits
        // for the second pass (and the read-back shows what the cell holds).
        if (!LineCommand(static_cast<uint8_t>(gasstand::kTuronFirstCell + 6 * p + j),
                         devkit::line_command::kSelectByte, 10))
          continue;
        LineCommand(places_.codes[p][j + 1], devkit::line_command::kWriteByte, 10);
      }
    }
  LineCommand(0, kTuronCloseCommand, 1);
  // The read also clears the edited marks. A place that kept its old code must be edited again
  // before another save will write it.
  ReadSlots();
}

void TFormTuron::BTN_CompareClick() {
  ListTD->addItem(QStringLiteral("Начинаем сравнение "));
  repaint();
  const std::vector<std::string> lines = gasstand::TuronCompare(places_);
  // Starts at 1: the heading line was already added and painted before the comparison.
  for (size_t i = 1; i < lines.size(); ++i) ListTD->addItem(QString::fromStdString(lines[i]));
  ShowSlots();
}

// Works on the record in memory only; the stand gets nothing until SaveROMClick.
void TFormTuron::BTN_PalseClick() {
  for (const std::string& line : gasstand::TuronPlace(places_)) ListTD->addItem(QString::fromStdString(line));
  ShowSlots();
}

void TFormTuron::BTN_UPClick() {
  // Gives the new index of the moved code, or nothing when it cannot move; then the rows stay as
  // they are.
  const auto moved = gasstand::TuronMoveUp(places_, selected_);
  if (!moved) return;
  // The selection follows the code, so repeated clicks carry the same one further up.
  selected_ = *moved;
  for (int p = 0; p < gasstand::kTuronPlaces; ++p) {
    AdrLabels[p]->setText(QString::fromStdString(gasstand::TuronCodeText(places_.codes[p])));
    // The selected row is lime at 10 pt, the others silver at 8 pt, in place of the state colours.
    PaintLabel(AdrLabels[p], p == selected_ ? "lime" : "silver", "black", p == selected_ ? 10 : 8);
  }
}

void TFormTuron::BTN_DOWNClick() {
  const auto moved = gasstand::TuronMoveDown(places_, selected_);
  if (!moved) return;
  selected_ = *moved;
  for (int p = 0; p < gasstand::kTuronPlaces; ++p) {
    AdrLabels[p]->setText(QString::fromStdString(gasstand::TuronCodeText(places_.codes[p])));
    PaintLabel(AdrLabels[p], p == selected_ ? "lime" : "silver", "black", p == selected_ ? 10 : 8);
  }
}

// Empties the selected place in memory. The edited mark makes SaveROMClick write the zeros, and
// clearing the unread mark is needed as well: a place that could not be read would otherwise be
// skipped there.
void TFormTuron::BTN_DELETEClick() {
  places_.codes[selected_] = {};
  places_.unread[selected_] = false;
  places_.edited[selected_] = true;
  ShowSlots();
}

// Reads the number box as one byte, 0..255. A refused text has already been reported when nothing
// is returned, so callers just stop.
std::optional<uint8_t> TFormTuron::TypedNumber() {
  const std::string text = NTP->text().toStdString();
  const auto n = foundation::ReadFieldInteger(text, 0, 255);
  if (!n) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(text, 0, 255), MB_OK | MB_ICONERROR);
    return std::nullopt;
  }
  return static_cast<uint8_t>(*n);
}

void TFormTuron::Button2Click() {
  const auto n = TypedNumber();
  if (!n) return;
  uint8_t answer[kTuronAnswerRoom] = {};
  int32_t length = 0;
  const uint8_t data = *n;
  // Sends the typed number as the one data byte. Only the length of the answer is shown, 0 if the
  // connection carries no block commands.
  BlockCommand(gasstand::kTuronReadCommand, 1, &data, &length, answer, 1);
  Label1->setText(QString::number(length));
}

void TFormTuron::ButWR40Click() {
  const auto n = TypedNumber();
  if (!n) return;
  // The typed number is turned into a fixed request of 28 bytes, sent as one block.
  const std::array<uint8_t, 28> request = gasstand::TuronWriteRequest(*n);
  uint8_t answer[kTuronAnswerRoom] = {};
  int32_t length = 0;
  BlockCommand(gasstand::kTuronWriteCommand, static_cast<int32_t>(request.size()), request.data(), &length, answer, 1);
  Label1->setText(QString::number(length));
}

void TFormTuron::showEvent(QShowEvent* event) {
  devkit::TPollWindow::showEvent(event);
  // The opening reads (up to a hundred tries a cell) take the program's
  // events while a silent block is awaited, as the ticks do.
  devkit::RunWithPumpedWaits(*this, [this] {
    ReadSlots();
    PollState();
  });
  // Started after the opening reads, so that polling does not begin while the places are still
  // being read.
  StartPolling();
}

void TFormTuron::FormClose() {
  // The hold on this address is given up before the base window closes.
  hold_.Release();
  devkit::TPollWindow::FormClose();
}

// Registers the window as the test command of this device kind. The form lives on the stack for
// the length of the modal run, so it is destroyed once the dialog ends and nothing may keep a
// pointer to it.
void RegisterTuron() {
  devkit::AddLineBlockWindow(gasstand::kTuronDeviceId, devkit::LineBlockCommand::kTest,
                             [](QWidget* owner, int32_t, uint8_t address) {
                               TFormTuron form(owner, address);
                               return foundation::ExecModal(form);
                             });
}

}  // namespace gasstand_ui

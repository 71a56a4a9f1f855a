/*
 * Drives the window of one line device through two-byte commands, which all go through
 * LineCommand; it leaves the reply in answer_ for the caller to pick its bytes from. The
 * constructor builds the graphs, then reads version, type and limits in that order, since the
 * limit cells depend on the version, and only then starts polling. Each tick reads mains and
 * state, rereads the power tables only when the stage has changed, and last sends a pending type
 * choice. Limit edits start from graph clicks behind a password and reach limits_ only after the
 * device has answered every write.
 */
#include "gasstand/ui/dimel_form.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <cmath>
#include <cstdio>
#include <memory>

#include "devkit/ui/family_kit.h"
#include "devkit/ui/pumped_waits.h"
#include "foundation/dialog_seam.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/spline_graph.h"
#include "link/controller_connection.h"
#include "platform/wait_pump.h"
#include "services/current_connection.h"

namespace gasstand_ui {

using gasstand::DimelTable;

namespace {

constexpr uint8_t kDimelVersionCommand = 248;
constexpr uint8_t kDimelReadTypeCommand = 11;
constexpr uint8_t kDimelSetTypeCommand = 12;
constexpr uint8_t kDimelStartCommand = 2;
constexpr uint8_t kDimelMainsCommand = 3;
constexpr uint8_t kDimelStateCommand = 1;
constexpr uint8_t kDimelSupplyCommand = 210;
constexpr uint8_t kDimelPCommand = 5;
constexpr uint8_t kDimelQCommand = 7;
constexpr uint8_t kDimelReadCellCommand = 100;
// A P or Q word with this value means the stage had no 220 V. It has to be tested before scaling,
// or the label would show a power of about 655.
constexpr uint16_t kDimelNoMains = 0xFFFF;

devkit::PollWindowSetup DimelWindowSetup() {
  devkit::PollWindowSetup setup;
  setup.timer_name = "Timer1";
  setup.timer_ms = 500;
  setup.holds_connection = true;
  return setup;
}

// A number between its label and unit with `decimals` decimals (an exact
// half rounded away from zero) and the user's decimal separator.
QString DimelShown(const char* label, double value, int decimals, const char* unit) {
  std::string text = label + foundation::FormatFixedPoint(value, decimals) + unit;
  // The swap runs over the whole text, so a dot in a label or unit would change as well; the
  // callers pass none.
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return QString::fromStdString(text);
}

// The background stays until the next call replaces it, so a label once painted red has to be
// painted back explicitly.
void DimelPaint(QLabel* label, const QString& colour) {
  label->setAutoFillBackground(true);
  label->setStyleSheet(QString("background-color: %1;").arg(colour));
}

QLabel* DimelLabel(QWidget* parent, const char* name, const QString& text, int left, int top, int width) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setGeometry(left, top, width, 22);
  return label;
}

}  // namespace

// hold_ is built with the address before the first command goes out, and FormClose releases it.
TFormDimel::TFormDimel(QWidget* owner, uint8_t address)
    : devkit::TPollWindow(owner, DimelWindowSetup()), address_(address), hold_(address) {
  setObjectName("FormDimel");
  setWindowTitle(QStringLiteral("Тестирующее устройство \"ДИМЕЛ\""));
  resize(900, 760);
  constexpr int x = 620;
  U220 = DimelLabel(this, "U220", QString(), x, 20, 260);
  CNT = DimelLabel(this, "CNT", QStringLiteral("стадия"), x, 50, 260);
  const char* error_names[] = {"EPL", "EPH", "EQL", "EQH", "E12V"};
  const char* error_texts[] = {"Ошибка PL", "Ошибка PH", "Ошибка QL", "Ошибка QH", "Ошибка 12В"};
  // The order of these indications is the bit order of the state answer's first byte: Timer1Timer
  // paints Errors[bit] from that bit, so reordering the names would mislabel the errors.
  for (int i = 0; i < 5; ++i) {
    Errors[i] = DimelLabel(this, error_names[i], QString(), x, 80 + 28 * i, 20);
    DimelPaint(Errors[i], "lime");
    DimelLabel(this, "", QString::fromUtf8(error_texts[i]), x + 28, 80 + 28 * i, 200);
  }
  Volt = DimelLabel(this, "Volt", QString(), x, 230, 260);
  VP = DimelLabel(this, "VP", QString(), x, 260, 260);
  VQ = DimelLabel(this, "VQ", QString(), x, 290, 260);
  COSF = DimelLabel(this, "COSF", QString(), x, 320, 260);
  StartP = new QPushButton(QStringLiteral("Старт проверки"), this);
  StartP->setObjectName("StartP");
  StartP->setGeometry(x, 360, 200, 28);
  bTYPE = new QComboBox(this);
  bTYPE->setObjectName("bTYPE");
  bTYPE->setGeometry(x, 400, 200, 26);
  for (const char* item : {"ЭПРА 3х15 ~198 В", "ЭПРА 5х15 ~198 В", "ЭПРА 2х16 ~198 В", "ЭПРА 3х15 ~242 В",
                           "ЭПРА 5х15 ~242 В", "ЭПРА 2х16 ~242 В"})
    bTYPE->addItem(QString::fromUtf8(item));
  LPASS = DimelLabel(this, "LPASS", QString(), x, 440, 260);
  Label5 = DimelLabel(this, "Label5", QStringLiteral("Мощность P"), 10, 0, 200);
  Label6 = DimelLabel(this, "Label6", QStringLiteral("Мощность Q"), 10, 374, 200);
  connect(StartP, &QPushButton::clicked, this, [this] { StartPClick(); });
  // Only the operator's choice marks a change; selecting what the device
  // reported does not.
  connect(bTYPE, &QComboBox::activated, this, [this](int) { bTYPEChange(); });

  // Both graphs must exist before ReadLimits runs below, because LimitLine and PlotLine use GraphP
  // and GraphQ without a null check.
  MakeGraphP();
  MakeGraphQ();
  // The opening reads take the program's events while a silent block is
  // awaited, as the ticks do.
  devkit::RunWithPumpedWaits(*this, [this] {
    // The version comes first because ReadLimits picks its cells by it. Without an answer version
    // 0 serves for these reads only; version_known_ stays false and makes GraphClick ask again
    // before it writes.
    version_known_ = LineCommand(0, kDimelVersionCommand);
    version_ = version_known_ ? answer_[0] : 0;
    // The type is in the second answer byte, while the version is in the first; no answer counts
    // as type 0.
    const uint8_t type = LineCommand(0, kDimelReadTypeCommand) ? answer_[1] : 0;
    // A type the list has no item for selects the first.
    bTYPE->setCurrentIndex(type < bTYPE->count() ? type : 0);
    ReadLimits();
  });
  password_accepted_ = false;
  // Polling starts last, so that no tick finds the graphs missing or mixes its commands with the
  // opening reads.
  StartPolling();
}

TFormDimel::~TFormDimel() = default;

// Returns true at the first answered try. answer_ changes only then, so after a false it still
// holds the reply to some earlier command, and a caller that needs to know must check the result.
// Without a connection it fails at once. Because events run between tries, button and list
// handlers can be entered while a caller is still waiting here.
bool TFormDimel::LineCommand(uint8_t data, uint8_t command) {
  TZVDConnection* connection = CurrentConnection;
  if (!connection) return false;
  for (int i = 0; i < 10; ++i) {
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

// Builds the P or the Q graph, which differ in place, scale, colours and titles. The order of the
// lines is a contract: 0 is the measured curve, 1 the maximum, 2 the minimum, and LimitLine and
// ReadPowerTable fetch them by these indexes.
TSplineGraph* TFormDimel::MakeGraph(bool p) {
  auto* graph = new TSplineGraph(this);
  graph->setObjectName(p ? "GraphP" : "GraphQ");
  graph->setGeometry(0, p ? 20 : 394, 600, 350);
  graph->AxisFontSize = 8;
  graph->PlotColorTop = 0xFFFFFF;
  graph->PlotColorBottom = p ? 0xEBEBD6 : 0xBFFFAA;
  // GraphClick takes y before x, the reverse of this callback, so the two are swapped here on
  // purpose.
  graph->OnGraphMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, SLINE* line, double x,
                                   double y) { GraphClick(button, shift, y, x, line); };
  const double top = p ? 120 : 50;
  struct LineLook {
    const char* name;
    uint32_t colour;
    int point_size;
    int pen;
    int8_t shape;
    const char* y_title;
    const char* y_hint;
  };
  const LineLook looks[3] = {
      {p ? "Активная мощность P" : "Реактивная мощность Q", p ? 0xFF0000u : 0x008000u, 8, 4, 0,
       p ? "Активная мощность P, Вт" : "Реактивная мощность Q, Вар", "Мощность: %1.2f"},
      {p ? "Максимальная мощность P" : "Максимальная мощность Q", 0x0000FF, 4, 2, 3,
       p ? "Мощность активная максимальная, Вт" : "Мощность Реактивная максимальная, Вар", "Мощность мин.: %1.2f"},
      {p ? "Минимальная мощность P" : "Минимальная мощность Q", 0x0000FF, 4, 2, 3,
       p ? "Мощность активная минимальная, Вт" : "Мощность Реактивная минимальная, Вар", "Мощность мин.: %1.2f"},
  };
  for (int i = 0; i < 3; ++i) {
    SLINE* line = graph->AddLine();
    line->Name = looks[i].name;
    line->Spline = false;
    line->Color = looks[i].colour;
    line->PointSize = looks[i].point_size;
    line->PenWidth = looks[i].pen;
    line->PointStyle = looks[i].shape;
    line->View = SVIEW{0, 16, 0, top, true};
    line->XAxis.Title = "Время, сек";
    line->XAxis.Step = 1;
    line->XAxis.Format = "0";
    line->XAxis.HintFormat = "Время: %1.1f %";
    line->YAxis.Title = looks[i].y_title;
    line->YAxis.Step = 10;
    line->YAxis.Format = "0.0";
    line->YAxis.HintFormat = looks[i].y_hint;
    // The measured line starts with a single point at the origin; the first PlotLine for it clears
    // that point.
    if (i == 0) line->AddPoint(0, 0);
  }
  return graph;
}

void TFormDimel::MakeGraphP() { GraphP = MakeGraph(true); }
void TFormDimel::MakeGraphQ() { GraphQ = MakeGraph(false); }

// Besides finding the line to draw on, this lets GraphClick map a clicked line back to its table
// by comparing pointers.
SLINE* TFormDimel::LimitLine(DimelTable table) const {
  switch (table) {
    case DimelTable::Pmax: return GraphP->GetLine(1);
    case DimelTable::Pmin: return GraphP->GetLine(2);
    case DimelTable::Qmax: return GraphQ->GetLine(1);
    case DimelTable::Qmin: return GraphQ->GetLine(2);
  }
  return nullptr;
}

// Redraws one line from scratch. Words are in hundredths and the division is an integer one, so
// 4575 is drawn at 45. Entry s lies at x = s, so the stage the device reports as 5, kept in entry
// 4, is drawn at x = 4. Without `read` every entry gets a point, as for the measured curves.
void TFormDimel::PlotLine(SLINE* line, const std::array<uint16_t, gasstand::kDimelStages>& table,
                          const std::array<bool, gasstand::kDimelStages>* read) {
  if (!line) return;
  line->ClearPoints();
  for (int s = 0; s < gasstand::kDimelStages; ++s)
    if (!read || (*read)[s]) line->AddPoint(s, table[s] / 100);
  // Both graphs are repainted because the line alone does not tell which of them owns it.
  GraphP->update();
  GraphQ->update();
}

// Each limit takes two cell reads, low byte and high byte, both delivered in the second answer
// byte. The lines are redrawn only after all the tables are read.
void TFormDimel::ReadLimits() {
  for (int s = 0; s < gasstand::kDimelStages; ++s) {
    for (DimelTable t : {DimelTable::Pmin, DimelTable::Pmax, DimelTable::Qmin, DimelTable::Qmax}) {
      const gasstand::DimelCells cells = gasstand::DimelLimitCells(version_, t, s);
      // A cell left unanswered leaves the answer of the command before it:
      // the limit is then unknown, shown as no point, never as that byte.
      const bool low_read = LineCommand(cells.low, kDimelReadCellCommand);
      const uint8_t low = answer_[1];
      const bool high_read = LineCommand(cells.high, kDimelReadCellCommand);
      const uint8_t high = answer_[1];
      const bool read = low_read && high_read;
      limit_read_[static_cast<int>(t)][s] = read;
      // A low byte of 148 and a high byte of 17 give 148 + 256 * 17 = 4500, a limit of 45.00.
      limits_[static_cast<int>(t)][s] = read ? static_cast<uint16_t>(low + 256 * high) : 0;
    }
  }
  for (DimelTable t : {DimelTable::Pmin, DimelTable::Pmax, DimelTable::Qmin, DimelTable::Qmax})
    PlotLine(LimitLine(t), limits_[static_cast<int>(t)], &limit_read_[static_cast<int>(t)]);
}

void TFormDimel::ReadSupplyVoltage() {
  // The answer word is scaled linearly: 23488 stands for 11.15 V, so 46976 would show as 22.3.
  if (LineCommand(0, kDimelSupplyCommand))
    Volt->setText(DimelShown("U= ", AnswerWord() * 11.15 / 23488, 1, " В"));
  else
    Volt->setText(QStringLiteral("Ошибка обмена"));
}

// Any command other than kDimelPCommand fills the Q table and redraws the Q curve.
void TFormDimel::ReadPowerTable(uint8_t command) {
  auto& table = command == kDimelPCommand ? p_ : q_;
  // A failed command leaves the answer of the command before it.
  for (int s = 0; s < gasstand::kDimelStages; ++s) {
    LineCommand(static_cast<uint8_t>(s), command);
    table[s] = AnswerWord();
  }
  PlotLine(command == kDimelPCommand ? GraphP->GetLine(0) : GraphQ->GetLine(0), table);
}

// One poll: mains voltage, then state, then the slower reads of a new stage, then a waiting type
// change. A failed mains read does not stop the state from being read.
void TFormDimel::Timer1Timer() {
  if (LineCommand(0, kDimelMainsCommand)) {
    const uint16_t u = AnswerWord();
    U220->setText(DimelShown("U= ", u * 0.01, 1, " В"));
    switch (gasstand::DimelMainsColour(u)) {
      case gasstand::DimelColour::Red: mains_colour_ = "red"; break;
      case gasstand::DimelColour::Yellow: mains_colour_ = "yellow"; break;
      case gasstand::DimelColour::Lime: mains_colour_ = "lime"; break;
      // Keep leaves the colour of an earlier tick, so the label does not have to change at this
      // reading. Until a first colour is set the string is empty and the label stays unpainted.
      case gasstand::DimelColour::Keep: break;
    }
  } else {
    U220->setText(QStringLiteral("Ошибка обмена"));
    mains_colour_ = "#a0a0a4";
  }
  if (!mains_colour_.empty()) DimelPaint(U220, QString::fromStdString(mains_colour_));

  if (!LineCommand(0, kDimelStateCommand)) {
    CNT->setText(QStringLiteral("Ошибка связи с ДИМЕЛом"));
    DimelPaint(CNT, "#808080");
  } else {
    const uint8_t errors = answer_[0];
    const int stage = answer_[1];
    CNT->setText(QString("  T=%1  ").arg(stage));
    DimelPaint(CNT, stage == 16 ? "lime" : "yellow");
    // Bit 0 is the first indication: an error byte of 18 has bits 1 and 4 set and paints EPH and
    // E12V red.
    for (int bit = 0; bit < 5; ++bit) DimelPaint(Errors[bit], (errors >> bit) & 1 ? "red" : "lime");
    // The tables take one command per stage for each of P and Q, too many for every tick, so they
    // are read once per stage change. last_stage_ starts at 0, so a device that reports stage 0 on
    // opening causes no table read.
    if (stage != last_stage_) {
      if (stage < 16) ReadSupplyVoltage();
      ReadPowerTable(kDimelPCommand);
      ReadPowerTable(kDimelQCommand);
      // Stages count from 1 and the tables from 0, so stage 16 uses entry 15. The check keeps a
      // stage of 0 or above 16 from indexing outside the tables.
      if (stage >= 1 && stage <= 16) {
        const uint16_t p = p_[stage - 1];
        const uint16_t q = q_[stage - 1];
        if (p == kDimelNoMains) {
          VP->setText(QStringLiteral("Нет питания 220В"));
          DimelPaint(VP, "red");
        } else {
          VP->setText(DimelShown("P= ", p * 0.01, 1, " [Вт]"));
          // Puts back the plain background after a stage that was painted red for missing mains.
          DimelPaint(VP, palette().button().color().name());
        }
        if (q == kDimelNoMains) {
          VQ->setText(QStringLiteral("Нет питания 220В"));
          DimelPaint(VQ, "red");
        } else {
          VQ->setText(DimelShown("Q= ", q * 0.01, 1, " [Вар]"));
          DimelPaint(VQ, palette().button().color().name());
          // cos φ needs a measured P: with none the stage shows no cos φ.
          if (p != kDimelNoMains)
            COSF->setText(DimelShown("CosF= ", p == 0 ? 0.0 : std::cos(std::atan(double(q) / p)), 3, " "));
          else COSF->clear();
        }
      }
      last_stage_ = stage;
    }
  }

  if (type_change_pending_) {
    // The flag is cleared before the command goes out: a choice made while LineCommand lets events
    // run sets it again, and the next tick sends that one.
    type_change_pending_ = false;
    LineCommand(static_cast<uint8_t>(bTYPE->currentIndex()), kDimelSetTypeCommand);
    // The limits are read again after the type command, so the graphs follow what the cells hold
    // then.
    ReadLimits();
  }
}

// The result is not shown here; the ticks report the stage as it changes.
void TFormDimel::StartPClick() { LineCommand(0, kDimelStartCommand); }

// Only notes the choice. The tick sends it after its own reads, taking the index selected at that
// moment, so several quick choices lead to one command.
void TFormDimel::bTYPEChange() { type_change_pending_ = true; }

// Moves a limit only when one of the four limit lines is chosen; the measured curves and a null
// line are ignored.
void TFormDimel::GraphClick(Qt::MouseButton, Qt::KeyboardModifiers, double y, double x, SLINE* line) {
  DimelTable table{};
  // A separate flag is needed because the table variable always holds some value and cannot say
  // that nothing matched.
  bool limit = false;
  for (DimelTable t : {DimelTable::Pmin, DimelTable::Pmax, DimelTable::Qmin, DimelTable::Qmax})
    if (line && line == LimitLine(t)) {
      table = t;
      limit = true;
    }
  if (!limit) return;
  if (!password_accepted_) {
    DialogRequest ask;
    ask.kind = "input";
    ask.caption = "Доступ запрещен";
    ask.text = "пароль для доступа к настройкам ";
    const DialogAnswer answer = foundation::RunDialog(ask);
    if (answer.button == IDOK && answer.value == gasstand::kDimelPassword) {
      password_accepted_ = true;
      LPASS->clear();
    } else {
      LPASS->setText(QStringLiteral("Пароль не принят!"));
    }
    // The click that brings up the password question never moves a limit, even when the password
    // is accepted; the operator has to click again. The acceptance then lasts as long as this
    // window object.
    return;
  }
  const auto edit = gasstand::DimelLimitClick(table, x, y);
  // An empty result means the click gives no limit to set, and nothing is sent.
  if (!edit) return;
  // The cells depend on the firmware version: without it nothing is written.
  if (!version_known_) {
    version_known_ = LineCommand(0, kDimelVersionCommand);
    if (!version_known_) {
      LPASS->setText(QStringLiteral("Ошибка обмена"));
      return;
    }
    version_ = answer_[0];
  }
  // Each byte goes to the cell selected before it: the writes stop at the
  // first command left unanswered, so that no byte lands in another cell,
  // and the graph keeps the limit it showed.
  for (const gasstand::DimelLineCommand& c : gasstand::DimelLimitWrites(version_, table, *edit))
    if (!LineCommand(c.data, c.command)) {
      LPASS->setText(QStringLiteral("Ошибка обмена"));
      return;
    }
  // Reached only after every write was answered, so the shown limit follows the device. Marking
  // the entry as read also gives a point to a limit that had none.
  limits_[static_cast<int>(table)][edit->stage] = edit->value;
  limit_read_[static_cast<int>(table)][edit->stage] = true;
  PlotLine(LimitLine(table), limits_[static_cast<int>(table)], &limit_read_[static_cast<int>(table)]);
}

void TFormDimel::FormClose() {
  // The hold is given up before the base class closes the window.
  hold_.Release();
  devkit::TPollWindow::FormClose();
}

void RegisterDimel() {
  // The form lives on the stack for the length of the modal run, so each opening starts with a
  // locked password and fresh reads.
  devkit::AddLineBlockWindow(gasstand::kDimelDeviceId, devkit::LineBlockCommand::kTest,
                             [](QWidget* owner, int32_t, uint8_t address) {
                               TFormDimel form(owner, address);
                               return foundation::ExecModal(form);
                             });
}

}  // namespace gasstand_ui

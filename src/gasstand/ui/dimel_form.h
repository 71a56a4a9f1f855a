#pragma once
// The DIMEL test device window ("Тестирующее устройство "ДИМЕЛ""): starts
// the 16-stage ballast test, shows the mains voltage, the stage, the five
// error indications, the 12 V supply and P, Q and cos φ of the stage every
// 500 ms, and draws P and Q over the stages with their limit lines. After
// the settings password a click on a limit line moves that stage's limit
// and writes it into the device at once.

#include <array>
#include <cstdint>
#include <string>

#include "devkit/ui/poll_window.h"
#include "gasstand/dimel.h"
#include "gasstand/ui/line_stand_hold.h"

class QComboBox;
class QLabel;
class QPushButton;
class TSplineGraph;
struct SLINE;

namespace gasstand_ui {

class TFormDimel : public devkit::TPollWindow {
 public:
  TFormDimel(QWidget* owner, uint8_t address);
  ~TFormDimel() override;

  // One line command, tried up to ten times; the answer stays in Answer().
  bool LineCommand(uint8_t data, uint8_t command);
  void ReadLimits();
  void ReadSupplyVoltage();
  void ReadPowerTable(uint8_t command);
  void Timer1Timer();
  void StartPClick();
  void bTYPEChange();
  // A click in a graph's plot at (x, y) with `line` chosen in its legend.
  void GraphClick(Qt::MouseButton button, Qt::KeyboardModifiers shift, double y, double x, SLINE* line);

  uint8_t Version() const { return version_; }
  bool PasswordAccepted() const { return password_accepted_; }
  const std::array<uint16_t, gasstand::kDimelStages>& Table(gasstand::DimelTable table) const {
    return limits_[static_cast<int>(table)];
  }
  // Whether both cells of the stage's limit answered at the last read (or
  // the operator's limit was written since); an unread limit is 0 in
  // Table() and has no point on its line.
  bool LimitRead(gasstand::DimelTable table, int stage) const {
    return limit_read_[static_cast<int>(table)][stage];
  }
  const std::array<uint16_t, gasstand::kDimelStages>& PTable() const { return p_; }
  const std::array<uint16_t, gasstand::kDimelStages>& QTable() const { return q_; }
  // The colour the mains label shows ("red", "yellow", "lime", "#a0a0a4").
  const std::string& MainsColour() const { return mains_colour_; }

  QLabel* U220 = nullptr;
  QLabel* CNT = nullptr;
  QLabel* VP = nullptr;
  QLabel* VQ = nullptr;
  QLabel* COSF = nullptr;
  QLabel* Volt = nullptr;
  QLabel* LPASS = nullptr;
  QPushButton* StartP = nullptr;
  QComboBox* bTYPE = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label6 = nullptr;
  // EPL, EPH, EQL, EQH, E12V.
  std::array<QLabel*, 5> Errors{};
  TSplineGraph* GraphP = nullptr;
  TSplineGraph* GraphQ = nullptr;

 protected:
  void Tick() override { Timer1Timer(); }
  void FormClose() override;

 private:
  TSplineGraph* MakeGraph(bool p);
  void MakeGraphP();
  void MakeGraphQ();
  // The table's points, one a stage; with `read`, only of the stages read.
  void PlotLine(SLINE* line, const std::array<uint16_t, gasstand::kDimelStages>& table,
                const std::array<bool, gasstand::kDimelStages>* read = nullptr);
  SLINE* LimitLine(gasstand::DimelTable table) const;
  uint16_t AnswerWord() const { return static_cast<uint16_t>(answer_[0] | (answer_[1] << 8)); }

  uint8_t address_;
  LineStandHold hold_;
  std::array<uint8_t, 2> answer_{};
  uint8_t version_ = 0;
  bool version_known_ = false;
  int last_stage_ = 0;
  bool password_accepted_ = false;
  bool type_change_pending_ = false;
  std::array<uint16_t, gasstand::kDimelStages> p_{};
  std::array<uint16_t, gasstand::kDimelStages> q_{};
  // Pmin, Pmax, Qmin, Qmax.
  std::array<std::array<uint16_t, gasstand::kDimelStages>, 4> limits_{};
  std::array<std::array<bool, gasstand::kDimelStages>, 4> limit_read_{};
  std::string mains_colour_;
};

// Joins the program: the line search's test window of the device.
void RegisterDimel();

}  // namespace gasstand_ui

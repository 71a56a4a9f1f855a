#pragma once
// The TURON test stand window ("cтенд ТУРОН"): the stand's test state with
// its twelve temperatures and the current once a second, and the set-up of
// its sensor places: a 1-Wire search over both sensor inputs, the compare
// of the found codes with the place table, placement of new sensors into
// empty places, reordering and deleting, and the write of the place table
// into the stand with its read-back.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "devkit/ui/poll_window.h"
#include "gasstand/turon.h"
#include "gasstand/ui/line_stand_hold.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QWidget;

namespace gasstand_ui {

class TFormTuron : public devkit::TPollWindow {
 public:
  TFormTuron(QWidget* owner, uint8_t address);
  ~TFormTuron() override;

  // One line command, tried up to `tries` times; the answer stays.
  bool LineCommand(uint8_t data, uint8_t command, int tries);
  // One block command of the FNV-M controllers (fails at once, with answer
  // length 0, on any other connection).
  bool BlockCommand(uint8_t command, int32_t length, const uint8_t* data, int32_t* answer_length, uint8_t* answer,
                    int32_t attempts);
  void ReadSlots();
  void ShowSlots();
  void PollState();

  void BTN_Search_ROMClick();
  void ADR_TDClick(QLabel* sender);
  void SaveROMClick();
  void BTN_CompareClick();
  void BTN_UPClick();
  void BTN_DOWNClick();
  void BTN_PalseClick();
  void BTN_DELETEClick();
  void ButRD43Click() { PollState(); }
  void Button2Click();
  void ButWR40Click();

  gasstand::TuronPlaces& Places() { return places_; }
  int Selected() const { return selected_; }

  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheetState = nullptr;
  QWidget* TabSheetSetup = nullptr;
  QLabel* L_STATE = nullptr;
  QLabel* L_Time = nullptr;
  QLabel* L_QT = nullptr;
  QLabel* L_T = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* L_I = nullptr;
  QLabel* L_P1 = nullptr;
  QLabel* L_P2 = nullptr;
  QListWidget* ListLog = nullptr;
  QLineEdit* NTP = nullptr;
  QPushButton* ButWR40 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* ButRD43 = nullptr;
  QLabel* NUM_TD = nullptr;
  QLabel* Val_TD = nullptr;
  QLabel* ADR_TD = nullptr;
  QProgressBar* G = nullptr;
  QLabel* L_G = nullptr;
  QListWidget* ListTD = nullptr;
  QPushButton* BTN_DELETE = nullptr;
  QPushButton* BTN_UP = nullptr;
  QPushButton* BTN_DOWN = nullptr;
  QPushButton* BTN_Search_ROM = nullptr;
  QPushButton* SaveROM = nullptr;
  QPushButton* BTN_Compare = nullptr;
  QPushButton* BTN_Palse = nullptr;
  // The rows' labels: number, value (set-up page), place code, temperature
  // (state page).
  std::array<QLabel*, gasstand::kTuronPlaces> NumLabels{};
  std::array<QLabel*, gasstand::kTuronPlaces> ValLabels{};
  std::array<QLabel*, gasstand::kTuronPlaces> AdrLabels{};
  std::array<QLabel*, gasstand::kTuronPlaces> TLabels{};

 protected:
  void Tick() override { PollState(); }
  void FormClose() override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* CloneRowLabel(QLabel* label, int n);
  void PaintLabel(QLabel* label, const char* colour, const char* font = "black", int point_size = 0);
  // The number in NTP, or nothing (the refusal shown) out of 0..255.
  std::optional<uint8_t> TypedNumber();

  uint8_t address_;
  LineStandHold hold_;
  std::array<uint8_t, 2> answer_{};
  gasstand::TuronPlaces places_;
  int selected_ = 0;
};

// Joins the program: the line search's test window of the stand.
void RegisterTuron();

}  // namespace gasstand_ui

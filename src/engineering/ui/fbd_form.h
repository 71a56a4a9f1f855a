#pragma once
// "Состояние FBD": the FBD program state of the controller of the open
// ZIB-5XX window - control points, set points (a double click edits one in
// "Точка регулирования") and the inputs, outputs, temperatures, analog
// values, battery and clock - refreshed by "  Обновить", on showing and
// every second with "Автообновление". Every request goes through the
// ZIB-5XX window (FormZib500); without it the commands do nothing.

#include <QDialog>

#include <array>
#include <string>

#include "devkit/ui/poll_window.h"
#include "engineering/fbd_state.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;

namespace engineering_ui {

class TFormFbd final : public devkit::TPollWindow {
 public:
  explicit TFormFbd(QWidget* owner);
  ~TFormFbd() override;

  engineering::FbdState& state() { return state_; }
  QTreeWidget* ListViewWP = nullptr;
  QTreeWidget* ListViewSP = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QPushButton* ButtonRenew = nullptr;
  QCheckBox* CheckBoxAuto = nullptr;
  QLabel* LabelWP = nullptr;
  QLabel* LabelSP = nullptr;
  std::array<QLabel*, 10> DI{};
  std::array<QLabel*, 11> DO{};
  std::array<QLabel*, 5> T{};
  std::array<QLabel*, 2> AI{}, AO{};
  QLabel *LabelU = nullptr, *LabelDate = nullptr, *LabelTime = nullptr;

  void FullRefresh();
  void RefreshControlValues();
  void RefreshSetValues();
  void RefreshIo();
  void ListViewSPDblClick();

 protected:
  void Tick() override;
  void showEvent(QShowEvent* event) override;

 private:
  bool ReadControlPoints();
  bool ReadSetPoints();
  bool ReadControlValues();
  bool ReadSetValues();
  void ShowIo();
  void ShowUndetermined();
  void Fail(const std::string& text);
  void StartRefresh();

  engineering::FbdState state_;
  int refreshes_ = 0;
  bool shown_once_ = false;
  std::array<int, 21> lamp_state_{};
};

// "Точка регулирования": the set point's name, limits and an edit with
// arrows held within the limits.
class TFormFbdSetPoint final : public QDialog {
 public:
  TFormFbdSetPoint(QWidget* owner, const engineering::SP_FBD_ITEM& item);
  QLineEdit* Edit1 = nullptr;
  QToolButton* UpButton = nullptr;
  QToolButton* DownButton = nullptr;
  QPushButton* ButtonOK = nullptr;
  QPushButton* ButtonCancel = nullptr;
  void Step(int step);

 private:
  const engineering::SP_FBD_ITEM& item_;
};

}  // namespace engineering_ui

#pragma once
// TRadioTemperature: the window "Температурные испытания" of the radio
// block workbench: the meters under test in a climatic chamber, their last
// temperature readings from the 'G' and 'g' packets the workbench hands
// over, coloured against the test temperature and the measuring interval,
// kept in ".tpr" files and given out as a spreadsheet protocol. One window
// at most (`RadioTemperature`).

#include <QWidget>

#include <functional>
#include <span>
#include <string>

#include "gasverify/temperature_test.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTableWidget;
class QTimer;

namespace gasverify_ui {

class TRadioTemperature final : public QWidget {
 public:
  explicit TRadioTemperature(QWidget* owner);
  ~TRadioTemperature() override;

  // Every received radio packet while the window exists (the workbench).
  void AddPacket(std::span<const uint8_t> packet);

  // Commands.
  void mOpenClick();
  void mSaveAsClick();
  void mMicrosoftExcelClick();
  void mTextClick();
  void mCSVClick();
  void BitBtnAddClick();
  void mDelClick();
  void pmAddAllEnabledClick();
  void pmSortClick();
  void pmBackSortClick();
  void pmDelAllClick();
  void pmDelTDataClick();
  void ListBox1DblClick();
  void pmAddAllClick();
  void pmClearRbClick();
  void pmRBSortClick();
  void LabelDateDblClick();
  void SpeedButtonUpdateListClick();
  void mLinkClick();
  // The 10 s interval check with the time of day in milliseconds.
  void IntervalTick(int64_t time_of_day_ms);

  void ShowTestGrid();
  gasverify::TemperatureTest& Test() { return test_; }

  // The data folder for "AutoSave.tpr", the open and save dialogs and the
  // protocol template (the program's data folder unless a test sets it).
  std::string data_folder;
  // "Создать ярлык окна на рабочем столе" asks the workbench (title, extra
  // switch); unset: the command does nothing.
  std::function<void(const std::string&, const std::string&)> create_shortcut;

  QCheckBox* CheckBoxNewData;
  QLineEdit* EditFrom;
  QLineEdit* EditTo;
  QPushButton* SpeedButtonUpdateList;
  QPushButton* SpeedButtonClose;
  QLabel* LabelDate;
  QLineEdit* EditStart;
  QLineEdit* EditEnd;
  QLineEdit* EditTemperature;
  QLabel* Lamp;
  QTableWidget* StringGrid1;
  QListWidget* ListBox1;
  QPushButton* BitBtnAdd;
  QLabel* StatusBar1[2];
  QLabel* StatusBar2[3];
  QAction* mAutoSave;
  QAction* mStopAtEnd;
  QAction* mAutoSort;

 protected:
  void closeEvent(class QCloseEvent* event) override;
  bool eventFilter(QObject* watched, class QEvent* event) override;

 private:
  void BuildMenus();
  void LoadSettings();
  void StoreSettings();
  void ShowAvailableMeters();
  void ShowSummary();
  void TakeTexts();
  void ShowTexts();
  void EditTemperatureChange();
  void AfterAdd(bool available_changed);
  int CurrentTestRow() const;

  gasverify::TemperatureTest test_;
  QTimer* timer_;
  bool showing_texts_ = false;
};

extern TRadioTemperature* RadioTemperature;
// The one window, made on first use (the workbench its owner) and shown.
TRadioTemperature* OpenRadioTemperature(QWidget* owner);

}  // namespace gasverify_ui

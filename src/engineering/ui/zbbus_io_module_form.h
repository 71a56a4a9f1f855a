#pragma once
// The service windows of the ZB-BUS and ZB-DO3-DIH6-DI6 expansion modules,
// one window for both register maps: the module read on showing, on
// "Обновить" and every second with "Авто", its rows and lamps, the outputs
// switched from the lamps (and for the ZB-DO3 from the "Управление" menu),
// the module's restart, its Modbus identification (function 43, shown and
// copied to the clipboard) and the two-stage firmware update in 20 ms
// steps under the progress window.

#include <QDialog>

#include <array>
#include <memory>
#include <string>

#include "devkit/ui/fw4087_window.h"
#include "engineering/zbbus_io_module.h"
#include "link/serial_log.h"

class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTimer;

namespace engineering_ui {

class TFormZbModule final : public devkit::TFw4087PollWindow {
 public:
  TFormZbModule(QWidget* owner, const engineering::ZbMap& map, const std::string& address_text, uint8_t port);
  ~TFormZbModule() override;

  bool ReadModule();
  // A click on lamp DO1..DO3: that bit of the last read outputs word
  // inverted.
  void LampClick(int output);
  // "О модуле ...".
  void mAboutClick();
  // "Перезапуск модуля".
  void mRestartClick();
  // "Адрес модуля ..." (the window's address), "Изменить адрес" (the
  // address kept in the module), "Таймаут обмена...", the local speed
  // (tag 1..7), "Записать серийный номер ..." and "Записать дату
  // производства".
  void mWindowAddressClick();
  void ChangeAddressClick();
  void mTimeoutClick();
  void ChooseSpeed(int tag);
  void mSerialClick();
  void mDateClick();
  // "Изменить скорость ...": the speed dialog, then the chosen code written
  // to the module (the window keeps its own speed).
  void mSpeedClick();
  bool StartUpdate(const std::string& path);

  engineering::ZbSession& session() { return session_; }
  std::string Cell(int column, int row) const;
  // The colour (0x00BBGGRR) of lamp 0..14: DO1..DO3, DIH1..DIH6, DI1..DI6.
  uint32_t LampColour(int lamp) const;
  // The activity lamp: yellow while a read runs (and after a failed one),
  // then dark green and lime by turns, one change per good read.
  uint32_t ShapeInfoColour() const { return shape_info_colour_; }

  QTableWidget* StringGrid1 = nullptr;
  QListWidget* ListBoxMsg = nullptr;
  QPushButton* SpeedButtonRenew = nullptr;
  QLabel* ShapeInfo = nullptr;
  QCheckBox* CheckBoxAuto = nullptr;
  std::array<QPushButton*, 15> Leds{};
  std::array<std::array<QAction*, 2>, 3> mOutputs{};  // "Включить", "Выключить" of DO1..DO3
  QAction* mUpdatePO = nullptr;
  QAction* mAbout = nullptr;
  QAction* mTest = nullptr;
  QAction* mRestart = nullptr;
  QAction* mMessages = nullptr;
  QAction* mWindowAddress = nullptr;
  QAction* mChangeAddress = nullptr;
  QAction* mTimeout = nullptr;
  QAction* mSerial = nullptr;
  QAction* mDate = nullptr;
  QAction* mModuleSpeed = nullptr;
  std::array<QAction*, 7> mSpeed{};

 protected:
  void Tick() override;
  void FormClose() override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildMenus(class QMenuBar* bar);
  void FillGrid();
  void SetShapeInfo(uint32_t colour);
  void ShowError(const std::string& text);
  void ShowUpdateMessage(const std::string& text) override;
  void EnableControls(bool on) override;
  void Fw4087Finished() override { ReadModule(); }
  std::string Section() const;

  engineering::ZbSession session_;
  SERIAL_LOG journal_;
  std::string update_file_;
  bool used_ = false;
  bool shown_ = false;
  std::array<QAction*, 4> menus_{};
  bool loading_ = false;
  uint32_t shape_info_colour_ = 0xC0C0C0;
  int shape_info_tag_ = 0;
};

// "Скорость обмена": the module's line speed, one of seven.
class TFormBv02Baud final : public QDialog {
 public:
  TFormBv02Baud(QWidget* owner, int item);
  int Item() const;
  std::array<class QRadioButton*, 7> Items{};
};

void RegisterZbWindows();

}  // namespace engineering_ui

#pragma once
// The commands on a talk unit: the unit list's pop-up menu PopupMenuList
// (availability decided from the selected row each time it opens) and the
// train-number items of the menu "Выполнить"; the results the worker hands
// back for them (threshold, restart, hardware, versions, slave settings).

#include <QObject>

#include <cstdint>

#include "intercom/vti_tasks.h"

class QAction;
class QMenu;
class TFormVti;

class VtiUnitCommands final : public QObject {
 public:
  explicit VtiUnitCommands(TFormVti* form);

  // Sets what the menu offers for the selected row; `ctrl`, `shift` the
  // keys held as it opens.
  void PopupMenuListPopup(bool ctrl, bool shift);
  // "Записать номер поезда в N-й состав": reads the consist's present
  // number from its first controller (row 0 or 18) just before it asks;
  // TakeTrainNumber asks once that read has come.
  void WriteTrainNumber(int consist);
  // Job 33's answer for `address`; `read` when the unit answered. The
  // consist write waiting for it asks with the number read, or is refused
  // with a box when the read failed.
  void TakeTrainNumber(uint8_t address, uint16_t number, bool read);

  void EditThreshold(uint8_t address, uint8_t value);
  void OnThresholdSet(uint8_t address, uint8_t value);
  void ShowRestartResult(const std::string& text);
  void ShowHwid(uint8_t address, uint8_t hwid, uint8_t audio);
  void AddHwidLine(uint8_t address, uint8_t hwid, uint8_t audio);
  void ShowVersion();
  void ShowPanelVersion();
  void ShowSlaveSetup(uint8_t address, const intercom::VtiMemoryBlock& block);

  QMenu* PopupMenuList = nullptr;
  QAction* pmSerNum = nullptr;
  QAction* pmProdDate = nullptr;
  QAction* pmSetPorog = nullptr;
  QAction* pmSound = nullptr;
  QAction* pmTK = nullptr;
  QAction* pmTKresult = nullptr;
  // Set by "Результат тест-контроля..." until the answer of its poll.
  bool AskTkResult = false;
  // A poll's copy (address, command, data, two answer bytes, flags): the
  // box with the test-control result when it was asked for.
  void TakeTkResult(const uint8_t (&copy)[6]);
  QAction* mStartSpeak = nullptr;
  QAction* pmRestart = nullptr;
  QAction* pmHwId = nullptr;
  QAction* pmHwIdAll = nullptr;
  QAction* pmVerPO = nullptr;
  QAction* pmReadAllVerPO = nullptr;
  QAction* mSlaveSetup = nullptr;
  QAction* pmReadTrainNum = nullptr;
  QAction* pmListMicrosoftEcxel = nullptr;
  QAction* mWriteTrainNum1 = nullptr;
  QAction* mWriteTrainNum2 = nullptr;

 private:
  // The selected row, -1 when none.
  int Row() const;
  bool Present(int row) const;
  bool IsVti(int row) const;
  void Queue15Then33(uint8_t address, const intercom::VtiMemoryBlock& block);

  TFormVti* form_;
  // The consist whose train-number write waits for its present number (0:
  // none).
  int asked_consist_ = 0;
};

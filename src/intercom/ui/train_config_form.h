#pragma once
// TFormVtiFromServer, "Настройка конфигурации "От сервера"": the editor of
// the train's talk-unit list that a controller keeps when the dispatch
// server configures the train. The engineer edits the list in a grid,
// builds it from the standard trains, saves and opens ".srv" files, and
// writes it into the controller on the serial line or a slave controller
// (after the checks), or reads it back; the transfers are the tool
// window's jobs.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "intercom/train_config.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QTableWidget;

class TFormVtiFromServer final : public QDialog {
 public:
  TFormVtiFromServer(QWidget* owner, intercom::VTI_TRAIN_PU_LIST* list);
  ~TFormVtiFromServer() override;

  // Calls into the tool window (unset: nothing happens).
  std::function<void(uint8_t)> WritePanelList;
  std::function<void(uint8_t)> ReadPanelList;
  std::function<std::vector<uint8_t>()> ListSlaveVtis;

  void ShowVtiAddress(const std::string& text);
  void ShowList();
  // The checks in order; the first failure is shown and selected.
  bool ValidateAndWrite(uint8_t address);
  void AppendEntry();
  void AddTemplate(intercom::VTI_TRAIN_PU_LIST::Template kind);

  void mOpenClick();
  void mSaveClick();
  void mSaveAsClick();
  void mReadSlaveClick();
  void SlavemWriteClick();
  void pmAddClick();
  void pmDelClick();
  void pmCopyClick();
  void pmPasteClick();
  void pmCutClick();
  void pmMoveUpClick();
  void pmMoveDownClick();
  // A cell's text typed by the engineer.
  void CellEdited(int row, int column);
  void CellDoubleClicked(int row, int column);

  intercom::VTI_TRAIN_PU_LIST* List = nullptr;
  std::string FileName;
  uint8_t LastSlave = 0;
  intercom::VTI_TRAIN_PU Clipboard{};

  QMenuBar* MainMenu1 = nullptr;
  QAction *mOpen = nullptr, *mSave = nullptr, *mSaveAs = nullptr, *mClose = nullptr;
  QAction *mClearAll = nullptr, *mReverse = nullptr, *mAddStandart5 = nullptr, *mAddStandart7 = nullptr,
          *mAddPremium = nullptr;
  QAction *mLoadVTI = nullptr, *mSaveVTI = nullptr, *mReadSlave = nullptr, *SlavemWrite = nullptr;
  QAction *pmAdd = nullptr, *pmDel = nullptr, *pmCopy = nullptr, *pmPaste = nullptr, *pmCut = nullptr,
          *pmMoveUp = nullptr, *pmMoveDown = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QLabel* StatusBar1[2] = {};

 protected:
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool ChooseSlave(bool write, uint8_t& address);
  bool showing_ = false;
};

// The open window (null when none).
extern TFormVtiFromServer* FormVtiFromServer;

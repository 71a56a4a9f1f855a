#pragma once
// "Настройка платы KTF1": the board's 100 EPROM cells with their ranges,
// units, mnemonics and descriptions; values are edited, saved to and loaded
// from ".ktf" files, compared, and programmed into the board with a
// read-back check. Works through the open board window; closing restarts
// the board.

#include <QDialog>

#include "lines/ktf1_settings.h"

class QListWidget;
class QPushButton;
class QTableWidget;

namespace lines {

class TFKtf1;

class TKtf1Setup final : public QDialog {
 public:
  explicit TKtf1Setup(TFKtf1* board_window);

  void Renew();
  void EditCell(int row);
  void SaveFile();
  void LoadFile();
  void CompareFile();
  void ProgramBoard();
  Ktf1Settings& settings() { return settings_; }

  QTableWidget* StringGrid1 = nullptr;
  QListWidget* ListBox1 = nullptr;

 protected:
  void done(int result) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowValues();
  void ShowMessages();
  TFKtf1* board_window_;
  Ktf1Settings settings_;
  size_t shown_messages_ = 0;
  bool closed_ = false;
};

}  // namespace lines

#pragma once
// The small dialogs around the channel tree:
//   TAddChannelsForm "Добавление каналов на сервер GorKev": the channels of
//     a house recorder's configuration, with whether each is already in the
//     tree, and the adds of the missing ones (or of all) to the server;
//   TCfgChangeForm "Смена адресов каналов": which channel addresses to change
//     into which (eight numbers, digits only);
//   TEgz5PorogForm "Установить порог ": the zone threshold of an ЕГЗ5 in
//     percent of the nominal.
// All three are shown through the modal seam.

#include <QDialog>

#include <string>
#include <vector>

#include "channels/channel_tree.h"
#include "channels/channel_utils.h"

class QLineEdit;
class QPushButton;
class QTableWidget;

class TAddChannelsForm : public QDialog {
 public:
  explicit TAddChannelsForm(QWidget* owner);
  ~TAddChannelsForm() override;

  // Shows the record in the row (made when needed): structID 10 is
  // converted, 34 copied, anything else gives a row of its number and "?".
  // `record` holds at least the record's size for its structID.
  void ToList(int row, const uint8_t* record);
  // "В дерево" (only_missing) and "В дерево все".
  void ToTreeClick(bool only_missing);
  void ToClipboardClick();
  int rowCount() const;

  QTableWidget* Grid = nullptr;
  QPushButton* ClipboardButton = nullptr;
  QPushButton* ToTreeButton = nullptr;
  QPushButton* ToTreeAllButton = nullptr;
  QPushButton* CloseButton = nullptr;

 private:
  std::vector<std::string> types_;
  // One per grid row; structID 0 for a row without a record.
  std::vector<SConfigA4> records_;
};

class TCfgChangeForm : public QDialog {
 public:
  explicit TCfgChangeForm(QWidget* owner);
  QLineEdit* M1Edit = nullptr;
  QLineEdit* M2Edit = nullptr;
  QLineEdit* M3Edit = nullptr;
  QLineEdit* M4Edit = nullptr;
  QLineEdit* A1Edit = nullptr;
  QLineEdit* A2Edit = nullptr;
  QLineEdit* A3Edit = nullptr;
  QLineEdit* A4Edit = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
};

class TEgz5PorogForm : public QDialog {
 public:
  explicit TEgz5PorogForm(QWidget* owner);
  QLineEdit* PorogEdit = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
};

namespace channels_ui {

// The recorder editor's call: the channel records made from a DEVICE.INI,
// one row each, in the add-channels dialog, shown modally.
void ShowAddChannelsDialog(QWidget* owner, const std::vector<SConfigA4>& records);

}  // namespace channels_ui

#pragma once
// "Список дополнительных блоков ТДВ-Э": the extra TDV-E receivers (objects
// of the object list and their TDV-E addresses) and the remote radio packet
// servers, edited row by row and written to params.ini when it closes.

#include <QDialog>

#include <functional>

#include "radio/bench/tdve_list_rows.h"
#include "radio/receiver_lists.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QWidget;
class TFastIniFile;

// The test window of a radio packet server connection: runs modally on
// `entry`, into whose name it may put the name the server reports. The
// radio packet transport installs it; without it "Проверить" is disabled.
using RadioServerTester = std::function<void(QWidget* owner, radio::RADIOCLIENT_ENTRY& entry)>;
RadioServerTester SetRadioServerTester(RadioServerTester tester);

class TTdveLst : public QDialog {
 public:
  // `ini`: params.ini (the program's ParamsIni when null).
  explicit TTdveLst(QWidget* owner, TFastIniFile* ini = nullptr);

  void StringGrid1Click();
  void StringGrid2Click();
  void ListBoxConnDblClick();
  void BitBtnDeleteClick();
  void BitBtnDelServerClick();
  void BitBtnTestServerClick();
  const radio::TdveListRows& rows() const { return rows_; }

  QTabWidget* PageControl1;
  QTableWidget* StringGrid1;
  QTableWidget* StringGrid2;
  QWidget* PanelConn;
  QListWidget* ListBoxConn;
  QLineEdit* EditAdr;
  QCheckBox* CheckBoxAuto;
  QPushButton* BitBtnDelete;
  QWidget* PanelClient;
  QLineEdit* EditClientName;
  QLineEdit* EditClientIp;
  QLineEdit* EditClientLogin;
  QLineEdit* EditClientPassword;
  QPushButton* BitBtnTestServer;
  QPushButton* BitBtnDelServer;
  QPushButton* BitBtnClose;

 protected:
  void done(int result) override;

 private:
  void ShowRows();
  void PaintRows();
  int Row1() const;
  int Row2() const;
  void SetTdveCell(int column, const std::string& text);
  void SetServerCell(int column, const std::string& text);

  TFastIniFile* ini_;
  radio::TdveListRows rows_;
  // The stored lists were refused: they are not written back.
  bool lists_refused_ = false;
  bool filling_ = false;
};

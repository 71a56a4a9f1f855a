#pragma once
// "Поиск: ..." -- the devices found on the line of the current site's
// controller, each marked against the site's equipment table; the list is
// kept in the site's "find.csv" when the window closes (or the program
// quits while it is open).

#include <QMainWindow>

#include "site/found_device.h"

#include <cstdint>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

class TSearchForm : public QMainWindow {
 public:
  // `by_table`: the site's connection kind has an equipment table.
  TSearchForm(QWidget* owner, bool by_table, int site_index);
  ~TSearchForm() override;

  // Replaces the found-device list with the site's "find.csv".
  bool LoadFromCsv();
  // Writes the listed devices, in the list's order, to the site's "find.csv"
  // through a temporary file and a rename: a failed write leaves the
  // previous file whole and gives false, the reason's errno in `error`.
  bool SaveToCsv(int* error = nullptr);
  void FillList();
  // True with an open controller connection; otherwise "Нет подключения !".
  bool CheckConnected();
  // A click on column `column`'s header.
  void ListViewColumnClick(int column);
  // The sort direction of the next header click, shared by every search
  // window of the program (-1 at program start: descending).
  static int SortDirection();
  // "Адрес...": a new line address for the focused device, refused when
  // something answers there already.
  void aAddrExecute();
  // "Тест..." (Enter and a double click in the list too): the test window
  // of the focused device by its kind; the generic command window for a
  // kind without one. The controller's line poll is off meanwhile on a
  // connection with an equipment table.
  void aTestExecute();
  // "Ручной...": the generic command window on the focused device's
  // address, or on 255 without a focused row.
  void aManualTestExecute();
  // "Настройка...": the setup window a family registered for the block's
  // kind, else the line blocks' own, with the connection held and the
  // controller's line poll off meanwhile.
  void aSetupExecute();
  // "Сканер....": the line threshold scanner on the focused device.
  void aScanerExecute();
  // "Разговор..." (list menu): the talk window on the focused device, over
  // a connection that carries talk (ФНВ-М, ФНВ-МЕ) only.
  void pmSpeakClick();
  // "Приборы": the menu of the instruments behind a line adapter, at the
  // mouse cursor.
  void aDevicesExecute();
  // "Прошить...": firmware for the selected devices of one ID.
  void aFirmwareExecute();
  // "Звук...": a raw memory image (a sound phrase) written into the
  // selected devices or verified.
  void aSoundExecute();
  // "Показать серийные номера": every device's serial number read anew.
  void pmSerNumClick();
  // "Записать серийный номер ...": a serial number for the focused device;
  // a valid one is kept unless Ctrl and Shift are held.
  void pmWriteSerNumClick();
  // "Обнулить каналы ГПН-2": the counting channels of the selected ГПН-2
  // devices, with the report shown afterwards.
  void pmClearGpn2Click();
  // "Адрес доп. блока при перепрошивке ЛБН".
  void pmFictiveAdrClick();
  // The addresses of the selected rows in list order, each once (a device
  // found by both search passes has a row for each).
  std::vector<uint8_t> SelectedAddresses() const;
  uint8_t ExtraBlockAddress() const { return extra_block_; }

  // "Создать": the site's equipment table from the found devices.
  void aCreateExecute();
  void CopyToClipboard();

  QTreeWidget* ListView = nullptr;
  QAction* aTest = nullptr;
  QAction* aManualTest = nullptr;
  QAction* aSetup = nullptr;
  QAction* aAddr = nullptr;
  QAction* aCreate = nullptr;
  QAction* aFirmware = nullptr;
  QAction* aSound = nullptr;
  QAction* aDevices = nullptr;
  QAction* aScaner = nullptr;
  QAction* aCopyToClipboard = nullptr;
  QAction* pmSpeak = nullptr;
  QMenu* DevicesMenu = nullptr;
  QAction* pmSerNum = nullptr;
  QAction* pmWriteSerNum = nullptr;
  QAction* pmClearGpn2 = nullptr;
  QAction* pmFictiveAdr = nullptr;
  int RememberedAddress() const { return remembered_address_; }
  // The program was started for one device window ("-connect" on its
  // command line): the first showing runs "Тест..." on the focused row, as
  // it does when Ctrl is held.
  bool test_at_first_show = false;
  int SiteIndex() const { return site_index_; }
  // The focused row's record; false after the error box "Выделите датчик !"
  // or "Список поиска пуст !".
  bool FocusedDevice(SRufDevice* device);
  // The focused row's record when it is a line adapter; false after the
  // information box "Выделите датчик !", "Список поиска пуст !" or
  // "Выберите ДРБФ !".
  bool SelectedDrbf(SRufDevice* device);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillItem(QTreeWidgetItem* item, int position, int record);
  std::string CsvPath() const;
  // The focused row's address and record; false (after the box) without.
  bool FocusedDevice(QTreeWidgetItem** item, SRufDevice* device);
  // Fills the rows of `addresses` again.
  void RefillRows(const std::vector<uint8_t>& addresses);
  // Shows "procha.txt" in the text viewer, not modal.
  void ShowUploadReport();
  // Ctrl and Shift both held.
  static bool OverrideHeld();
  // Keeps the list in "find.csv" once, as the window closes or the program
  // quits: a failed write is shown to the operator in the error box, or
  // only written to the program's log while the program quits.
  void KeepListOnce(bool quitting);

  bool by_table_;
  int site_index_;
  int remembered_address_ = 0;
  uint8_t extra_block_ = 0;
  bool first_show_ = true;
  bool list_kept_ = false;
};

namespace lines {

// The main window's search command on site `site_index`: scans the line of
// the current connection and opens the window on what answered.
void FindLineDevices(QWidget* owner, int site_index);
// The main window's view command: the window on the site's "find.csv".
void ViewFoundDevices(QWidget* owner, int site_index);

}  // namespace lines

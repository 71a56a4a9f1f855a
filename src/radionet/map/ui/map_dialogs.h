#pragma once
// The radio map's five small windows: the find window "Поиск" (TMapFind),
// the information window "Информация" (TMapInfo), the map settings dialog
// "Настройки карты" (TMapSetupForm), the polling-server connection dialog
// "Подключение к FendaKop" (TSelFeKop) and the radio block choice window
// "Выбор" (TSelRadioBlock). Each has a program-wide pointer, set while it
// exists; the modeless ones are made on first use and reused.
//
// The map window needs one call: InstallMapDialogs(map) after it is built.
// It joins the commands "Поиск...[Ctrl+F]", "Настройки...[F12]", "Получить
// статистику ФНВ-ПК-RF..." (F6), "Открыть XML файл...", "Расположить в этой
// точке ...", the two automatic placements, the information window of tiles
// and links, the statistics' timer tick and the closing of the map.
//
// Each window also has a function of its own, taking plain values, for a
// caller without a map window:
//   ShowMapFind(owner, find)             find(text) on "Найти"
//   ShowMapInfo(owner, lines)            the lines, first one selected
//   RunMapSetupDialog(owner, setup)      edits MAPSETUP; which fields changed
//   RunFendaKopDialog(owner, connection) the chosen server; false: cancelled
//   ShowSelRadioBlock(owner, host)       the choice list and "OK"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "radionet/map/fk_stat_thread.h"
#include "radionet/map/map_dialogs_model.h"
#include "radionet/map/map_setup.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class TFormMap;
class TFrameRadioBlock;

// "Поиск": a small tool window above the map.
class TMapFind final : public QWidget {
 public:
  TMapFind(QWidget* owner, std::function<void(const std::string&)> find);
  ~TMapFind() override;
  QLineEdit* EditFind;
  QPushButton* ButtonFind;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::function<void(const std::string&)> find_;
};
extern TMapFind* MapFind;

// "Информация": the lines of a tile or a link; Esc closes it.
class TMapInfo final : public QWidget {
 public:
  explicit TMapInfo(QWidget* owner);
  ~TMapInfo() override;
  void SetLines(const std::vector<std::string>& lines);
  QListWidget* ListBox1;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};
extern TMapInfo* MapInfo;

// "Настройки карты": tabs "Вид" and "Подложка".
class TMapSetupForm final : public QDialog {
 public:
  TMapSetupForm(QWidget* owner, const MAPSETUP& setup);
  ~TMapSetupForm() override;
  QButtonGroup* RadioGroupLinkType;
  QButtonGroup* RadioGroupBlockSize;
  QCheckBox* CheckBoxPodlogka;
  QPushButton* ButtonOk;
  QPushButton* ButtonCancel;
};
extern TMapSetupForm* MapSetupForm;

// "Подключение к FendaKop": the server, its port and thread, the recent ones.
class TSelFeKop final : public QDialog {
 public:
  explicit TSelFeKop(QWidget* owner);
  ~TSelFeKop() override;
  QLineEdit* EditName;
  QLineEdit* EditIp;
  QComboBox* ComboBoxPort;
  QComboBox* ComboBoxThread;
  QListWidget* ListBox1;
  QPushButton* ButtonOk;
  QPushButton* ButtonCancel;
  // The recent servers as the dialog holds them (written on OK).
  radionet::FendaKopRecords Records;
  // The record chosen by OK.
  radionet::FK_DESCRIPTION Chosen;

  void ListClicked(int row);
  // Popup command "Удалить" on the selected line.
  void DeleteSelected();
  // "OK": false (and the dialog stays) when the address is empty or the
  // settings file cannot be written.
  bool Accept();

 private:
  void FillList();
  void FillControls(int index);
};
extern TSelFeKop* SelFeKop;

// What the choice window needs of the map.
struct SelRadioBlockHost {
  std::function<std::vector<std::string>(int category)> lines;
  std::function<void(const std::string& text)> place;
  std::function<void()> closed;
};

// "Выбор": a tile chosen from a list is placed at the map's pin.
class TSelRadioBlock final : public QWidget {
 public:
  TSelRadioBlock(QWidget* owner, SelRadioBlockHost host);
  ~TSelRadioBlock() override;
  QLineEdit* EditFind;
  QPushButton* ButtonOk;
  QComboBox* ComboBoxType;
  QListWidget* ListBox1;
  void FillList();
  void Ok();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  SelRadioBlockHost host_;
};
extern TSelRadioBlock* SelRadioBlock;

namespace radionet_ui {

TMapFind* ShowMapFind(QWidget* owner, std::function<void(const std::string&)> find);
TMapInfo* ShowMapInfo(QWidget* owner, const std::vector<std::string>& lines);

struct MapSetupChanges {
  bool accepted = false;
  bool show_picture = false;
  bool block_size = false;
  bool link_type = false;
};
// Changed fields are stored into `setup`.
MapSetupChanges RunMapSetupDialog(QWidget* owner, MAPSETUP& setup);
// True when closed with OK: `connection` is the chosen server, and the
// recent servers were written into params.ini.
bool RunFendaKopDialog(QWidget* owner, radionet::FK_DESCRIPTION& connection);
TSelRadioBlock* ShowSelRadioBlock(QWidget* owner, SelRadioBlockHost host);

// The map window's operations these windows use.
TFrameRadioBlock* MapFindTile(TFormMap& map, const std::string& text);
void MapFindAndMark(TFormMap& map, const std::string& text);
std::vector<std::string> MapTileList(TFormMap& map, int category);
void MapPlaceTileAtPoint(TFormMap& map, const std::string& text);
// "Настройки...": the dialog, then what changed is applied to the map.
void MapSettings(TFormMap& map);

void InstallMapDialogs(TFormMap& map);

}  // namespace radionet_ui

#pragma once
// TMainForm: the program's main window. It fixes the folders and opens the
// per-window settings at construction, reads the program settings and the
// site list at start-up, shows the sites in its list view, connects to the
// selected site's controller and disconnects, and shows the status line
// (panel 0) and the connected controller's version (panel 1). Closing it
// ends the program; it refuses to close, and to disconnect, while the
// current connection's busy marker is set.

#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/update_check.h"
#include "site/site_list.h"

class QAction;
class QCloseEvent;
class QGroupBox;
class QLabel;
class QMenu;
class QTimer;
class QToolButton;
class QTreeWidget;
class Tform_devices;
struct SStartupSwitches;

namespace shell {
class TMainFormServices;
}

class TMainForm final : public QMainWindow {
  Q_OBJECT

 public:
  // Fixes ProgramFolder and DataFolder (`program_folder` stands in for the
  // executable's folder in tests), the log and position file names, the
  // interface language, opens ParamsIni on "params.ini" (created when
  // missing) with its [UPDATE] Auto flag, and writes the start of work into
  // the program log and the operator log.
  explicit TMainForm(const std::string& program_folder = std::string());
  // Deletes a remaining connection, writes the end of work into both logs
  // and destroys ParamsIni (written back when it changed).
  ~TMainForm() override;

  // The start-up routine: settings and site list, then the list's column
  // widths and the window's placement from ParamsIni.
  void Startup();
  // The start-up switches at the first showing: "obj<n>" selects site n,
  // "-connect" connects to the selected site and opens the line search on
  // its kept list ("Список найденных датчиков ..."); each switch of a part of the
  // program not yet installed is reported in an error box and the program
  // goes on.
  void RunStartupSwitches();
  // [SETUP], [PORTS] and the site list (ReadProgramSettings), then the list
  // view.
  void ReadSettings();
  // Under the wait cursor: [SETUP] and the site list (SaveProgramSettings);
  // with `flag` a roll-back copy of "ormix.ini" first. False when writing
  // failed.
  bool SaveSettings(bool flag);

  // Fills the list view from the site list (program mode 2: only the
  // ФНВ-[Т/М/МЕ/ПК] kinds). Each item's data is its site index.
  void FillSiteList();
  // Site index of the selected item; -1 when none.
  int SelectedSiteIndex() const;
  void SelectSite(int site_index);

  // Replaces the current connection by one for the site (ConnectToSite,
  // siteio/site_connection.h) under the wait cursor: status "Соединяемся...
  // Ждите." while it connects, then the result in the status line and the
  // version in panel 1. With `interactive` a failure is also shown in an
  // error box. True when connected (main_form_connect.cpp).
  bool ConnectObject(int site_index, bool interactive);
  // Connect to the selected site ("Подключение").
  void aConnectExecute();
  // "Отключение": nothing while the connection is busy; otherwise deletes
  // it, ConnectedSiteIndex -1, status "ОК", panel 1 cleared, the site list
  // enabled again and the connect action back on the tool button.
  void aDisconnectExecute();
  // "Настройки ...": the settings dialog; OK makes its values the program's
  // and writes [SETUP] (every other section of "ormix.ini" keeps its bytes).
  void aSetupExecute();
  // "О программе ...".
  void aAboutExecute();

  // ---- Help (main_form_help.cpp) ----
  // "Совет дня ...": the next line of "tips.txt" of the program folder.
  void aShowTipExecute();
  // "Руководство пользователя ...", "История версий ...": "doc/manual.pdf"
  // and "doc/history.txt" of the program folder with the desktop's viewer.
  void aViewManualExecute();
  void aVersionHistoryExecute();
  // The document that describes the source table ("doc/pelvoka.pdf" of the
  // program folder) with the desktop's viewer; the source-table editor asks for it.
  void aViewPelvokaExecute();
  // "Проверить обновления ...": CheckForUpdate with its boxes.
  void aCheckUpdateExecute();
  // Fetches the update list ([UPDATE] Url of params.ini) and tells of a
  // newer version and where to get it; never downloads or runs anything
  // else. `interactive` also reports failures and "no newer version" in a
  // box (the automatic check only logs them). True when a newer one exists.
  bool CheckForUpdate(bool interactive);
  // The one-second timer: starts the automatic check once when it is due.
  void SecondTimerTick();
  // The clock the timer reads (ms since start); tests give their own.
  void SetClock(std::function<int64_t()> clock);
  // Update checks run so far.
  int UpdateChecks() const { return update_checks_; }

  // ---- Sites (main_form_objects.cpp) ----
  // "Добавить объект...": the site dialog on a new record with the folder
  // following the name; OK adds the site (AddObject).
  void aAddObjectExecute();
  // "Параметры объекта ...": the dialog on the selected site; with two or
  // more sites checked, in group mode on a copy of the first checked site,
  // and the edited fields go to every checked site. The list is saved.
  void aEditObjectExecute();
  // "Удалить объект ...": asks first; removes the selected site from the
  // list (its folder stays) and saves the list.
  void aDeleteObjectExecute();
  // Adds a site (at most 38: beyond that the error box
  // "Объектов не может быть более %d !"), makes its folder, writes its
  // "object.par" and, with `save`, saves the site list. False when refused.
  bool AddObject(const SObjectRecord& record, bool save);
  // Refreshes the site's line of the list view.
  void UpdateObjectItem(int site_index);
  // Refreshes the connection panel (panel 1) for the site when it is the
  // connected one.
  void ShowConnectionInfo(int site_index);
  // Stores the controller's version record and 16-bit value (the zone count)
  // into the site record and its "object.par".
  bool SaveObjectVersion(int site_index, const SFnvVersion& version, uint16_t value);
  // Stores the controller's table checksums and the zones' checksum stamp.
  bool SaveObjectChecksums(int site_index, const SFnvChecksums& checksums, const SFnvStamp& zone_checksum);
  // Stores the line interface unit's version record.
  bool SaveObjectOmvrVersion(int site_index, const SOmvrVersion& version);
  // Site indices of the checked items, in list order.
  std::vector<int> CheckedSiteIndices() const;
  // "Чтение таблицы оборудования": reads the connected controller's equipment
  // table and rewrites the site's "object.cfg" (main_form_table_read.cpp).
  void aReadTableExecute();
  // The program editor's and the generator's request after a saved change
  // (kWriteProgramMessage): compiles the connected site's "object.src" and
  // writes the program into its controller (main_form_program.cpp). Only
  // when the selected site is the connected one; otherwise the status line
  // says there is no connection.
  void WriteObjectProgram();

  // Gives the window the program's caption: product mark, version and the
  // name of the interface mode.
  void UpdateCaption(QWidget* window);
  // Marks the mode in use in "Режим".
  void MarkModeInUse();

  // Panel 0 (ShowStatus), repainted at once.
  void SetStatusText(const QString& text);
  QString StatusText() const;
  // Panel 1: the connected controller's version.
  QString VersionText() const;

  // [UPDATE] Auto of params.ini, read by the constructor.
  bool AutoUpdate() const { return auto_update_; }

  // Controls (object names as the members).
  QGroupBox* ObjectsGroupBox = nullptr;
  QTreeWidget* ListView = nullptr;
  QLabel* StatusPanel0 = nullptr;
  QLabel* StatusPanel1 = nullptr;
  QToolButton* ConnectButton = nullptr;
  QMenu* FileMenu = nullptr;
  QMenu* HelpMenu = nullptr;
  QAction* aConnect = nullptr;
  QAction* aDisconnect = nullptr;
  QAction* aExit = nullptr;
  QAction* aSetup = nullptr;
  QAction* aAbout = nullptr;
  QAction* aShowTip = nullptr;
  QAction* aViewManual = nullptr;
  QAction* aVersionHistory = nullptr;
  QAction* aCheckUpdate = nullptr;
  QTimer* SecondTimer = nullptr;
  QMenu* FnvMenu = nullptr;
  QAction* aReadTable = nullptr;
  QMenu* ConfigMenu = nullptr;
  QAction* aAddObject = nullptr;
  QAction* aEditObject = nullptr;
  QAction* aDeleteObject = nullptr;
  QMenu* ModeMenu = nullptr;
  QAction* aChangeMode = nullptr;
  QAction* aFnvMode = nullptr;
  QAction* aFnvTMode = nullptr;
  QAction* aMainFont = nullptr;

  // ---- Instrument mode (main_form_instruments.cpp) ----
  // "Режим приборов": sets the instrument-mode setting, saves the settings
  // (no roll-back copy), docks the instrument list window on this window,
  // shows it and hides this one.
  void aChangeModeExecute();
  // Enters instrument mode without saving (start-up).
  void EnterInstrumentMode();
  // Leave instrument mode into the interface mode ФНВ-[RS/ТП/Е] (program
  // mode 0) or ФНВ-[Т/М/МЕ/ПК] (program mode 2); the setting is saved.
  void aFnvModeExecute();
  void aFnvTModeExecute();
  // "Шрифт ...": the font dialog on the site list's font; the chosen font
  // becomes the font of the site list and of the instrument list.
  void aMainFontExecute();
  // Shows the window the program starts with: the instrument list when the
  // instrument-mode setting is on or a start-up switch asks for it, this
  // window otherwise.
  void ShowAtStart();

  // Top-level menus, by their index in the English caption table.
  enum MenuIndex {
    kFileMenu = 1,
    kModeMenu = 2,
    kFnvMenu = 3,
    kConfigMenu = 4,
    kDevicesMenu = 8,
    kAdditionalMenu = 9,
    kHelpMenu = 10
  };
  // The top-level menu of that index, made in its place on first use; each
  // subsystem's Build...Actions (main_form_<subsystem>.cpp, called from
  // BuildWindow) adds its entries to it. Null for an index without a row.
  QMenu* TopMenu(int english_index);
  // An action of the window with its caption and object name, running the
  // handler when triggered.
  QAction* NewAction(const char* caption, const char* name, void (TMainForm::*handler)());
  // An action of the window added to `menu` (when given), running `run` when
  // triggered: the entries of the subsystems' menus.
  QAction* AddMenuAction(QMenu* menu, const char* name, const QString& caption, std::function<void()> run);
  // The same with a UTF-8 caption, for an entry that opens a window of the
  // selected site (`entry` gets this window as owner and the site index).
  QAction* AddSiteAction(QMenu* menu, const char* name, const char* caption, void (*entry)(QWidget*, int));

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Enter in the site list connects, as a double click does.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Window messages posted to the main window (kWriteProgramMessage).
  bool event(QEvent* event) override;

 private:
  // Changes a site record, saves its "object.par" and refreshes its list row.
  bool SaveObjectRecord(int site_index, const std::function<void(SObjectRecord&)>& change);
  void BuildWindow();
  // The controller menu with the table read (main_form_table_read.cpp).
  void BuildTableReadActions();
  // The help menu's entries and the second timer (main_form_help.cpp).
  void BuildHelpActions();
  // The site menu entries (main_form_objects.cpp).
  void BuildObjectActions();
  // The mode menu and the instrument list window (main_form_instruments.cpp).
  void BuildInstrumentActions();
  // The instrument list window with the main window's entries its menus
  // and tool bar repeat; made hidden on its first use (entering instrument
  // mode), after every subsystem added its entries.
  void BuildInstrumentListWindow();
  Tform_devices* InstrumentListWindow();
  // The tools the start-up switches open once the instrument list shows
  // ("-tnz", "-vti", "-modbus", in that order); after the TNZ or the
  // talk-unit window the program ends.
  void RunStartupTools(const SStartupSwitches& switches);
  void SetInterfaceMode(int32_t program_mode);
  void SetConnectedLook(bool connected);

  // What windows ask of the main window, installed while it lives.
  std::unique_ptr<shell::TMainFormServices> services_;
  bool auto_update_ = false;
  std::function<int64_t()> clock_;
  TUpdateSchedule update_schedule_{false};
  int update_checks_ = 0;
  int next_tip_ = 0;
};

// The main window while it exists.
extern TMainForm* MainForm;

namespace shell {

// The program's version text ("0.1.0").
const char* ProgramVersionText();

}  // namespace shell

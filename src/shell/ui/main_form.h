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

#include <string>

class QAction;
class QCloseEvent;
class QGroupBox;
class QLabel;
class QMenu;
class QToolButton;
class QTreeWidget;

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
  // shell/site_connection.h) under the wait cursor: status "Соединяемся...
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
  // "О программе ...".
  void aAboutExecute();
  // "Чтение таблицы оборудования": reads the connected controller's equipment
  // table and rewrites the site's "object.cfg" (main_form_table_read.cpp).
  void aReadTableExecute();

  // Gives the window the program's caption: product mark, version and the
  // name of the interface mode.
  void UpdateCaption(QWidget* window);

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
  QAction* aAbout = nullptr;
  QMenu* FnvMenu = nullptr;
  QAction* aReadTable = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Enter in the site list connects, as a double click does.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildWindow();
  // The controller menu with the table read (main_form_table_read.cpp).
  void BuildTableReadActions();
  void SetConnectedLook(bool connected);

  bool auto_update_ = false;
};

// The main window while it exists.
extern TMainForm* MainForm;

namespace shell {

// The program's version text ("0.1.0").
const char* ProgramVersionText();

}  // namespace shell

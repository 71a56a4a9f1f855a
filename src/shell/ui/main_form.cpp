#include "shell/ui/main_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controllers/controller_kinds.h"
#include "foundation/fast_ini_file.h"
#include "foundation/interface_language.h"
#include "foundation/message_log.h"
#include "foundation/program_globals.h"
#include "foundation/ui/wait_cursor.h"
#include "link/connection_kinds.h"
#include "services/current_connection.h"
#include "services/operator_log.h"
#include "shell/settings.h"
#include "shell/site_connection.h"
#include "shell/startup.h"
#include "site/site_list.h"

#ifndef ORMIX_VERSION_TEXT
#define ORMIX_VERSION_TEXT "0.0.0"
#endif

TMainForm* MainForm = nullptr;

const char* shell::ProgramVersionText() { return ORMIX_VERSION_TEXT; }

namespace {

// Columns of the site list.
enum SiteColumn { kColNumber = 0, kColName, kColConnection, kColFolder, kColCount };

QString MenuCaption(const char* russian, int english_index) {
  if (EnglishUi) {
    std::string text;
    LoadEnglishString(text, english_index);
    return QString::fromStdString(text);
  }
  return QString::fromUtf8(russian);
}

}  // namespace

TMainForm::TMainForm(const std::string& program_folder) : QMainWindow(nullptr) {
  setObjectName("MainForm");
  MainForm = this;
  shell::InitProgramFolders(program_folder);
  DetectEnglishUi();
  // Loading creates the file empty when it is missing.
  delete ParamsIni;
  ParamsIni = new TFastIniFile(DataFolder + "params.ini");
  auto_update_ = ParamsIni->ReadBool("UPDATE", "Auto", false);
  // The controller family's connection kinds, before the site list is shown.
  controllers::RegisterControllerConnectionKinds();
  WriteLog("INFO\tНачало работы программы %s %s", ApplicationTitle.c_str(), shell::ProgramVersionText());
  LogOperator("Начало работы программы %s %s", ApplicationTitle.c_str(), shell::ProgramVersionText());
  BuildWindow();
  UpdateCaption(this);
}

TMainForm::~TMainForm() {
  shell::DeleteCurrentConnection();
  WriteLog("INFO\tЗавершение работы программы");
  LogOperator("Завершение работы программы");
  delete ParamsIni;
  ParamsIni = nullptr;
  if (MainForm == this) MainForm = nullptr;
}

void TMainForm::BuildWindow() {
  aConnect = new QAction(QString::fromUtf8("Подключение"), this);
  aConnect->setObjectName("aConnect");
  aDisconnect = new QAction(QString::fromUtf8("Отключение"), this);
  aDisconnect->setObjectName("aDisconnect");
  aExit = new QAction(QString::fromUtf8("Выход"), this);
  aExit->setObjectName("aExit");
  aAbout = new QAction(QString::fromUtf8("О программе ..."), this);
  aAbout->setObjectName("aAbout");
  connect(aConnect, &QAction::triggered, this, [this] { aConnectExecute(); });
  connect(aDisconnect, &QAction::triggered, this, [this] { aDisconnectExecute(); });
  connect(aExit, &QAction::triggered, this, [this] { close(); });
  connect(aAbout, &QAction::triggered, this, [this] { aAboutExecute(); });

  FileMenu = menuBar()->addMenu(MenuCaption("&Файл", 1));
  FileMenu->setObjectName("FileMenu");
  FileMenu->addAction(aConnect);
  FileMenu->addAction(aDisconnect);
  FileMenu->addSeparator();
  FileMenu->addAction(aExit);
  HelpMenu = menuBar()->addMenu(MenuCaption("По&мощь", 10));
  HelpMenu->setObjectName("HelpMenu");
  HelpMenu->addAction(aAbout);
  BuildTableReadActions();

  auto* tool_bar = addToolBar(QString::fromUtf8("Панель"));
  tool_bar->setObjectName("ToolBar");
  tool_bar->setMovable(false);
  ConnectButton = new QToolButton(tool_bar);
  ConnectButton->setObjectName("ConnectButton");
  ConnectButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
  tool_bar->addWidget(ConnectButton);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  ObjectsGroupBox = new QGroupBox(QString::fromUtf8("Объекты"), central);
  ObjectsGroupBox->setObjectName("ObjectsGroupBox");
  auto* group_layout = new QVBoxLayout(ObjectsGroupBox);
  ListView = new QTreeWidget(ObjectsGroupBox);
  ListView->setObjectName("ListView");
  ListView->setColumnCount(kColCount);
  ListView->setHeaderLabels({QString::fromUtf8("№"), QString::fromUtf8("Объект"), QString::fromUtf8("Подключение"),
                             QString::fromUtf8("Папка")});
  ListView->setRootIsDecorated(false);
  ListView->setUniformRowHeights(true);
  ListView->setAllColumnsShowFocus(true);
  ListView->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView->setColumnWidth(kColNumber, 40);
  ListView->setColumnWidth(kColName, 240);
  ListView->setColumnWidth(kColConnection, 260);
  ListView->setColumnWidth(kColFolder, 260);
  connect(ListView, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (CurrentConnection == nullptr) aConnectExecute();
  });
  ListView->installEventFilter(this);
  group_layout->addWidget(ListView);
  layout->addWidget(ObjectsGroupBox);
  setCentralWidget(central);

  StatusPanel0 = new QLabel(this);
  StatusPanel0->setObjectName("StatusPanel0");
  StatusPanel1 = new QLabel(this);
  StatusPanel1->setObjectName("StatusPanel1");
  StatusPanel1->setMinimumWidth(220);
  statusBar()->addWidget(StatusPanel0, 1);
  statusBar()->addPermanentWidget(StatusPanel1);

  resize(900, 600);
  SetConnectedLook(false);
}

void TMainForm::SetConnectedLook(bool connected) {
  ListView->setEnabled(!connected);
  ObjectsGroupBox->setEnabled(!connected);
  aConnect->setEnabled(!connected);
  aDisconnect->setEnabled(connected);
  ConnectButton->setDefaultAction(connected ? aDisconnect : aConnect);
}

void TMainForm::UpdateCaption(QWidget* window) {
  if (!window) return;
  const char* mode = InstrumentMode    ? "Режим приборов"
                     : ProgramMode == 2 ? "Режим ФНВ-[Т/М/МЕ/ПК]"
                                        : "Режим ФНВ-[RS/ТП/Е]";
  window->setWindowTitle(QString::fromStdString(ApplicationTitle) + " " + shell::ProgramVersionText() + " - " +
                         QString::fromUtf8(mode));
}

void TMainForm::Startup() {
  ReadSettings();
  UpdateCaption(this);
  ParamsIni->LoadForm(this);
  ParamsIni->LoadListView(ListView);
  if (ListView->topLevelItemCount() > 0) ListView->setCurrentItem(ListView->topLevelItem(0));
}

void TMainForm::ReadSettings() {
  shell::ReadProgramSettings();
  FillSiteList();
}

bool TMainForm::SaveSettings(bool flag) {
  TWaitCursor wait;
  try {
    return shell::SaveProgramSettings(flag);
  } catch (...) {
    return false;
  }
}

void TMainForm::FillSiteList() {
  const int selected = SelectedSiteIndex();
  ListView->clear();
  for (int i = 0; i < SiteCount && i < kMaxObjects; ++i) {
    const SObjectRecord& record = SiteRecords[static_cast<size_t>(i)];
    if (ProgramMode == 2 && !IsModeTwoObjectType(record.ConnectionKind)) continue;
    std::string description;
    DescribeObjectConnection(record, description);
    auto* item = new QTreeWidgetItem(ListView);
    item->setText(kColNumber, QString::number(i + 1));
    item->setText(kColName, QString::fromStdString(record.Name));
    item->setText(kColConnection, QString::fromStdString(description));
    item->setText(kColFolder, QString::fromStdString(record.Folder));
    item->setData(0, Qt::UserRole, i);
  }
  SelectSite(selected);
}

int TMainForm::SelectedSiteIndex() const {
  const QTreeWidgetItem* item = ListView ? ListView->currentItem() : nullptr;
  if (!item || !item->isSelected()) return -1;
  return item->data(0, Qt::UserRole).toInt();
}

void TMainForm::SelectSite(int site_index) {
  for (int row = 0; row < ListView->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = ListView->topLevelItem(row);
    if (item->data(0, Qt::UserRole).toInt() == site_index) {
      ListView->setCurrentItem(item);
      item->setSelected(true);
      ListView->scrollToItem(item);
      return;
    }
  }
}

void TMainForm::SetStatusText(const QString& text) {
  StatusPanel0->setText(text);
  StatusPanel0->repaint();
}

QString TMainForm::StatusText() const { return StatusPanel0->text(); }

QString TMainForm::VersionText() const { return StatusPanel1->text(); }

void TMainForm::aAboutExecute() { ShowInfoMessage("%s %s", ApplicationTitle.c_str(), shell::ProgramVersionText()); }

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListView && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (CurrentConnection == nullptr) aConnectExecute();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (shell::CurrentConnectionBusy()) {
    event->ignore();
    return;
  }
  shell::DeleteCurrentConnection();
  SetConnectedLook(false);
  if (ParamsIni) {
    ParamsIni->StoreForm(this);
    ParamsIni->StoreListView(ListView);
  }
  event->accept();
}

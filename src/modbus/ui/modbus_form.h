#pragma once
// TFModbus, "MODBUS переменные...": the generic Modbus tool. The engineer
// lists the variables of one slave, reads them once or on a timer (Modbus
// RTU or Modbus TCP through the current connection's transparent channel),
// edits the list, writes single values and keeps the list in ".modbus"
// files. The exchanges are modbus::ModbusSession's, the table is
// modbus::VariableTable; the window shows them and keeps its settings in
// the section "FModbus" of ParamsIni.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/serial_log.h"
#include "modbus/modbus_session.h"
#include "modbus/stress_test.h"
#include "modbus/variable_file.h"
#include "modbus/variable_table.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QScrollArea;
class TFrameModBusChan;
class TFrameModBusChan_LIST;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTimer;
class TFormWrModbus;

class TFModbus final : public QDialog {
 public:
  // The port address goes to every opening of the channel: the local port
  // number, 1 for a network port, or a line adapter's address.
  TFModbus(QWidget* owner, uint8_t port_address);
  ~TFModbus() override;

  // Settings and "Default.modbus" in, and out again on closing.
  void FormCreate();
  void FormClose();
  void FormResize();
  // The column widths for the grid's current width and columns.
  void FitColumns();

  // Files.
  bool SaveVariables(const std::string& path);
  // A file that cannot be read or holds a damaged number changes nothing:
  // a box names the file and the line, and false is returned.
  bool LoadVariables(const std::string& path);

  // Handlers.
  void BitBtnRenewClick();
  void Timer1Timer();
  void mTimeOutClick();
  void SetBaud(int32_t baud);
  void SetParity(int32_t parity);
  void SetStopBits(int32_t stop_bits);
  void mMODBUSClick();
  void mMODBUSTCPClick();
  void mLinkConstClick();
  void mLinkSeansClick();
  void BitBtnAddClick();
  void BitBtnChangeClick();
  void BitBtnDelClick();
  void StringGrid1DblClick(int row, int column);
  void pmCopyClick();
  void pmPasteClick();
  void pmInsertClick();
  void pmUpClick();
  void pmDownClick();
  void pmIncAdrClick();
  void pmDecAdrClick();
  void pmClearClick();
  void PopupMenu1Popup();
  void mCmd5Click();
  void mCmd6Click();
  void mCmd16Reg2Click();
  void mMultiClick();
  void pmWrite6Click();
  void mLogClick();
  void mClearLogClick();
  void ShowVariableCount();
  void ShowTable();

  // Channel view: the tiles, the recorder text and the table's channel
  // columns.
  void mGorKevServerClick();
  void ApplyChannelView();
  // The byte-order flags into the menu pairs and the panel's boxes.
  void ShowByteOrder();
  bool ChannelView() const { return channel_columns_; }
  TFrameModBusChan* AddChannelTile();
  void SortChannels();
  void pmAddChanClick();
  void pmDelChanClick();
  void pmDelAllChanClick();
  void pmNumberClick();
  void pmChanCopyClick();
  // The "Канал" sub-menu: register and channel type of the selected tile.
  void SetSelectedTileTypes(int32_t reg_type, int32_t chan_type);
  void PopupMenuChanPopup();
  void PollChannelTiles();
  void BuildDeviceIniText(std::vector<std::string>& lines) const;
  void ShowDeviceIniText();
  void ButtonClipboardClick();
  void mChanToTextClick();
  void ShowRowChannelValue(int32_t i);
  // The channel type menu of column 5: tag -1 ("Нет") or a register type
  // 0..5 for the selected variable.
  void pmRTypeNoClick(int32_t tag);
  // Pops the menu up over variable i's column 5 with its type checked.
  void PopupRTypeMenu(int32_t i);
  void ShowAllChannelValues();
  void ShowChannelVariable();
  void ButtonCreateChanClick();
  void pmAddGkChansClick();
  TFrameModBusChan_LIST& Tiles() { return *tiles_; }
  // The tiles into the variable file's record and back.
  void StoreTiles();
  void LoadTiles();

  // "&Поиск": the search window on its register page (0) or slave page (1).
  void mFindRegsClick(int page);
  void AddFoundRegisters(int32_t type, const std::vector<int32_t>& addresses);
  // "Чтение" and "&Файл" services.
  void mFunc43Click();
  void mFunc20Click();
  void mLiftsClick();
  void mSigsClick();
  void mShortCutClick();
  void mFendaKopDocClick();
  void Timer3Timer();
  void StatusBar1Click();
  // Shows a lift view modally (a test replaces it to look at the data).
  std::function<void(bool lifts, const modbus::Romb4Reading& data)> show_romb4;
  // "MODBUS/TCP stress test".
  void mStressTestClick();
  void ShowStressPanel(bool on);
  void ButtonSendPacketsClick();
  void Timer2Timer();
  uint32_t StressAnswers() const { return stress_answers_; }
  const modbus::StressRun& StressRunState() const { return stress_run_; }
  // Runs the search window modally (a test replaces the runner).
  std::function<void(QDialog&)> run_search;

  // The selected variable (-1 when the selection is not a variable row).
  int32_t SelectedVariable() const;
  void SelectRow(int row);

  modbus::VariableTable& Table() { return table_; }
  modbus::ModbusSession& Session() { return session_; }
  modbus::VariableFile& FileExtra() { return file_extra_; }
  SERIAL_LOG& Journal() { return journal_; }
  // The colour of a cell while colouring is on (0x00RRGGBB).
  uint32_t CellColor(int row, int column) const;

  // Controls (object names as the members).
  QMenuBar* MainMenu = nullptr;
  QMenu* JournalMenu = nullptr;
  QAction* mLoad = nullptr;
  QAction* mSave = nullptr;
  QAction* mExit = nullptr;
  QAction* mTimeOut = nullptr;
  QActionGroup* BaudGroup = nullptr;
  QActionGroup* ParityGroup = nullptr;
  QActionGroup* StopGroup = nullptr;
  QAction* mGroup = nullptr;
  QAction* mOffset = nullptr;
  QAction* mHexReg = nullptr;
  QAction* mHexAdr = nullptr;
  QAction* mMODBUS = nullptr;
  QAction* mMODBUSTCP = nullptr;
  QAction* mLinkConst = nullptr;
  QAction* mLinkSeans = nullptr;
  QAction* mCmd5 = nullptr;
  QAction* mCmd6 = nullptr;
  QAction* mCmd16Reg2 = nullptr;
  QAction* mMulti = nullptr;
  QAction* mLog = nullptr;
  QAction* mViewLog = nullptr;
  QAction* mClearLog = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* pmWrite6 = nullptr;
  QAction* pmCopy = nullptr;
  QAction* pmPaste = nullptr;
  QAction* pmDelete = nullptr;
  QAction* pmUp = nullptr;
  QAction* pmDown = nullptr;
  QAction* pmIncAdr = nullptr;
  QAction* pmDecAdr = nullptr;
  QAction* pmInsert = nullptr;
  QAction* pmClear = nullptr;
  QAction* pmExcel = nullptr;
  QAction* pmText = nullptr;
  QAction* pmCsv = nullptr;
  QAction* pmColor = nullptr;
  QPushButton* BitBtnRenew = nullptr;
  QCheckBox* CheckBoxAuto = nullptr;
  QSlider* TrackBar1 = nullptr;
  QSpinBox* SpinSlave = nullptr;
  QPushButton* BitBtnAdd = nullptr;
  QPushButton* BitBtnChange = nullptr;
  QPushButton* BitBtnDel = nullptr;
  QGroupBox* GroupBoxLink = nullptr;
  QLabel* LabelLink = nullptr;
  QFrame* Shape1 = nullptr;
  QPushButton* BitBtnClose = nullptr;
  QLabel* StatusPanel[5] = {};
  QAction* mGorKevServer = nullptr;
  QAction* mFindRegs = nullptr;
  QAction* mStressTest = nullptr;
  QWidget* PanelStress = nullptr;
  QSpinBox* UpDownPackets = nullptr;
  QSpinBox* UpDownQRead = nullptr;
  QPushButton* ButtonSendPackets = nullptr;
  QLabel* LabelQRead = nullptr;
  QLabel* LabelQBytes = nullptr;
  QLabel* LabelStressAnswers = nullptr;
  QListWidget* ListBoxStress = nullptr;
  QTimer* Timer2 = nullptr;
  int Timer2Tag = 0;
  QAction* mFunc43 = nullptr;
  QAction* mFunc20 = nullptr;
  QAction* mLifts = nullptr;
  QAction* mSigs = nullptr;
  QAction* mShortCut = nullptr;
  QAction* mFendaKopDoc = nullptr;
  QFrame* ShapeOpen = nullptr;
  QTimer* Timer3 = nullptr;
  QAction* mFindSlaves = nullptr;
  QMenu* ChannelsMenu = nullptr;
  QWidget* TabSheetChannels = nullptr;
  QWidget* TabSheetDeviceIniShow = nullptr;
  QScrollArea* ScrollBox1 = nullptr;
  QMenu* PopupMenuChan = nullptr;
  QAction* pmAddChan = nullptr;
  QAction* pmDelChan = nullptr;
  QAction* pmDelAllChan = nullptr;
  QAction* pmNumber = nullptr;
  QAction* pmChanCopy = nullptr;
  QMenu* pmChanType = nullptr;
  QAction* pmSortChan = nullptr;
  QAction* pmCompactAll = nullptr;
  QAction* pmExpandAll = nullptr;
  QAction* mChanToText = nullptr;
  QAction* pmAddGkChans = nullptr;
  QMenu* PopupMenuRType = nullptr;
  QSpinBox* UpDownIndex = nullptr;
  QLabel* LabelChanError = nullptr;
  QPushButton* ButtonClipboard = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QWidget* PanelVar = nullptr;
  QLineEdit* EditVarAdr = nullptr;
  QComboBox* ComboBoxMdbs = nullptr;
  QComboBox* ComboBoxGkChan = nullptr;
  QCheckBox* CheckBoxLEBW = nullptr;
  QCheckBox* CheckBoxLEB = nullptr;
  QCheckBox* CheckBoxLER = nullptr;
  QCheckBox* CheckBoxLED = nullptr;
  // The same four flags as radio pairs in "&Каналы": [LEB, LER, LEBW, LED]
  // by ["big-endian", "little-endian"].
  QAction* OrderItems[4][2] = {};
  QLabel* LabelVar = nullptr;
  QPushButton* ButtonCreateChan = nullptr;
  QTimer* Timer1 = nullptr;

 protected:
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildWindow();
  void BuildMenus();
  void BuildPopup();
  void BuildChannelPages();
  void BuildToolMenus();
  void ApplyPeriod();
  void ShowRow(int32_t i);
  void ShowPortSettings();
  void SetStatus(int32_t panel, const std::string& text);
  void ApplyLamp();
  void SyncSessionFromControls();
  // Runs the function 6 dialog; on OK stores and writes the register.
  void WriteRegisterFromDialog(TFormWrModbus& dialog);

  modbus::VariableTable table_;
  modbus::VariableFile file_extra_;
  modbus::ModbusSession session_;
  SERIAL_LOG journal_;
  bool channel_columns_ = false;
  bool closed_ = false;
  // "Default.modbus" was refused at start: closing keeps it for the
  // operator to mend unless a list was loaded or rows were made since.
  bool default_refused_ = false;
  bool reading_ = false;
  std::unique_ptr<TFrameModBusChan_LIST> tiles_;
  modbus::StressRun stress_run_;
  std::vector<uint8_t> stress_pending_;
  uint32_t stress_answers_ = 0;
  void StressLine(const char* ru, const char* en, const std::string& tail = std::string());
};

#pragma once
// "Сигнализатор ГДУ-31": the GDU-31 methane alarm by radio. The radio block
// workbench owns the window, hands it every packet of the GDU-31 types and
// sends or queues every request it makes; the window lists the sensor
// modules (ЗУТ) and indication modules (КИО) it hears as tiles, shows one
// sensor module in its panel and charts it, calibrates the module's sensing
// element through the pass-through, reads the element's own data, changes
// the alarm threshold and the identifiers, keeps the verification dates,
// dumps module EPROM and starts a firmware update. At most one exists; the
// program-wide FormGd points to it. Everything runs on the main thread.

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gas/gdu_radio_session.h"
#include "radio/block_id.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTimer;
class TFastIniFile;
namespace foundation {
class TimeChart;
}

namespace gas_ui {

class TFrameGd;
class TFrameKio;
class GDLIST;
class KIOLIST;

// The workbench as the window sees it: the requests of the session and the
// workbench's own dialogs and procedures.
class GduWindowHost : public gas::GduWorkbench {
 public:
  // The block serial-number dialog with `caption`, preset with `preset`;
  // nothing on cancel.
  virtual std::optional<BLOCK_ID> AskBlockId(const std::string& caption, BLOCK_ID preset) = 0;
  // The firmware programming of a module: the workbench chooses and checks
  // the image and starts the task; false when no task was made.
  virtual bool StartFirmwareUpdate(BLOCK_ID id) = 0;
  // A desktop shortcut that opens the workbench with `key`.
  virtual bool CreateShortcut(const std::string& name, const std::string& key) = 0;
  // The window closed while the program was started for it alone.
  virtual void StartedWindowClosed() {}
};

class TFormGd : public QWidget {
 public:
  // `ini`: the per-window settings file (ParamsIni when null);
  // `started_for_window`: the program was started with "-dm".
  TFormGd(QWidget* owner, GduWindowHost* host, TFastIniFile* ini = nullptr, bool started_for_window = false);
  ~TFormGd() override;

  // Every '+', 'O', 'X', 'Y' and 0xC6 packet (length byte first, CRC last).
  void HandleRadioPacket(std::span<const uint8_t> packet);
  // The 1-s step (status bar, search) and the 50-ms step (blinking,
  // pass-through, the result of the running operation).
  void Timer1Timer();
  void Timer2Timer();

  void OpenModulePanel(TFrameGd* tile);
  void ShowModuleDetails();
  void ChangeThreshold(TFrameGd* tile);
  void ChangeSerialNumber(BLOCK_ID id, const std::string& caption);
  bool ReadEprom(uint8_t address, uint8_t count);
  void DeleteGdTile(TFrameGd* tile);
  void DeleteKioTile(TFrameKio* tile);

  void ButtonCheckSoundClick();
  void Button4Click();
  void ButtonPgsZeroClick();
  void ButtonPgsClick();
  void ButtonAddDataClick();
  void ButtonReadDataClick();
  void ButtonEpromClick();
  void ButtonUpdatePOClick();
  void ButtonDynConfigClick();
  void ButtonCurDataDynClick();
  // "Состояние ?", "Разрешить", "Запретить".
  void AutoZeroCommand(const std::string& command);
  void ButtonVarDynClick();
  void Button2Click();
  void Button3Click();
  void mLinkClick();
  // Ctrl+S: the pages "ЧЭ", "Переменные ЧЭ" and "Чтение" shown.
  void ShowServicePages();

  gas::GduRadioSession& session() { return session_; }
  int state() const { return session_.state; }
  TFrameGd* current() const { return current_; }
  GDLIST& gd_list() { return *gd_list_; }
  KIOLIST& kio_list() { return *kio_list_; }

  // Milliseconds of the pass-through's clock (a steady clock unless set).
  std::function<uint32_t()> Now;

  QTabWidget* PageControlTiles = nullptr;
  QWidget* TabSheetGd = nullptr;
  QWidget* TabSheetKio = nullptr;
  QSplitter* Splitter = nullptr;
  QWidget* PanelModule = nullptr;
  QTabWidget* PageControlModule = nullptr;
  QWidget* TabSheetInfo = nullptr;
  QWidget* TabSheetVerify = nullptr;
  QWidget* TabSheetChange = nullptr;
  QWidget* TabSheetElement = nullptr;
  QWidget* TabSheetVars = nullptr;
  QWidget* TabSheetRead = nullptr;
  QTabWidget* PageControlElement = nullptr;
  QWidget* TabSheetDynConfig = nullptr;
  QWidget* TabSheetDynState = nullptr;
  QWidget* TabSheetMipex = nullptr;
  QLabel* LabelSerial = nullptr;
  QLabel* LabelType = nullptr;
  QLabel* LabelValue = nullptr;
  QLabel* LabelState = nullptr;
  QLabel* LabelVersionCaption = nullptr;
  QLabel* LabelVersion = nullptr;
  QLabel* LabelThreshold = nullptr;
  QAction* pmShowTemperature = nullptr;
  foundation::TimeChart* Chart = nullptr;  // series 0 "Смесь", 1 "Показания"
  QListWidget* ListResult = nullptr;       // "Поверка"
  QLineEdit* EditPgs = nullptr;
  QPlainTextEdit* Memo = nullptr;  // "Переменные ЧЭ"
  QLineEdit* EditVar = nullptr;
  QPushButton* ButtonVarDyn = nullptr;
  QCheckBox* CheckNoSearch = nullptr;  // "Запрет поиска"
  QListWidget* ListEprom = nullptr;    // "Чтение"
  QLabel* LabelDynReceived = nullptr;  // configuration page's "Получено данных:"
  QLabel* LabelLiveReceived = nullptr;
  // Configuration of a DYNAMENT element, in the order of its captions.
  std::vector<QLabel*> DynConfig;
  std::vector<QLabel*> DynLive;
  std::vector<QLabel*> MipexFields;
  QLabel* LabelAutoZero = nullptr;
  // "ЗУТ: n", "КИО: n" and the bar's last, empty panel.
  std::array<QLabel*, 3> StatusBar{};
  QTimer* Timer1 = nullptr;
  QTimer* Timer2 = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // A press on the КИО sheet outside the tiles leaves no tile highlighted.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildForm();
  QWidget* BuildInfoPage();
  QWidget* BuildVerifyPage();
  QWidget* BuildChangePage();
  QWidget* BuildElementPage();
  QWidget* BuildVarsPage();
  QWidget* BuildReadPage();
  void BindGdTile(TFrameGd* tile);
  void BindKioTile(TFrameKio* tile);
  void TakeStreamResult();
  void MemoLine(const std::string& text);
  void ListLine(const std::string& text);
  void SentLines();
  void ClearDynConfig();
  void FillDynConfig(std::span<const uint8_t> data);
  void FillDynLive(std::span<const uint8_t> data);
  void FillMipex(const std::string& answer);
  uint8_t CurrentElementType() const;
  std::optional<BLOCK_ID> CurrentId() const;

  GduWindowHost* host_;
  TFastIniFile* ini_;
  bool started_for_window_;
  gas::GduRadioSession session_;
  std::unique_ptr<GDLIST> gd_list_;
  std::unique_ptr<KIOLIST> kio_list_;
  TFrameGd* current_ = nullptr;
  TFrameKio* current_kio_ = nullptr;
  size_t dates_shown_ = 0;
  size_t eprom_shown_ = 0;
  bool blink_flag_ = false;
  bool closed_ = false;
};

// The window while it exists, else null.
extern TFormGd* FormGd;

// The window made once (owned by `owner`, freed when closed), shown and
// brought to the front.
TFormGd* ShowFormGd(QWidget* owner, GduWindowHost* host, TFastIniFile* ini = nullptr,
                    bool started_for_window = false);

}  // namespace gas_ui

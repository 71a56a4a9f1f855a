#pragma once
// Tform_devices: the instrument list window. In instrument mode it takes the
// main window's place: it shows the registry (DeviceRegistry) with its
// columns and count, adds, sets up, clones and removes instruments, opens an
// instrument's own window, tests the links of many instruments at once,
// searches an address range, and closing it ends the program. What it needs
// of the main window comes in DeviceListMainWindow.

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TMYIniFile;
class device_batch;
class rs_device;

namespace instruments {

// The main window's part in the instrument list: its window (geometry,
// closing), its settings writer, caption and mode actions, and the actions
// the list's menus repeat.
struct DeviceListMainWindow {
  QWidget* window = nullptr;
  std::function<bool(bool backup)> save_settings;
  std::function<void(QWidget*)> update_caption;
  std::function<void()> fnv_mode;    // into the ФНВ-[RS/ТП/Е] mode
  std::function<void()> fnv_t_mode;  // into the ФНВ-[Т/М/МЕ/ПК] mode
  QAction* setup = nullptr;          // "&Файл"
  // "По&мощь"; a null entry is a separator.
  std::vector<QAction*> help;
  // An entry of the list's "&Приборы" and "&Дополнительно" menus: a main
  // window's action, in the sub-menu `group` when one is named; an entry
  // without an action is a separator.
  struct MenuEntry {
    std::string group;
    QAction* action = nullptr;
  };
  std::vector<MenuEntry> devices_menu;
  std::vector<MenuEntry> additional_menu;
  // The tool buttons that run main-window actions: the ФНВ-ПК search
  // ("Поиск ФНВ-ПК-RF ..."), the network search v2 ("Поиск Ethernet v2
  // (ФНВ-ПК-RF.2)..."), "Протокол MODBUS ..." and "Терминал RS-232 ...";
  // absent ones get no button.
  QAction* fnv_pk = nullptr;
  QAction* eth_find_v2 = nullptr;
  QAction* modbus = nullptr;
  QAction* serial_terminal = nullptr;
  // The font of the lists, last in the list's pop-up menu.
  QAction* main_font = nullptr;
};

// "Обновление KUB-XXX через USB ...": the maker's loader from the program
// folder, or the box that it is not there.
void RunKubLoader();

}  // namespace instruments

class Tform_devices final : public QMainWindow {
  Q_OBJECT

 public:
  explicit Tform_devices(instruments::DeviceListMainWindow main = {});
  // Stops a batch and deletes every registered instrument.
  ~Tform_devices() override;

  // Appends the stored instruments; writes the registry.
  static void LoadRegistry(TMYIniFile& file);
  static void SaveRegistry(TMYIniFile& file);
  static rs_device* FindByName(const std::string& name);

  void RefillList();
  void UpdateDeviceRow(rs_device* instrument);
  // The main window's caption, place and size, then RefillList.
  void DockToMainForm();
  // Empties the list (when given) and appends the instrument of every
  // selected row; the number of them.
  int CollectSelection(std::vector<rs_device*>* list);
  void RestoreSelection(const std::vector<rs_device*>& list);
  rs_device* FirstSelected();
  // FirstSelected, or the error box "Вы не выбрали прибор".
  rs_device* SelectedOrWarn();
  void ShowStatusText(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Leaves instrument mode: the main window takes this window's place,
  // runs the mode action, shows itself, and this window hides.
  void ChangeMode(const std::function<void()>& mode_action);

  void act_new_deviceExecute();
  void act_remove_deviceExecute();
  void act_clone_deviceExecute();
  void act_configure_deviceExecute();
  void act_connect_deviceExecute();
  void act_searchExecute();
  void act_exploreExecute();
  void act_drbf_testExecute();
  void act_drbf_setupExecute();
  // "Разговор...": the talk window for an intercom panel (type 33) on the
  // instrument's connection; any other type: nothing.
  void act_talkExecute();
  // Batch link test / serial fetch of the selected or all instruments.
  void StartBatch(const std::vector<rs_device*>& instruments, int32_t kind);
  bool BatchRunning() const;
  // The scheduler and collector ticks of a running batch (250 ms timers).
  void BatchTick();

  int sort_column = -1;
  int sort_direction = 0;

  // "Обновление KUB-XXX через USB ..." of "&Дополнительно", the list's own
  // entry after the network adapters (RunKubLoader).
  QAction* act_kub_usb = nullptr;
  QAction* act_new_device = nullptr;
  QAction* act_remove_device = nullptr;
  QAction* act_clone_device = nullptr;
  QAction* act_configure_device = nullptr;
  QAction* act_test_device = nullptr;
  QAction* act_connect_device = nullptr;
  QAction* act_change_mode = nullptr;
  QAction* act_change_mode_fnvt = nullptr;
  QAction* act_all_check_connection = nullptr;
  QAction* act_stop_all_check_connection = nullptr;
  QAction* act_stop_all_check_connection_force = nullptr;
  QAction* act_search = nullptr;
  QAction* act_drbf_setup = nullptr;
  QAction* act_fill_serial = nullptr;
  QAction* act_drbf_test = nullptr;
  QAction* act_explore = nullptr;
  QAction* act_talk = nullptr;
  QAction* act_exit = nullptr;
  QToolBar* tool_bar = nullptr;
  QToolButton* batch_button = nullptr;
  QGroupBox* group_devices = nullptr;
  QTreeWidget* list_devices = nullptr;
  QLabel* status_panel = nullptr;
  QMenu* list_popup = nullptr;
  QMenu* devices_menu = nullptr;     // "&Приборы", when it has entries
  QMenu* additional_menu = nullptr;  // "&Дополнительно", when it has entries

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildWindow();
  // A menu of the main window's entries, or none when there are none.
  QMenu* AddMainWindowMenu(const QString& title, const char* name,
                           const std::vector<instruments::DeviceListMainWindow::MenuEntry>& entries);
  // A tool button with its own caption that runs a main window's action.
  void AddMainWindowButton(QAction* action, const char* name, const char* caption, int picture);
  void FillRow(QTreeWidgetItem* item, const rs_device& instrument) const;
  void SaveSettings();
  void SetBatchLook(bool running);
  rs_device* InstrumentOfRow(const QTreeWidgetItem* item) const;
  // The line adapter's test or set-up of the selected instrument.
  void RunAdapterTool(bool setup);

  instruments::DeviceListMainWindow main_;
  std::vector<rs_device*> selection_;
  std::unique_ptr<device_batch> batch_;
  QTimer* batch_timer_ = nullptr;
};

// The instrument list window while it exists.
extern Tform_devices* form_devices;

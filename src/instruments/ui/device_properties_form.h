#pragma once
// Tdevice_properties: the modal dialog in which the operator makes a new
// instrument or changes one. It works on a private copy (the working
// instrument) and writes the result back only on OK. The connection string is
// built from the page of its connection type; only the pages that the
// instrument type allows are shown.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/string_list.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class rs_device;

inline constexpr uint32_t MODIFY_HIDE_ADDR = 1;
inline constexpr uint32_t MODIFY_HIDE_NAME = 2;

struct modify_device_params_t {
  std::string caption;  // empty: the dialog's own caption
  std::string name;     // empty: the name stays
  uint32_t flags = 0;
  uint32_t required_type_flags = 0;
  uint32_t forbidden_type_flags = 0;
};

class Tdevice_properties final : public QDialog {
  Q_OBJECT

 public:
  Tdevice_properties(QWidget* owner, const modify_device_params_t* params, rs_device* edited);
  ~Tdevice_properties() override;

  // The new instrument after OK without an edited one; the caller owns it.
  rs_device* TakeResult();
  const rs_device* Working() const { return working_; }
  // The type number of each line of the type list.
  const std::vector<uint32_t>& ListToType() const { return list_to_type_; }

  void device_apply_changesClick();
  void device_type_selectChange();
  void Button1Click();

  QComboBox* device_type_select = nullptr;
  QWidget* device_name_panel = nullptr;
  QLabel* device_name_label = nullptr;
  QLineEdit* device_name_edit = nullptr;
  QWidget* device_conn_panel = nullptr;
  QLabel* device_conn_label = nullptr;
  QTabWidget* conn_tabs = nullptr;
  QWidget* device_addr_panel = nullptr;
  QLabel* device_addr_label = nullptr;
  QLineEdit* device_addr_edit = nullptr;
  QWidget* device_dir_panel = nullptr;
  QLabel* device_dir_label = nullptr;
  QLineEdit* device_dir_edit = nullptr;
  QPushButton* Button1 = nullptr;  // "Выбрать"
  QPlainTextEdit* device_reason_edit = nullptr;
  QLineEdit* device_conn_edit = nullptr;      // hidden
  QLabel* device_conn_ext_label = nullptr;    // hidden
  QPushButton* device_apply_changes = nullptr;
  QPushButton* device_cancel_changes = nullptr;

  // Pages in connection-type order (page i: connection type i + 1).
  QWidget* tab_raw_rs = nullptr;
  QComboBox* raw_rs_list = nullptr;
  QComboBox* raw_rs_mode_list = nullptr;
  QWidget* tab_tcp_rs = nullptr;
  QLineEdit* tcp_rs_addr_edit = nullptr;
  QWidget* tab_udp_rs = nullptr;
  QLineEdit* udp_rs_addr_edit = nullptr;
  QWidget* tab_drbf = nullptr;
  QComboBox* drbf_list = nullptr;
  QSpinBox* drbf_addr_edit = nullptr;
  QCheckBox* drbf_checkbox_defaults = nullptr;
  QComboBox* drbf_mode_list = nullptr;
  QWidget* tab_sudp = nullptr;
  QLineEdit* sudp_addr_edit = nullptr;
  QCheckBox* sudp_checkbox_defaults = nullptr;
  QComboBox* sudp_rs_mode_list = nullptr;
  QWidget* tab_udp = nullptr;
  QLineEdit* udp_addr_edit = nullptr;
  QLineEdit* udp_timeout_edit = nullptr;
  QLineEdit* udp_password = nullptr;
  QWidget* tab_mzr = nullptr;
  QComboBox* mzr_list = nullptr;
  QLineEdit* mzr_addr_edit = nullptr;
  QCheckBox* mzr_checkbox_defaults = nullptr;
  QComboBox* mzr_mode_list = nullptr;
  QWidget* tab_budp = nullptr;
  QLineEdit* budp_addr_edit = nullptr;
  QLineEdit* budp_timeout_edit = nullptr;
  QWidget* Tab_fnvme = nullptr;
  QLineEdit* fnvme_addr_edit = nullptr;
  QLineEdit* fnvme_timeout_edit = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildWindow();
  void FillTypeList();
  void PrefillConnectionPage();
  void ShowConnectionTabs();
  void ShowDeviceFields();
  void Validate();
  void StoreFields();
  // The page handler of the page at `index`: writes the connection edit.
  void RunPageHandler(int index);
  // ",b:s:p" of the entry under the list's line, or ",64:0:0" when the
  // list is disabled.
  std::string SerialSetting(const QComboBox* list) const;
  void FillModeList(QComboBox* list);

  const modify_device_params_t* params_;
  rs_device* edited_;
  rs_device* working_ = nullptr;
  bool owns_working_ = true;
  bool updating_ = true;
  bool shown_once_ = false;
  std::vector<uint32_t> list_to_type_;
  std::vector<int> type_to_list_;
};

// Shows the dialog modally. With an instrument it edits that one in place;
// with none (null pointer) a new instrument is made and handed over on OK.
// False when the dialog ended with Cancel.
bool ShowDeviceProperties(QWidget* owner, rs_device*& instrument, const modify_device_params_t* params);

// A new instrument of the type, after the dialog "Подключиться к прибору"
// (address and name hidden) was confirmed for it; null when the type has no
// class or the dialog was cancelled.
rs_device* AskDeviceConnection(uint32_t type);

namespace instruments {

// Where the local port list of the dialog comes from: lines "COM<n>" with the
// COM number as object. The shell installs its list (ports it ignores left
// out); without one the computer's serial ports are listed.
void SetPortNamesSource(std::function<void(TStringList&)> source);

}  // namespace instruments

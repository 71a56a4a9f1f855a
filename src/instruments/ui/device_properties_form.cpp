/*
 * Lets the operator create or change an instrument in a dialog that edits a working copy. The
 * controls of the front connection page are joined into one connection string, which passes
 * through a hidden edit into the working copy; name, address and folder have edits of their own.
 * Choosing another type replaces the working copy by an instrument of that type and refits pages
 * and fields. While updating_ is set the dialog is filling its own controls, and both validation
 * and the hidden edit's handler hold still. On OK the copy is assigned to the edited instrument
 * or, without one, left for the caller to take.
 */
#include "instruments/ui/device_properties_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/pickers.h"
#include "foundation/ui/widget_functions.h"
#include "instruments/device.h"
#include "instruments/device_factory.h"
#include "instruments/device_types.h"
#include "platform/codepage.h"
#include "site/site_list.h"
#include "services/main_window_services.h"
#include "foundation/ui/qt_text.h"

namespace {

using namespace instruments;

using foundation::U;
std::string S(const QString& text) { return text.toStdString(); }

// A tab caption of several words on two lines, broken at the space nearest
// its middle: the six connection pages an instrument may offer then share
// the width of the dialog, each caption whole, where on one line the long
// ones ("Прозрачный COM по протоколу TCP") push the last pages behind the
// bar's scroll arrows.
QString TwoLineCaption(const QString& caption) {
  // Compares twice the position with the length, which avoids halving an odd length. In "Локальный
  // COM порт" (18 characters) the space at 9 gives |18 - 18| = 0 and the one at 13 gives |26 - 18|
  // = 8, so the break falls after the first word. On a tie the earlier space stays, and a caption
  // without a space is returned as it is.
  qsizetype best = -1;
  for (qsizetype at = caption.indexOf(' '); at >= 0; at = caption.indexOf(' ', at + 1))
    if (best < 0 || std::abs(2 * at - caption.size()) < std::abs(2 * best - caption.size())) best = at;
  if (best < 0) return caption;
  QString wrapped = caption;
  wrapped[best] = '\n';
  return wrapped;
}

// Makes a borderless panel whose first child is a wrapping label, handed back through `label`. The
// caller adds its edit, tabs or row to the panel's vertical layout, so that hiding the panel hides
// caption and field together.
QWidget* Panel(QWidget* parent, const char* name, QLabel*& label, bool bold) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(name);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  label = new QLabel(panel);
  if (bold) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
  label->setWordWrap(true);
  layout->addWidget(label);
  return panel;
}

// Returns the widget with its own type, so that creating, naming and storing it fit in one
// expression.
template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

// The bracket is left open here; the `tail` helper in BuildWindow adds the port number and closes
// it.
constexpr const char* kPortLabelTail = "Адрес и порт, разделенные двоеточием (если порт не указан, он будет установлен равным ";

}  // namespace


// Both pointers may be null and are kept, not copied, so `params` and `edited` must outlive the
// dialog. updating_ stays true until all controls are filled. working_ has to exist before
// BuildWindow, whose handlers dereference it as soon as a field's text changes.
Tdevice_properties::Tdevice_properties(QWidget* owner, const modify_device_params_t* params, rs_device* edited)
    : QDialog(owner), params_(params), edited_(edited) {
  setObjectName("device_properties");
  setWindowTitle(U("Параметры устройства"));
  updating_ = true;
  working_ = CreateDevice(edited ? edited->type : 0);
  BuildWindow();
  FillTypeList();
  if (edited) {
    // The type of an existing instrument is fixed: the result is assigned back into the same
    // object.
    device_type_select->setEnabled(false);
    working_->assign(*edited);
    setWindowTitle(U("Параметры прибора"));
    // The password is not part of the connection string, so it is loaded here and read back
    // separately in StoreFields.
    udp_password->setText(U(working_->password));
  } else {
    setWindowTitle(U("Новый прибор"));
    device_type_select->setCurrentIndex(0);
    working_->set_dir(DataFolder + "devices");
  }
  // Comes after the captions set above so that the caller's caption wins over them.
  if (params_ && !params_->caption.empty()) setWindowTitle(U(params_->caption));
  if (params_ && !params_->name.empty()) working_->set_name(params_->name);
  // An entry of -1 marks a type that the filters of FillTypeList left out; the list then keeps the
  // line it has.
  if (working_->type < type_to_list_.size() && type_to_list_[working_->type] >= 0)
    device_type_select->setCurrentIndex(type_to_list_[working_->type]);
  TStringList ports;
  if (services::MainWindow().UsablePorts(ports)) {
    for (const auto& item : ports.Items()) raw_rs_list->addItem("COM" + QString::number(item.object));
  }
  if (raw_rs_list->count() > 0) raw_rs_list->setCurrentIndex(0);
  // Bounded by the count and by the size of the array, so a count larger than the array cannot
  // index past its end.
  for (int i = 0; i < SiteCount && i < static_cast<int>(SiteRecords.size()); ++i) {
    drbf_list->addItem(U(SiteRecords[static_cast<size_t>(i)].Name));
    mzr_list->addItem(U(SiteRecords[static_cast<size_t>(i)].Name));
  }
  // No controller is chosen in advance. RunPageHandler builds an empty string for these two pages
  // until a line is picked, or until PrefillConnectionPage finds the instrument's own controller.
  drbf_list->setCurrentIndex(-1);
  mzr_list->setCurrentIndex(-1);
  // Change of type: a new instrument whose list has no type 0 becomes the
  // type of the first line.
  device_type_selectChange();
  // Pages are filled before one is brought to the front. Since updating_ is still set, the strings
  // the page handlers build meanwhile stop at the hidden edit, and ShowDeviceFields then
  // overwrites them with the instrument's own connection.
  PrefillConnectionPage();
  ShowConnectionTabs();
  ShowDeviceFields();
  // Validate has returned at once until now; the call after this line gives the first verdict and
  // sets the state of the OK button.
  updating_ = false;
  Validate();
}

// owns_working_ is cleared when a new instrument is confirmed, since the object then belongs to
// whoever calls TakeResult. After a cancel, or when an existing instrument was edited, the working
// copy is deleted here.
Tdevice_properties::~Tdevice_properties() {
  if (owns_working_) delete working_;
}

// Gives null before OK, after a cancel and in edit mode. A successful call empties working_, so a
// second call also gives null, and the dialog must not be used for editing afterwards.
rs_device* Tdevice_properties::TakeResult() {
  if (owns_working_ || edited_) return nullptr;
  rs_device* result = working_;
  working_ = nullptr;
  return result;
}

// Creates the controls first and connects them last, so that building the pages does not run a
// handler while controls are still missing.
void Tdevice_properties::BuildWindow() {
  resize(779, 558);
  auto* layout = new QVBoxLayout(this);
  auto* type_row = new QHBoxLayout;
  auto* type_label = new QLabel(U("Тип прибора:"), this);
  device_type_select = Named(new QComboBox(this), "device_type_select");
  device_type_select->setMaxVisibleItems(64);
  type_label->setBuddy(device_type_select);
  type_row->addWidget(type_label);
  type_row->addWidget(device_type_select, 1);
  layout->addLayout(type_row);

  // A panel of a bold label over an edit.
  auto edit_panel = [this, layout](const char* name, QWidget*& panel, QLabel*& label, QLineEdit*& edit) {
    panel = Panel(this, name, label, true);
    label->setObjectName(QString(name).replace("_panel", "_label"));
    // The names are derived from the panel's: "device_name_panel" gives "device_name_label" and
    // "device_name_edit". The temporary byte array behind constData() lives until the end of the
    // statement, long enough for Named to use it.
    edit = Named(new QLineEdit(panel), QString(name).replace("_panel", "_edit").toUtf8().constData());
    panel->layout()->addWidget(edit);
    layout->addWidget(panel);
  };
  edit_panel("device_name_panel", device_name_panel, device_name_label, device_name_edit);

  device_conn_panel = Panel(this, "device_conn_panel", device_conn_label, true);
  device_conn_label->setObjectName("device_conn_label");
  conn_tabs = Named(new QTabWidget(device_conn_panel), "conn_tabs");
  device_conn_panel->layout()->addWidget(conn_tabs);
  layout->addWidget(device_conn_panel, 1);

  // The order of the calls to `page` fixes the tab indices, and RunPageHandler and
  // ShowConnectionTabs turn an index into a connection type by adding 1. A page inserted or moved
  // here without changing them would build the string of another type.
  auto page = [this](const char* name, const char* caption) {
    auto* w = new QWidget(conn_tabs);
    w->setObjectName(name);
    // Given the page as parent, the layout installs itself on it; the cast in `form` below relies
    // on that.
    new QFormLayout(w);
    conn_tabs->addTab(w, TwoLineCaption(U(caption)));
    return w;
  };
  auto form = [](QWidget* w) { return static_cast<QFormLayout*>(w->layout()); };
  auto row = [&form](QWidget* w, const QString& label, QWidget* field) {
    auto* l = new QLabel(label, w);
    l->setWordWrap(true);
    l->setBuddy(field);
    form(w)->addRow(l, field);
  };
  // The default port appears in the caption alone. The dialog passes the typed text on unchanged
  // and adds no port itself.
  auto tail = [](const char* port) { return U(kPortLabelTail) + port + ")"; };

  tab_raw_rs = page("tab_raw_rs", "Локальный COM порт");
  raw_rs_list = Named(new QComboBox(tab_raw_rs), "raw_rs_list");
  raw_rs_mode_list = Named(new QComboBox(tab_raw_rs), "raw_rs_mode_list");
  row(tab_raw_rs, U("Локальный порт"), raw_rs_list);
  row(tab_raw_rs, U("Параметры подключения"), raw_rs_mode_list);

  tab_tcp_rs = page("tab_tcp_rs", "Прозрачный COM по протоколу TCP");
  tcp_rs_addr_edit = Named(new QLineEdit(tab_tcp_rs), "tcp_rs_addr_edit");
  row(tab_tcp_rs, tail("4001"), tcp_rs_addr_edit);

  tab_udp_rs = page("tab_udp_rs", "Прозрачный COM по протоколу UDP");
  udp_rs_addr_edit = Named(new QLineEdit(tab_udp_rs), "udp_rs_addr_edit");
  row(tab_udp_rs, tail("1030"), udp_rs_addr_edit);

  tab_drbf = page("tab_drbf", "ДРБФ сети РУФ47");
  drbf_list = Named(new QComboBox(tab_drbf), "drbf_list");
  drbf_addr_edit = Named(new QSpinBox(tab_drbf), "drbf_addr_edit");
  // The spin box holds its value within the range, so a stored number of 0 would be shown, and
  // later written, as 1.
  drbf_addr_edit->setRange(1, 255);
  drbf_addr_edit->setValue(1);
  drbf_checkbox_defaults = Named(new QCheckBox(U("Не изменять параметры подключения ДРБФ"), tab_drbf),
                                 "drbf_checkbox_defaults");
  drbf_mode_list = Named(new QComboBox(tab_drbf), "drbf_mode_list");
  row(tab_drbf, U("Подключение к ФНВ"), drbf_list);
  row(tab_drbf, U("Адрес в сети РУФ47:"), drbf_addr_edit);
  form(tab_drbf)->addRow(drbf_checkbox_defaults);
  row(tab_drbf, U("Параметры подключения"), drbf_mode_list);

  tab_sudp = page("tab_sudp", "ДРБФ-Е (Vortan-UDP)");
  sudp_addr_edit = Named(new QLineEdit(tab_sudp), "sudp_addr_edit");
  sudp_checkbox_defaults = Named(
      new QCheckBox(U("Не изменять параметры подключения устройства Vortan-UDP"), tab_sudp), "sudp_checkbox_defaults");
  sudp_rs_mode_list = Named(new QComboBox(tab_sudp), "sudp_rs_mode_list");
  row(tab_sudp, U("Адрес и порт, разделенные двоеточием"), sudp_addr_edit);
  form(tab_sudp)->addRow(sudp_checkbox_defaults);
  row(tab_sudp, U("Параметры подключения"), sudp_rs_mode_list);

  tab_udp = page("tab_udp", "UDP");
  udp_addr_edit = Named(new QLineEdit(tab_udp), "udp_addr_edit");
  udp_timeout_edit = Named(new QLineEdit(tab_udp), "udp_timeout_edit");
  udp_password = Named(new QLineEdit(tab_udp), "udp_password");
  row(tab_udp, tail("1030"), udp_addr_edit);
  row(tab_udp, U("Таймаут (мс)"), udp_timeout_edit);
  row(tab_udp, U("Пароль доступа"), udp_password);

  tab_mzr = page("tab_mzr", "МЗР");
  mzr_list = Named(new QComboBox(tab_mzr), "mzr_list");
  mzr_addr_edit = Named(new QLineEdit(U("1"), tab_mzr), "mzr_addr_edit");
  mzr_checkbox_defaults =
      Named(new QCheckBox(U("Не изменять параметры подключения ДРБФ"), tab_mzr), "mzr_checkbox_defaults");
  mzr_mode_list = Named(new QComboBox(tab_mzr), "mzr_mode_list");
  row(tab_mzr, U("Контроллер"), mzr_list);
  row(tab_mzr, U("Адрес в сети РУФ47:"), mzr_addr_edit);
  form(tab_mzr)->addRow(mzr_checkbox_defaults);
  row(tab_mzr, U("Параметры подключения"), mzr_mode_list);

  tab_budp = page("tab_budp", "Широковещательный UDP");
  budp_addr_edit = Named(new QLineEdit(tab_budp), "budp_addr_edit");
  budp_timeout_edit = Named(new QLineEdit(tab_budp), "budp_timeout_edit");
  row(tab_budp, U("MAC адрес и порт, разделенные двоеточием (если порт не указан, он будет установлен равным 1030)"),
      budp_addr_edit);
  row(tab_budp, U("Таймаут (мс)"), budp_timeout_edit);

  Tab_fnvme = page("Tab_fnvme", "ФНВ-МЕ");
  fnvme_addr_edit = Named(new QLineEdit(Tab_fnvme), "fnvme_addr_edit");
  fnvme_timeout_edit = Named(new QLineEdit(Tab_fnvme), "fnvme_timeout_edit");
  row(Tab_fnvme, tail("3000"), fnvme_addr_edit);
  row(Tab_fnvme, U("Таймаут (мс)"), fnvme_timeout_edit);

  edit_panel("device_addr_panel", device_addr_panel, device_addr_label, device_addr_edit);

  device_dir_panel = Panel(this, "device_dir_panel", device_dir_label, true);
  device_dir_label->setObjectName("device_dir_label");
  auto* dir_row = new QHBoxLayout;
  device_dir_edit = Named(new QLineEdit(device_dir_panel), "device_dir_edit");
  Button1 = Named(new QPushButton(U("Выбрать"), device_dir_panel), "Button1");
  dir_row->addWidget(device_dir_edit, 1);
  dir_row->addWidget(Button1);
  static_cast<QVBoxLayout*>(device_dir_panel->layout())->addLayout(dir_row);
  layout->addWidget(device_dir_panel);

  device_reason_edit = Named(new QPlainTextEdit(this), "device_reason_edit");
  device_reason_edit->setReadOnly(true);
  device_reason_edit->setStyleSheet("color: maroon;");
  device_reason_edit->setMaximumHeight(90);
  layout->addWidget(device_reason_edit);

  // Never shown, but every connection string passes through it: RunPageHandler writes it, its
  // textChanged handler hands the text to the working instrument, and StoreFields reads it again
  // on OK.
  device_conn_edit = Named(new QLineEdit(this), "device_conn_edit");
  device_conn_edit->hide();
  device_conn_ext_label = Named(new QLabel(this), "device_conn_ext_label");
  device_conn_ext_label->hide();

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  device_apply_changes = Named(new QPushButton(U("О&К"), this), "device_apply_changes");
  device_apply_changes->setDefault(true);
  device_cancel_changes = Named(new QPushButton(U("О&тменить"), this), "device_cancel_changes");
  buttons->addWidget(device_apply_changes);
  buttons->addWidget(device_cancel_changes);
  layout->addLayout(buttons);

  connect(device_apply_changes, &QPushButton::clicked, this, [this] { device_apply_changesClick(); });
  connect(device_cancel_changes, &QPushButton::clicked, this, [this] { reject(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  // `activated` fires on the operator's choice and not on setCurrentIndex, which is why the
  // constructor calls device_type_selectChange itself. After a change StoreFields takes the texts
  // of the controls into the newly made instrument.
  connect(device_type_select, qOverload<int>(&QComboBox::activated), this, [this] {
    device_type_selectChange();
    StoreFields();
    Validate();
  });
  // Unlike the connection edit below, the name, address and folder edits write through even while
  // updating_ is set; just the validation waits.
  connect(device_name_edit, &QLineEdit::textChanged, this, [this](const QString& t) {
    working_->set_name(S(t));
    Validate();
  });
  connect(device_addr_edit, &QLineEdit::textChanged, this, [this](const QString& t) {
    working_->set_addr(S(t));
    Validate();
  });
  connect(device_dir_edit, &QLineEdit::textChanged, this, [this](const QString& t) {
    working_->set_dir(S(t));
    Validate();
  });
  connect(device_conn_edit, &QLineEdit::textChanged, this, [this](const QString& t) {
    // Without this guard the strings built while the constructor fills the pages would replace the
    // instrument's connection before ShowDeviceFields has read it.
    if (updating_) return;
    working_->set_conn(S(t));
    Validate();
  });
  // Bringing another page to the front is itself a change of connection type: the string is
  // rebuilt from that page at once.
  connect(conn_tabs, &QTabWidget::currentChanged, this, [this](int index) { RunPageHandler(index); });
  // The controls of a page rerun its handler.
  auto rerun = [this](QWidget* page) {
    const int index = conn_tabs->indexOf(page);
    // A page in the background must not write the connection. PrefillConnectionPage, for one,
    // fills five address edits on different pages, and only the front one may count.
    if (conn_tabs->currentIndex() == index) RunPageHandler(index);
  };
  for (QComboBox* c : {raw_rs_list, raw_rs_mode_list})
    connect(c, qOverload<int>(&QComboBox::currentIndexChanged), this, [rerun, this] { rerun(tab_raw_rs); });
  for (QComboBox* c : {drbf_list, drbf_mode_list})
    connect(c, qOverload<int>(&QComboBox::currentIndexChanged), this, [rerun, this] { rerun(tab_drbf); });
  connect(drbf_addr_edit, qOverload<int>(&QSpinBox::valueChanged), this, [rerun, this] { rerun(tab_drbf); });
  for (QComboBox* c : {mzr_list, mzr_mode_list})
    connect(c, qOverload<int>(&QComboBox::currentIndexChanged), this, [rerun, this] { rerun(tab_mzr); });
  connect(sudp_rs_mode_list, qOverload<int>(&QComboBox::currentIndexChanged), this, [rerun, this] { rerun(tab_sudp); });
  const std::pair<QLineEdit*, QWidget*> edits[] = {
      {tcp_rs_addr_edit, tab_tcp_rs}, {udp_rs_addr_edit, tab_udp_rs}, {sudp_addr_edit, tab_sudp},
      {udp_addr_edit, tab_udp},       {udp_timeout_edit, tab_udp},    {udp_password, tab_udp},
      {mzr_addr_edit, tab_mzr},       {budp_addr_edit, tab_budp},     {budp_timeout_edit, tab_budp},
      {fnvme_addr_edit, Tab_fnvme},   {fnvme_timeout_edit, Tab_fnvme}};
  for (const auto& [edit, page_widget] : edits) {
    QWidget* p = page_widget;
    connect(edit, &QLineEdit::textChanged, this, [rerun, p] { rerun(p); });
  }
  // A do-not-change box enables its list exactly when it is not checked.
  const std::tuple<QCheckBox*, QComboBox*, QWidget*> boxes[] = {{drbf_checkbox_defaults, drbf_mode_list, tab_drbf},
                                                                {sudp_checkbox_defaults, sudp_rs_mode_list, tab_sudp},
                                                                {mzr_checkbox_defaults, mzr_mode_list, tab_mzr}};
  for (const auto& [box, list, page_widget] : boxes) {
    QComboBox* l = list;
    QWidget* p = page_widget;
    connect(box, &QCheckBox::toggled, this, [rerun, l, p](bool on) {
      // SerialSetting looks at the enabled state of the list, so the state has to change before
      // the page handler runs again.
      l->setEnabled(!on);
      rerun(p);
    });
  }
}

// Walks the type numbers from 0 up to the first one without a name, keeps those the caller's flags
// admit, and builds the two tables that translate between list lines and type numbers.
void Tdevice_properties::FillTypeList() {
  std::vector<uint32_t> kept;
  for (uint32_t t = 0; GetDeviceTypeName(t) != nullptr; ++t) {
    if (params_) {
      const DEVICE_TYPE_INFO* info = GetDeviceTypeInfo(t);
      const uint32_t flags = info ? info->flags : 0;
      // All required bits must be present: with required 3, a type with flags 1 gives 1 & 3 = 1
      // and is skipped. One forbidden bit is enough to exclude a type. A type without an info
      // record counts as having no flags.
      if ((flags & params_->required_type_flags) != params_->required_type_flags) continue;
      if ((flags & params_->forbidden_type_flags) != 0) continue;
    }
    kept.push_back(t);
  }
  // Type 0 first, the others by their names in the Cyrillic code page,
  // Latin letters folded to one case.
  std::stable_sort(kept.begin(), kept.end(), [](uint32_t a, uint32_t b) {
    // Two zeros must compare as false, because the sort needs a strict order in which no element
    // precedes itself.
    if (a == 0 || b == 0) return a == 0 && b != 0;
    return strcasecmp(cp::Utf8ToCp1251(GetDeviceTypeName(a)).c_str(), cp::Utf8ToCp1251(GetDeviceTypeName(b)).c_str()) <
           0;
  });
  list_to_type_ = kept;
  type_to_list_.assign(kDeviceTypeCount, -1);
  device_type_select->clear();
  for (size_t i = 0; i < kept.size(); ++i) {
    device_type_select->addItem(U(GetDeviceTypeName(kept[i])));
    type_to_list_[kept[i]] = static_cast<int>(i);
  }
}

// Spreads the stored connection over the controls of its page. Called once, from the constructor;
// a later change of type leaves the page contents as the operator has them.
void Tdevice_properties::PrefillConnectionPage() {
  const device_connection& c = working_->connection;
  // Text "host" with number 4001 becomes "host:4001", the form in which the address edits are
  // typed.
  const QString host_port = U(c.text) + ":" + QString::number(c.number);
  switch (c.type) {
    case kConnCom: {
      const int line = raw_rs_list->findText("COM" + QString::number(c.number));
      // A stored port that is not among the usable ones leaves the first port of the list
      // selected.
      if (line >= 0) raw_rs_list->setCurrentIndex(line);
      break;
    }
    case kConnDrbf:
      // An unknown controller gives -1, which clears the selection, and the page then yields an
      // empty string.
      drbf_list->setCurrentIndex(drbf_list->findText(U(c.text)));
      drbf_addr_edit->setValue(c.number);
      break;
    case kConnBudp:
      budp_addr_edit->setText(host_port);
      break;
    case kConnRawTcp:
    case kConnRawUdp:
    case kConnSudp:
    case kConnUdp:
    case kConnFnvMe:
      // These types share one address form, so all five edits get it; the operator who switches
      // between such pages need not type the address again.
      for (QLineEdit* e : {tcp_rs_addr_edit, udp_rs_addr_edit, sudp_addr_edit, udp_addr_edit, fnvme_addr_edit})
        e->setText(host_port);
      break;
    default:
      break;
  }
  // Timeouts are filled for every connection type, so a page chosen later starts with the stored
  // value.
  for (QLineEdit* e : {udp_timeout_edit, budp_timeout_edit, fnvme_timeout_edit}) e->setText(QString::number(c.timeout));
}

// Refills a list with the line settings the working instrument allows and selects the entry equal
// to the current ones, or the first entry when none is equal. With no allowed settings the list
// and its label are hidden.
void Tdevice_properties::FillModeList(QComboBox* list) {
  // Clearing the list and adding the first line change its current index. Unblocked, that would
  // run the page handler on a half-filled list and write a wrong setting into the connection.
  const QSignalBlocker block(list);
  list->clear();
  const std::span<const uint8_t> modes = working_->allowed_settings();
  const int n = instruments::ComModeCount(modes);
  int current = 0;
  for (int i = 0; i < n; ++i) {
    std::string text;
    DescribeComSettings(instruments::ComModeAt(modes, i), text);
    list->addItem(U(text));
    if (ComSettingsEqual(instruments::ComModeAt(modes, i), working_->connection.settings)) current = i;
  }
  if (n > 0) list->setCurrentIndex(current);
  list->setVisible(n > 0);
  // The label of the row follows its list.
  if (auto* form = qobject_cast<QFormLayout*>(list->parentWidget()->layout()))
    if (QWidget* label = form->labelForField(list)) label->setVisible(n > 0);
}

// Fits the connection area to the working instrument's type: refills the settings lists, shows the
// permitted pages and picks the front one. It may change the connection, so ShowDeviceFields has
// to come after it.
void Tdevice_properties::ShowConnectionTabs() {
  for (QComboBox* list : {raw_rs_mode_list, drbf_mode_list, mzr_mode_list, sudp_rs_mode_list}) FillModeList(list);
  const bool keep = working_->connection.settings[0] == kKeepLineSettings;
  for (QCheckBox* box : {sudp_checkbox_defaults, drbf_checkbox_defaults}) {
    box->setChecked(keep);
    // The list beside the box is enabled exactly when it is not checked.
    (box == sudp_checkbox_defaults ? sudp_rs_mode_list : drbf_mode_list)->setEnabled(!keep);
  }
  const DEVICE_TYPE_INFO* info = working_->type_info();
  // Bit t of the mask permits connection type t, shown on page t - 1. A mask of 0x12 has bits 1
  // and 4 set and leaves pages 0 and 3 visible. A type without an info record gets no page.
  const uint32_t mask = info ? info->conn_mask : 0;
  const int previous = conn_tabs->currentIndex();
  // Hiding tabs can move the current index, and each move would otherwise run a page handler and
  // overwrite the connection. The handlers that are wanted are called explicitly below.
  const QSignalBlocker block(conn_tabs);
  int chosen = -1;
  for (int type = 1; type <= 9; ++type) {
    const bool visible = (mask & (1u << type)) != 0;
    conn_tabs->setTabVisible(type - 1, visible);
    if (!visible) continue;
    // The first permitted page is the fallback; the page of the current connection type replaces
    // it if that type is permitted.
    if (chosen < 0) chosen = type - 1;
    if (type == working_->connection.type) {
      RunPageHandler(type - 1);
      chosen = type - 1;
    }
  }
  // A type without connection pages still needs a defined connection, so "none" is stored
  // directly. The hidden panel also keeps showEvent from running a page handler over it.
  if (chosen < 0) {
    device_conn_panel->hide();
    working_->set_conn("none");
    return;
  }
  conn_tabs->setCurrentIndex(chosen);
  device_conn_panel->show();
  // A page that comes to the front takes its controls into the connection.
  if (!updating_ && chosen != previous && chosen != working_->connection.type - 1) RunPageHandler(chosen);
}

// The result starts with a comma, so callers append it straight to the address part of the string.
std::string Tdevice_properties::SerialSetting(const QComboBox* list) const {
  if (!list->isEnabled()) return ",64:0:0";
  const std::span<const uint8_t> modes = working_->allowed_settings();
  // This entry is formatted when the type has no list of allowed settings.
  uint8_t entry[3] = {kNoComSettings, 0, 0};
  if (const int n = instruments::ComModeCount(modes); n > 0) {
    // The list may have no current line: with n = 3, index -1 becomes 0, which picks the first
    // entry instead of reading before the start.
    const int line = std::clamp(list->currentIndex(), 0, n - 1);
    const std::span<const uint8_t, 3> mode = instruments::ComModeAt(modes, line);
    std::copy(mode.begin(), mode.end(), entry);
  }
  std::string text;
  FormatComSettings(entry, text);
  return "," + text;
}

// Builds the connection string from the controls of one page, each connection type having its own
// prefix and fields. Controller "North", address 5 and a checked do-not-change box give
// "drbf,North,5,64:0:0". Outside updating_ a changed string reaches the working instrument and is
// validated within this call.
void Tdevice_properties::RunPageHandler(int index) {
  std::string text;
  auto with_timeout = [](const char* prefix, const QLineEdit* address, const QLineEdit* timeout) {
    std::string t = prefix + S(address->text());
    // An empty timeout drops its comma too: "udp,host:1030,500" with one, "udp,host:1030" without.
    if (!timeout->text().isEmpty()) t += "," + S(timeout->text());
    return t;
  };
  switch (index + 1) {
    case kConnCom:
      // With no port selected the text stays empty, and that empty string replaces the former
      // connection.
      if (raw_rs_list->currentIndex() >= 0) text = S(raw_rs_list->currentText()) + SerialSetting(raw_rs_mode_list);
      break;
    case kConnRawTcp:
      text = "rawtcp," + S(tcp_rs_addr_edit->text());
      break;
    case kConnRawUdp:
      text = "rawudp," + S(udp_rs_addr_edit->text());
      break;
    case kConnDrbf:
      if (drbf_list->currentIndex() >= 0)
        text = "drbf," + S(drbf_list->currentText()) + "," + std::to_string(drbf_addr_edit->value()) +
               SerialSetting(drbf_mode_list);
      break;
    case kConnSudp:
      text = "sudp," + S(sudp_addr_edit->text()) + SerialSetting(sudp_rs_mode_list);
      break;
    case kConnUdp:
      text = with_timeout("udp,", udp_addr_edit, udp_timeout_edit);
      break;
    case kConnMzr:
      if (mzr_list->currentIndex() >= 0)
        text = "mzr," + S(mzr_list->currentText()) + "," + S(mzr_addr_edit->text()) + SerialSetting(mzr_mode_list);
      break;
    case kConnBudp:
      text = with_timeout("budp,", budp_addr_edit, budp_timeout_edit);
      break;
    case kConnFnvMe:
      text = with_timeout("fnvme,", fnvme_addr_edit, fnvme_timeout_edit);
      break;
    default:
      // Reached for index -1, when no page is current; the hidden edit then keeps its text.
      return;
  }
  // An unchanged text emits no signal, so rerunning a handler without a real change does not set
  // the connection again.
  device_conn_edit->setText(U(text));
}

// Loads captions and values of the working instrument into the fields. The former state of
// updating_ is saved because the constructor calls this with it already set and a change of type
// with it clear; restoring it lets the closing Validate run once in the second case and not at all
// in the first.
void Tdevice_properties::ShowDeviceFields() {
  const bool was_updating = updating_;
  updating_ = true;
  device_name_label->setText(U(working_->name_caption()));
  if (params_ && (params_->flags & MODIFY_HIDE_NAME)) {
    device_name_panel->hide();
    const char* type_name = GetDeviceTypeName(working_->type);
    device_name_edit->setText(U(type_name ? type_name : ""));
    // Set directly as well, since setText emits nothing when the edit already holds the same text.
    // A hidden name is replaced by the name of the type.
    working_->set_name(type_name ? type_name : "");
  } else {
    device_name_panel->show();
    device_name_edit->setText(U(working_->get_name().value));
  }
  device_conn_label->setText(U(working_->conn_caption()));
  device_conn_ext_label->setText(U(working_->conn_hint()));
  device_conn_edit->setText(U(working_->get_conn().value));
  device_addr_label->setText(U(working_->addr_caption()));
  // The address is hidden at the caller's wish or because the instrument has no caption for it.
  // The instrument then gets the first address of its range, so that a value the operator cannot
  // see is still defined.
  if (!(params_ && (params_->flags & MODIFY_HIDE_ADDR)) && !working_->addr_caption().empty()) {
    device_addr_panel->show();
    device_addr_edit->setText(U(working_->get_addr().value));
  } else {
    device_addr_panel->hide();
    std::string first;
    working_->addr_range(&first, nullptr);
    device_addr_edit->setText(U(first));
    working_->set_addr(first);
  }
  device_dir_label->setText(U(working_->dir_caption()));
  device_dir_edit->setText(U(working_->get_dir().value));
  updating_ = was_updating;
  Validate();
}

// Enables OK or lists the reasons against it. Type 0 is refused even when the instrument itself
// reports no error, so the placeholder a new dialog starts with cannot be confirmed.
void Tdevice_properties::Validate() {
  if (updating_) return;
  std::string errors;
  const bool valid = working_->is_valid(&errors);
  if (valid && working_->type != 0) {
    device_apply_changes->setEnabled(true);
    device_reason_edit->clear();
    return;
  }
  device_apply_changes->setEnabled(false);
  if (working_->type == 0) errors += "Нельзя создать устройство неизвестного типа";
  device_reason_edit->setPlainText(foundation::CrLfToWidgetText(errors));
}

// Swaps the working instrument for one of the selected type. Without a selected line, with the
// type unchanged, or when no instrument can be made, the present one stays.
void Tdevice_properties::device_type_selectChange() {
  const int line = device_type_select->currentIndex();
  if (line < 0 || static_cast<size_t>(line) >= list_to_type_.size()) return;
  const uint32_t type = list_to_type_[static_cast<size_t>(line)];
  if (type == working_->type) return;
  std::unique_ptr<rs_device> made(CreateDevice(type));
  if (!made) return;
  // The old instrument is the source of the copy, so it may be deleted only after this; until
  // release() the unique_ptr frees the new one if the copy throws.
  made->assign(*working_);
  delete working_;
  working_ = made.release();
  // Pages first: they may set another connection or "none", and ShowDeviceFields then displays the
  // outcome.
  ShowConnectionTabs();
  ShowDeviceFields();
}

// Takes every field over again, whether or not its change handler ran. The password is kept only
// while the UDP page is in front; with another page it is cleared.
void Tdevice_properties::StoreFields() {
  working_->set_name(S(device_name_edit->text()));
  working_->set_conn(S(device_conn_edit->text()));
  working_->set_addr(S(device_addr_edit->text()));
  working_->set_dir(S(device_dir_edit->text()));
  working_->password = conn_tabs->currentWidget() == tab_udp ? S(udp_password->text()) : std::string();
}

void Tdevice_properties::device_apply_changesClick() {
  StoreFields();
  // Storing the fields can change the verdict, so it is asked for once more. A failure ends the
  // dialog like a cancel and leaves the edited instrument untouched.
  if (!working_->is_valid()) {
    reject();
    return;
  }
  if (edited_) {
    // Copies into the existing object, so pointers held elsewhere to that instrument remain valid.
    edited_->assign(*working_);
  } else {
    // From here the destructor leaves the object alone; the caller must fetch it with TakeResult.
    owns_working_ = false;
  }
  accept();
}

void Tdevice_properties::Button1Click() {
  // The limit counts UTF-8 bytes, not letters: a Cyrillic letter takes two. The chosen path
  // reaches the working instrument through the edit's textChanged handler; a cancelled choice
  // changes nothing.
  std::string path = S(device_dir_edit->text()).substr(0, 511);
  if (foundation::ChooseFolder(path)) device_dir_edit->setText(U(path));
}

void Tdevice_properties::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Runs on the first showing only, so hiding and showing the dialog again does not rewrite the
  // connection.
  if (shown_once_) return;
  shown_once_ = true;
  // The page in front takes its controls into the connection on showing.
  if (device_conn_panel->isVisibleTo(this)) RunPageHandler(conn_tabs->currentIndex());
}

// `instrument` decides the mode and is replaced only when it was null and the dialog was
// confirmed; after a cancel it keeps its value.
bool ShowDeviceProperties(QWidget* owner, rs_device*& instrument, const modify_device_params_t* params) {
  auto dialog = std::make_unique<Tdevice_properties>(owner, params, instrument);
  const bool ok = foundation::ExecModal(*dialog) == QDialog::Accepted;
  if (ok && !instrument) instrument = dialog->TakeResult();
  return ok;
}

// Passes the fresh instrument as the one to edit, which locks the type list and lets the dialog
// write into it in place. The caller owns the result; after a cancel it is deleted here.
rs_device* AskDeviceConnection(uint32_t type) {
  rs_device* made = CreateDefaultDevice(type);
  if (!made) return nullptr;
  modify_device_params_t params;
  params.caption = "Подключиться к прибору";
  // With both fields hidden, the instrument takes the name of its type and the first address of
  // its range.
  params.flags = MODIFY_HIDE_ADDR | MODIFY_HIDE_NAME;
  if (!ShowDeviceProperties(nullptr, made, &params)) {
    delete made;
    return nullptr;
  }
  return made;
}

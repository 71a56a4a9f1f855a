/*
 * Keeps the fields of an instrument record, judges them, stores them in settings sections and runs
 * the instrument's window or job. The setters write value, validity and error text together;
 * is_valid gathers these, and configure_checked, open_window and open_job do not start while a
 * field is invalid. The save functions share one template and the load functions another, and
 * rs_device adds its status around them. Windows are found in a registry keyed by type, so an
 * opener has to be registered before show_registered_window looks for it. The type must be set
 * before the connection text, which is checked against the kinds that type allows.
 */
#include "instruments/device.h"

#include <ctime>
#include <map>
#include <optional>
#include <utility>

#include "foundation/secret_store.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/my_ini_file.h"
#include "foundation/param_sets.h"
#include "foundation/saved_file_check.h"
#include "foundation/message_log.h"
#include "foundation/typed_number.h"
#include "instruments/device_list_rules.h"
#include "instruments/device_windows.h"
#include "instruments/device_types.h"
#include "platform/safe_file.h"

namespace {

// The value is stored even when it is empty, so the field shows what was entered while `valid` and
// `error` carry the verdict. Flag and error are reset first, so a good text clears an earlier
// refusal.
void SetRequired(device_field& field, const std::string& text, const char* empty_error) {
  field.valid = true;
  field.error.clear();
  if (text.empty()) {
    field.valid = false;
    field.error = empty_error;
  }
  field.value = text;
}

}  // namespace

std::string instruments::CurrentAccessTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's own struct, so concurrent calls do not share a result. The
  // formatted text has 19 characters for a four-digit year and fits the buffer with its
  // terminator.
  localtime_r(&now, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%d.%m.%Y %H:%M:%S", &local);
  return buffer;
}

// ---- device ----

void device::set_name(const std::string& text) { SetRequired(name_, text, "Не установлено название\r\n"); }

void device::set_conn(const std::string& text) { SetRequired(conn_, text, "Не установлено подключение\r\n"); }

void device::set_dir(const std::string& text) {
  SetRequired(dir_, text, "Не установлена директория\r\n");
  // The emptiness test above sees the text as passed in; a folder of
  // separators alone becomes empty but stays valid.
  std::string folder = text;
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  // Replaces the value SetRequired stored, leaving its verdict alone: "data//" is judged as given
  // and kept as "data".
  dir_.value = folder;
}

// An empty address is an error only for an instrument whose addr_caption() is not empty; one
// without a caption passes with no address.
void device::set_addr(const std::string& text) {
  addr_.valid = true;
  addr_.error.clear();
  if (text.empty() && !addr_caption().empty()) {
    addr_.valid = false;
    addr_.error = "Не установлен адрес\r\n";
  }
  addr_.value = text;
}

// The "=" belongs to the compared prefix, so asking for "ad" does not match a line "addr=5". A
// missing name and a name with an empty value both give "".
std::string device::get_param(const std::string& name) const {
  const std::string prefix = name + "=";
  for (const std::string& line : params) {
    if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
  }
  return "";
}

// Removes the first line of that name and appends the new one, so a changed parameter moves to the
// end. The result is its index as text: with "a=1" and "b=2", setting a to 3 leaves "b=2", "a=3"
// and returns "1". Indexes obtained earlier may shift.
std::string device::set_param(const std::string& name, const std::string& value) {
  const std::string prefix = name + "=";
  for (auto it = params.begin(); it != params.end(); ++it) {
    if (it->compare(0, prefix.size(), prefix) == 0) {
      params.erase(it);
      break;
    }
  }
  params.push_back(prefix + value);
  return std::to_string(params.size() - 1);
}

// The base range is "0" to "0"; either pointer may be null.
void device::addr_range(std::string* first, std::string* last) const {
  if (first) *first = "0";
  if (last) *last = "0";
}

// Goes through all four fields without stopping at the first bad one, so the caller gets every
// message in one text. `errors` is overwritten on success too, becoming empty if no field holds an
// error.
bool device::is_valid(std::string* errors) const {
  const device_field* fields[] = {&get_name(), &get_conn(), &get_dir(), &get_addr()};
  bool valid = true;
  std::string text;
  for (const device_field* f : fields) {
    valid = valid && f->valid;
    text += f->error;
  }
  if (errors) *errors = text;
  return valid;
}

// The access time is stamped after configure() returns, and a refused record keeps its old one.
bool device::configure_checked(std::string* errors) {
  if (!is_valid(errors)) return false;
  configure();
  set_access_time(instruments::CurrentAccessTimeText());
  return true;
}

// Uses the setters, so name, connection and folder end up marked as missing rather than merely
// blank. The type is kept.
bool device::clear() {
  set_name("");
  set_conn("");
  set_dir("");
  set_access_time("");
  set_lasterr("");
  set_addr("");
  serial.clear();
  password.clear();
  params.clear();
  return true;
}

// Copies values, not verdicts: each setter judges the text again by this object's own rules. The
// type is not copied, so a connection the source accepted can be refused here.
bool device::assign(const device& other) {
  set_name(other.get_name().value);
  set_conn(other.get_conn().value);
  set_dir(other.get_dir().value);
  set_access_time(other.get_access_time().value);
  set_lasterr(other.get_lasterr().value);
  set_addr(other.get_addr().value);
  serial = other.serial;
  password = other.password;
  params = other.params;
  return true;
}

// One body for the three store classes, which need only the same WriteInteger and WriteString
// calls. The key names must match those in load_keys.
template <class Store>
void device::save_keys(Store& store, const std::string& section) const {
  store.WriteInteger(section, "type", static_cast<int>(type));
  store.WriteString(section, "name", get_name().value);
  store.WriteString(section, "conn", get_conn().value);
  store.WriteString(section, "dir", get_dir().value);
  store.WriteString(section, "access_time", get_access_time().value);
  store.WriteString(section, "lasterr", get_lasterr().value);
  store.WriteString(section, "addr", get_addr().value);
  store.WriteString(section, "serial", serial);
  // Kept in the keyring, never in the registry file.
  if (!password.empty()) foundation::WriteSettingSecret(store, section, "password", PasswordName(), password);
  // Parameters go under the keys "0", "1", "2" and so on without gaps, because load_keys stops at
  // the first number that yields an empty text.
  for (size_t i = 0; i < params.size(); ++i) store.WriteString(section, std::to_string(i), params[i]);
}

// Returns false before any setter runs when the name is missing, so the object stays as it was.
// The stored "type" is not read here; the object must already have its type, which set_conn of
// rs_device relies on.
template <class Store>
bool device::load_keys(Store& store, const std::string& section) {
  const std::string stored_name = store.ReadString(section, "name", "");
  // A nameless section counts as absent: nothing else is read.
  if (stored_name.empty()) return false;
  set_name(stored_name);
  set_conn(store.ReadString(section, "conn", ""));
  set_dir(store.ReadString(section, "dir", ""));
  set_access_time(store.ReadString(section, "access_time", ""));
  set_lasterr(store.ReadString(section, "lasterr", ""));
  set_addr(store.ReadString(section, "addr", ""));
  serial = store.ReadString(section, "serial", "");
  // Key and PasswordName() must be the same pair save_keys uses, or the secret is not found again.
  password = foundation::ReadSettingSecret(store, section, "password", PasswordName());
  for (int n = 0;; ++n) {
    std::string line = store.ReadString(section, std::to_string(n), "");
    // An empty text marks the end of the list. Lines made by set_param hold at least "=", so a
    // parameter with an empty value does not end it early.
    if (line.empty()) break;
    params.push_back(std::move(line));
  }
  return true;
}

bool device::save_ini(TMYIniFile& file, const std::string& section) const {
  save_keys(file, section);
  return true;
}
bool device::save_params(TSaveParamsINI& store, const std::string& section) const {
  save_keys(store, section);
  return true;
}
bool device::save_fast_ini(TFastIniFile& file, const std::string& section) const {
  save_keys(file, section);
  return true;
}
bool device::load_ini(TMYIniFile& file, const std::string& section) { return load_keys(file, section); }
bool device::load_params(TSaveParamsINI& store, const std::string& section) { return load_keys(store, section); }
bool device::load_fast_ini(TFastIniFile& file, const std::string& section) { return load_keys(file, section); }

// ---- rs_device ----

const DEVICE_TYPE_INFO* rs_device::type_info() const { return GetDeviceTypeInfo(type); }

std::span<const uint8_t> rs_device::allowed_settings() const {
  const DEVICE_TYPE_INFO* info = type_info();
  return info ? info->com_modes : std::span<const uint8_t>();
}

// Prefers the settings given with the connection, then the first mode the type allows, then an
// empty span. The first byte alone tells whether the connection has settings. The result is a
// view, not a copy, so it must not outlive what it points to.
std::span<const uint8_t> rs_device::line_settings() const {
  if (connection.settings[0] != instruments::kNoComSettings) return connection.settings;
  if (const std::span<const uint8_t> list = allowed_settings(); instruments::ComModeCount(list) > 0)
    return instruments::ComModeAt(list, 0);
  return {};
}

bool rs_device::is_conn_string_valid() const { return instruments::IsConnectionStringValid(get_conn().value); }

// The base setter runs first because it resets the flag and the error that the format check then
// adds to. An empty text skips that check and so gets one message, not two.
void rs_device::set_conn(const std::string& text) {
  device::set_conn(text);
  if (!text.empty() && !instruments::IsConnectionStringValid(text)) {
    conn_.valid = false;
    conn_.error += "Неправильное подключение\r\n";
  }
  if (!connection.parse(text)) {
    // A text that cannot be parsed must not leave the kind of the previous connection behind.
    connection.type = instruments::kConnNone;
    return;
  }
  const DEVICE_TYPE_INFO* info = type_info();
  const uint32_t mask = info ? info->conn_mask : 0;
  // Each bit of the mask allows one connection kind, and a mask of 0 allows all. With mask 6
  // (binary 110), kinds 1 and 2 pass, while kind 3 tests bit 8 and is refused. The refusal empties
  // the field, so the user sees the "not set" message.
  if (mask != 0 && (mask & (1u << connection.type)) == 0) set_conn("");
}

void rs_device::configure() { foundation::MessageBoxText("Этот прибор не подлежит настройке", MB_OK | MB_ICONINFORMATION); }

std::string rs_device::conn_hint() const {
  return "``COM<номер>'', или ``tcp,<адрес>:<порт>'', или ``udp,<адрес>:<порт>'', или "
         "``drbf,<подключение>,<адрес в руф сети>''";
}

// Rebuilds the text from the parsed connection, appends its settings after a comma and hands it to
// set_conn, so text and parsed form stay in step. Kinds other than these four return unchanged.
void rs_device::apply_com_settings() {
  using namespace instruments;
  const int32_t t = connection.type;
  if (t != kConnCom && t != kConnDrbf && t != kConnMzr && t != kConnSudp) return;
  std::string text, settings;
  connection.format(text);
  FormatComSettings(connection.settings, settings);
  set_conn(text + "," + settings);
}

// The field is marked valid without a text, since the given connection stands in for it and
// is_valid must let the instrument through. A later set_conn judges the field anew.
void rs_device::attach_connection(TZVDConnection* connection_in) {
  own_connection = connection_in;
  conn_.valid = true;
  conn_.error.clear();
}

void rs_device::finish_job() {
  // Clears a cancel request that arrived during the job, so it does not linger after the end.
  cancel.store(false);
  set_access_time(instruments::CurrentAccessTimeText());
}

namespace instruments {
namespace {

// The map is built on first use, so openers can be registered during static initialisation
// whatever the order of the source files. The map has no lock of its own.
std::map<uint32_t, DeviceWindowOpener>& Openers() {
  static std::map<uint32_t, DeviceWindowOpener> openers;
  return openers;
}

}  // namespace

// A later opener replaces the earlier one of the same type; an empty one removes the entry, so a
// found opener can be called without a further test.
void SetDeviceWindowOpener(uint32_t type, DeviceWindowOpener opener) {
  if (opener) {
    Openers()[type] = std::move(opener);
  } else {
    Openers().erase(type);
  }
}

// The pointer leads into the map and stays good while other types are added or removed, but not
// after this type's entry is erased.
const DeviceWindowOpener* FindDeviceWindowOpener(uint32_t type) {
  const auto it = Openers().find(type);
  return it == Openers().end() ? nullptr : &it->second;
}

namespace {

// Keyed by tool and number together, so the same number under two tools names two separate
// entries.
std::map<std::pair<DeviceTool, uint32_t>, DeviceToolOpener>& Tools() {
  static std::map<std::pair<DeviceTool, uint32_t>, DeviceToolOpener> tools;
  return tools;
}

}  // namespace

void SetDeviceToolOpener(DeviceTool tool, uint32_t key, DeviceToolOpener opener) {
  if (opener) {
    Tools()[{tool, key}] = std::move(opener);
  } else {
    Tools().erase({tool, key});
  }
}

const DeviceToolOpener* FindDeviceToolOpener(DeviceTool tool, uint32_t key) {
  const auto it = Tools().find({tool, key});
  return it == Tools().end() ? nullptr : &it->second;
}

}  // namespace instruments

void rs_device::show_window() { show_registered_window(true); }

void rs_device::show_registered_window(bool prepare_connection) {
  if (const instruments::DeviceWindowOpener* opener = instruments::FindDeviceWindowOpener(type)) {
    if (!prepare_connection) {
      try {
        (*opener)(*this, 0);
      } catch (...) {
        // The window's own failure ends only the window.
      }
      return;
    }
    // The common sequence: the instrument's connection becomes the current
    // one, the window runs on it, the connection goes when it closes.
    std::string text;
    int32_t line = 0;
    if (!connect_main(&text, &line)) {
      // The text goes in as an argument, not as the format, so a percent sign in it is printed as
      // it stands. Without a connection there is nothing to release, hence the return before
      // disconnect_main.
      ShowErrorMessage("%s", text.c_str());
      return;
    }
    try {
      (*opener)(*this, line);
    } catch (...) {
      // The window's own failure: the connection is released all the same.
    }
    disconnect_main();
    return;
  }
  // The undefined type (0) has no window of its own: opening it only sets
  // its access time.
  if (type == 0) return;
  // A type without a name is shown by its number.
  const char* type_name = GetDeviceTypeName(type);
  foundation::MessageBoxText(instruments::UnregisteredWindowText(type_name ? type_name : std::to_string(type)),
                             MB_OK | MB_ICONINFORMATION);
}

// True means the fields were valid and the sequence ran, not that a window appeared: a failed
// connection is reported inside show_window and still ends here with a new access time.
bool rs_device::open_window(std::string* errors) {
  if (!is_valid(errors)) return false;
  cancel.store(false);
  job_result = 0;
  show_window();
  finish_job();
  // Has to be the last use of the object. With this flag set it must come from `new`, and the
  // caller must not touch it afterwards.
  if (delete_after_use) delete this;
  return true;
}

// The outcome of run_window is in job_result, not in the return value. With delete_after_use set
// it is gone with the object when this returns.
bool rs_device::open_job(std::string* errors) {
  if (!is_valid(errors)) return false;
  cancel.store(false);
  job_result = run_window();
  finish_job();
  if (delete_after_use) delete this;
  return true;
}

// Fallback for instruments without a link test: the transceiver is not used and `text` may be
// null.
int32_t rs_device::test_link(device_transceiver*, std::string* text) {
  if (text) *text = "Проверка связи не поддерживается";
  return kStatusInvalid;
}

bool rs_device::read_serial(device_transceiver*, std::string* text) {
  if (text) *text = "Получение серийного номера не поддерживается";
  // Drops the serial number held so far, so an old one is not taken for the result of this call.
  serial.clear();
  return false;
}

bool rs_device::save_ini(TMYIniFile& file, const std::string& section) const {
  device::save_ini(file, section);
  file.WriteInteger(section, "status", status.load());
  return true;
}
bool rs_device::save_params(TSaveParamsINI& store, const std::string& section) const {
  device::save_params(store, section);
  store.WriteInteger(section, "status", status.load());
  return true;
}
bool rs_device::save_fast_ini(TFastIniFile& file, const std::string& section) const {
  device::save_fast_ini(file, section);
  file.WriteInteger(section, "status", status.load());
  return true;
}
// A text that is no status within the two bounds gives nullopt instead of a default, which lets
// the loaders refuse the section.
std::optional<int32_t> rs_device::stored_status(std::string_view text) {
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, kStatusInvalid, kStatusNoTransceiver);
  if (!value) return std::nullopt;
  return static_cast<int32_t>(*value);
}

namespace {

// The stored status of the section read whole: `missing` when there is no
// status key, nullopt when its text is no status value.
template <class Store>
std::optional<int32_t> StatusOf(Store& store, const std::string& section, int32_t missing) {
  // A missing key and a key with an empty text are different cases: the first gives `missing`, the
  // second goes to stored_status to be judged.
  if (!store.ValueExists(section, "status")) return missing;
  return rs_device::stored_status(store.ReadString(section, "status", ""));
}

template <class Store>
std::string StatusRefusalOf(Store& store, const std::string& section) {
  // Tests whether a status was obtained, not its value, so a status of 0 passes too. An empty
  // result therefore means there is nothing to refuse.
  if (StatusOf(store, section, kStatusNotTested)) return std::string();
  // The line is the file's own line; a store not read from a file names
  // the line of its written form.
  std::string bytes;
  if (!foundation::ReadSavedFile(store.FileName(), sys::kSettingsFileLimit, bytes, nullptr))
    bytes = store.ToFileBytes();
  return foundation::BadValueText(store.FileName(), bytes, section, "status");
}

}  // namespace

std::string rs_device::status_refusal(TMYIniFile& file, const std::string& section) {
  return StatusRefusalOf(file, section);
}
std::string rs_device::status_refusal(const TFastIniFile& file, const std::string& section) {
  return StatusRefusalOf(file, section);
}

// The status is checked before anything of the section is taken.
bool rs_device::load_ini(TMYIniFile& file, const std::string& section) {
  // The present status is passed for a missing key, so a section without one loads and leaves the
  // status unchanged.
  const std::optional<int32_t> stored = StatusOf(file, section, status.load());
  // False covers both an unreadable status and a section without a name; in either case no field
  // has been changed.
  if (!stored || !device::load_ini(file, section)) return false;
  status = *stored;
  return true;
}
bool rs_device::load_params(TSaveParamsINI& store, const std::string& section) {
  const std::optional<int32_t> stored = StatusOf(store, section, status.load());
  if (!stored || !device::load_params(store, section)) return false;
  status = *stored;
  return true;
}
bool rs_device::load_fast_ini(TFastIniFile& file, const std::string& section) {
  const std::optional<int32_t> stored = StatusOf(file, section, status.load());
  if (!stored || !device::load_fast_ini(file, section)) return false;
  status = *stored;
  return true;
}

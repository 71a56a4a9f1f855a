#pragma once
// device: what every registry instrument shares (six named text fields with
// a validity flag and an error text each, type number, serial number,
// password, extra parameters), its virtual operations and the three forms of
// writing it to a settings store. rs_device adds the parsed connection
// string, the link status and the link test and serial-number read that the
// per-type classes replace.

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/device_connection.h"

class TMYIniFile;
class TFastIniFile;
class TSaveParamsINI;
class TZVDConnection;
struct DEVICE_TYPE_INFO;
class device_transceiver;

struct device_field {
  std::string value;
  std::string error;  // lines ending CR LF; empty when valid
  bool valid = true;
};

namespace instruments {

// The date and time text kept in access_time.
std::string CurrentAccessTimeText();

}  // namespace instruments

class device {
 public:
  device() = default;
  device(const device&) = delete;
  device& operator=(const device&) = delete;
  virtual ~device() = default;

  virtual const device_field& get_name() const { return name_; }
  virtual void set_name(const std::string& text);
  virtual const device_field& get_conn() const { return conn_; }
  virtual void set_conn(const std::string& text);
  virtual const device_field& get_dir() const { return dir_; }
  virtual void set_dir(const std::string& text);
  virtual const device_field& get_access_time() const { return access_time_; }
  virtual void set_access_time(const std::string& text) { access_time_.value = text; }
  virtual const device_field& get_lasterr() const { return lasterr_; }
  virtual void set_lasterr(const std::string& text) { lasterr_.value = text; }
  virtual const device_field& get_addr() const { return addr_; }
  virtual void set_addr(const std::string& text);
  virtual std::string get_param(const std::string& name) const;
  virtual std::string set_param(const std::string& name, const std::string& value);
  virtual void show_window() {}
  virtual int run_window() {
    show_window();
    return 0;
  }
  virtual void configure() = 0;
  virtual std::string name_caption() const { return "Название"; }
  virtual std::string conn_caption() const { return "Подключение"; }
  virtual std::string conn_hint() const { return ""; }
  virtual std::string dir_caption() const { return "Директория для хранения настроек прибора"; }
  virtual std::string access_time_caption() const { return "Время последнего доступа"; }
  virtual std::string lasterr_caption() const { return "Последняя ошибка"; }
  virtual std::string addr_caption() const { return ""; }
  virtual void addr_range(std::string* first, std::string* last) const;
  virtual void step_addr(int /*n*/) {}
  virtual int64_t addr_number() const { return -1; }
  virtual bool is_valid(std::string* errors = nullptr) const;
  virtual bool open_window(std::string* errors) = 0;
  virtual bool configure_checked(std::string* errors);
  virtual bool save_ini(TMYIniFile& file, const std::string& section) const;
  virtual bool save_params(TSaveParamsINI& store, const std::string& section) const;
  virtual bool save_fast_ini(TFastIniFile& file, const std::string& section) const;
  virtual bool clear();
  virtual bool assign(const device& other);
  virtual bool load_ini(TMYIniFile& file, const std::string& section);
  virtual bool load_params(TSaveParamsINI& store, const std::string& section);
  virtual bool load_fast_ini(TFastIniFile& file, const std::string& section);

  uint32_t type = 0;
  std::string serial;
  std::vector<std::string> params;
  std::string password;  // kept in the keyring, not in the registry file
  // The name the password is kept under in the keyring.
  std::string PasswordName() const { return "instrument/" + get_name().value; }

 protected:
  // The common key list of the three stores.
  template <class Store>
  void save_keys(Store& store, const std::string& section) const;
  template <class Store>
  bool load_keys(Store& store, const std::string& section);

  device_field name_, conn_, dir_, access_time_, lasterr_, addr_;
};

// Link status values of rs_device.
enum : int32_t {
  kStatusInvalid = 0,
  kStatusNotTested = 1,
  kStatusAnswered = 2,
  kStatusNoAnswer = 3,
  kStatusNoTransceiver = 4,
};

class rs_device : public device {
 public:
  rs_device() = default;

  void set_conn(const std::string& text) override;
  void configure() override;
  std::string conn_hint() const override;
  std::string addr_caption() const override { return addr_caption_ ? addr_caption_ : ""; }
  bool open_window(std::string* errors) override;
  // The instrument's own window. The windows of the types come with their
  // subsystems; for a type whose subsystem registered none this tells the
  // operator that the window is not available.
  void show_window() override;
  bool save_ini(TMYIniFile& file, const std::string& section) const override;
  bool save_params(TSaveParamsINI& store, const std::string& section) const override;
  bool save_fast_ini(TFastIniFile& file, const std::string& section) const override;
  // The three loads are false also when the stored "status" is not a whole
  // status value (0...4): nothing of the section is then taken.
  bool load_ini(TMYIniFile& file, const std::string& section) override;
  bool load_params(TSaveParamsINI& store, const std::string& section) override;
  bool load_fast_ini(TFastIniFile& file, const std::string& section) override;
  // A stored status text as a status value; nullopt when it is no whole
  // number of 0...4 ("abc", "7x", 9).
  static std::optional<int32_t> stored_status(std::string_view text);
  // The operator's text refusing the stored status of `section`, naming the
  // file and the line; empty when the status is missing or a status value.
  static std::string status_refusal(TMYIniFile& file, const std::string& section);
  static std::string status_refusal(const TFastIniFile& file, const std::string& section);
  // Sends the type's probe and gives the status (2 when the instrument answered).
  virtual int32_t test_link(device_transceiver* transceiver, std::string* text);
  // Reads the serial number into `serial`.
  virtual bool read_serial(device_transceiver* transceiver, std::string* text);

  const DEVICE_TYPE_INFO* type_info() const;
  // The type's com_modes table (device_types.h); empty without a type.
  std::span<const uint8_t> allowed_settings() const;
  // The serial settings (speed, stop-bit and parity indices) the
  // instrument's line is opened with: those of its connection string, or,
  // where the string names none, the first entry of its type's table; empty
  // when neither has any.
  std::span<const uint8_t> line_settings() const;
  bool is_conn_string_valid() const;
  void apply_com_settings();
  void attach_connection(TZVDConnection* connection);
  bool open_job(std::string* errors);
  // A new connection for the connection string (the caller owns it) and the
  // line address of the instrument on it; null with the reason in `text`.
  TZVDConnection* open_connection(int32_t* line_address, std::string* text);
  // A new transceiver for one job (the caller deletes it); null with the
  // reason in `text`.
  device_transceiver* create_transceiver(std::string* text);
  // Makes the instrument's connection the program's current one.
  bool connect_main(std::string* text, int32_t* line_address);
  // The main window's disconnect (refused while a window still uses the
  // connection); without an own connection only.
  void disconnect_main();
  // Link test with its status and last error; true when the instrument answered.
  bool check_link(std::string* text);
  // Serial-number read; true when it was read.
  bool fetch_serial(std::string* text);
  void request_cancel() { cancel.store(true); }
  // Set by the factory: the type's constant address caption.
  void set_addr_caption(const char* caption) { addr_caption_ = caption; }

  device_connection connection;
  std::atomic<int32_t> status{kStatusNotTested};
  bool delete_after_use = false;
  TZVDConnection* own_connection = nullptr;  // borrowed
  std::atomic<bool> cancel{false};
  int32_t job_result = 0;

 protected:
  // Shows the window of the type's registered opener (the undefined type 0
  // has none and opens nothing; another type without one says that no
  // family registered it). With `prepare_connection` the
  // instrument's connection is the program's current one while the window
  // is open; without it the window opens its own connections (line 0).
  void show_registered_window(bool prepare_connection);

 private:
  void finish_job();
  const char* addr_caption_ = nullptr;
};

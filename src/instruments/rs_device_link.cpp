// rs_device: opening the connection of its connection string, the
// transceiver of one job, the link test and the serial-number read.

#include <exception>
#include <memory>

#include "instruments/device.h"
#include "instruments/device_transceiver.h"
#include "instruments/device_types.h"
#include "link/connection_kinds.h"
#include "link/controller_connection.h"
#include "link/raw_serial_connection.h"
#include "services/current_connection.h"
#include "services/main_window_services.h"
#include "site/site_list.h"

namespace {

using namespace instruments;

// Kind of the Ethernet controller connection in the connection-kinds table.
constexpr int32_t kFnvMeKind = 10;

// Remote port kinds of the raw serial connection.
constexpr int32_t kRawUdpPort = 2;
constexpr int32_t kRawTcpPort = 3;
constexpr int32_t kVortanUdpPort = 4;

// Linear search with exact comparison: with duplicate names the first record wins. The result
// points into SiteRecords and is not owned, so use it before the site list can change.
const SObjectRecord* FindSiteByName(const std::string& name) {
  for (int i = 0; i < SiteCount; ++i) {
    if (SiteRecords[static_cast<size_t>(i)].Name == name) return &SiteRecords[static_cast<size_t>(i)];
  }
  return nullptr;
}

// A null `out` means the caller does not want the text; the methods below pass their own `text`
// argument straight in and need no check.
void SetLinkText(std::string* out, const std::string& text) {
  if (out) *out = text;
}

// The site's controller connection, opened and connected; null with the text.
std::unique_ptr<TZVDConnection> OpenSiteConnection(const device_connection& conn, std::string* text) {
  const SObjectRecord* site = FindSiteByName(conn.text);
  if (!site) {
    SetLinkText(text, "Подключения ``" + conn.text + "'' нет в списке подключений в главном окне программы (вы удалили его?)");
    return nullptr;
  }
  std::unique_ptr<TZVDConnection> made;
  std::string reason;
  // A throw and a null result both end in the `!made` branch below. An exception not derived from
  // std::exception leaves `reason` empty, so the message then ends after the colon.
  try {
    made = CreateObjectConnection(*site);
  } catch (const std::exception& e) {
    // A site marked damaged says which file and line.
    reason = e.what();
    made.reset();
  } catch (...) {
    made.reset();
  }
  if (!made) {
    SetLinkText(text, "Ошибка установка подключения ``" + conn.text + "'': " + reason);
    return nullptr;
  }
  bool ok = false;
  // Connect runs only after Open succeeded. On failure the error text is read from `made` while it
  // is still alive; the return then destroys it.
  try {
    ok = made->Open() && made->Connect();
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    SetLinkText(text, "Ошибка установка подключения ``" + conn.text + "'': " + made->GetLastErrorText());
    return nullptr;
  }
  made->SetVersionNumber(site->Version.version_number);
  return made;
}

}  // namespace

// The caller owns the returned connection. Null means failure, with the cause in `text`, and
// `line_address` is written on success alone, so a caller's initial value survives a failure.
TZVDConnection* rs_device::open_connection(int32_t* line_address, std::string* text) {
  // Checked before the kind, so the operator sees what is wrong with the connection string and not
  // a message about its type.
  if (connection.invalid) {
    SetLinkText(text, connection.error_text);
    return nullptr;
  }
  std::unique_ptr<TZVDConnection> made;
  // The network kinds keep this 1, because their connection.number is the port. With raw TCP and
  // number 4001 the port is 4001 and the line address 1.
  int32_t address = 1;
  const std::string& host = connection.text;
  switch (connection.type) {
    case kConnNone:
      SetLinkText(text, "Установление связи с прибором не поддерживается");
      return nullptr;
    // No controller connection exists for this kind: create_transceiver serves it with
    // budp_transceiver. Through connect_main it therefore fails with an empty text.
    case kConnBudp:
      SetLinkText(text, "");
      return nullptr;
    case kConnCom:
      made = std::make_unique<TRawRS232Connection>();
      address = connection.number;
      break;
    case kConnRawTcp:
      made = std::make_unique<TRawRS232Connection>(kRawTcpPort, host, connection.number);
      break;
    case kConnRawUdp:
    case kConnUdp:
      made = std::make_unique<TRawRS232Connection>(kRawUdpPort, host, connection.number);
      break;
    case kConnSudp:
      made = std::make_unique<TRawRS232Connection>(kVortanUdpPort, host, connection.number);
      break;
    case kConnFnvMe: {
      const SConnectionKind* kind = link_layer::FindConnectionKind(kFnvMeKind);
      if (!kind || !kind->maker) {
        SetLinkText(text, "Неизвестный тип подключения");
        return nullptr;
      }
      SObjectRecord record;
      bool ok = false;
      // An exception counts as a failed connection. It may come from the maker itself, so `made`
      // can still be null when the message is built below.
      try {
        made = kind->maker(host, record, false);
        ok = made && made->Open() && made->Connect();
      } catch (...) {
        ok = false;
      }
      if (!ok) {
        SetLinkText(text, "Ошибка установка подключения ``" + host + "'': " + (made ? made->GetLastErrorText() : ""));
        return nullptr;
      }
      break;
    }
    case kConnDrbf:
    case kConnMzr:
      address = connection.number;
      // Refused before the site is looked up and connected: 255 passes, while 256 and -1 end here
      // with the number in the text.
      if (address < 0 || address > 255) {
        SetLinkText(text, "Адрес в сети РУФ47 не может принимать значение " + std::to_string(address));
        return nullptr;
      }
      made = OpenSiteConnection(connection, text);
      if (!made) return nullptr;
      break;
    default:
      SetLinkText(text, "Неизвестный тип подключения");
      return nullptr;
  }
  // Serial settings for the kinds that carry a serial line (not mzr, fnvme).
  if (connection.type >= kConnCom && connection.type <= kConnUdp) {
    const std::span<const uint8_t> settings = line_settings();
    // Only a full set of three settings is applied. With any other size AdapterOpen is skipped and
    // the connection is returned as it was made.
    if (settings.size() == 3 &&
        !made->AdapterOpen(address & 0xFF, settings[0], settings[1], settings[2], 0)) {
      SetLinkText(text, made->GetErrorDescription() + " [" + std::to_string(made->GetLastError()) + "]");
      return nullptr;
    }
  }
  if (line_address) *line_address = address;
  return made.release();
}

// Makes the transceiver for one job, owned by the caller; null with the text on failure. Two kinds
// get a UDP transceiver, one a budp transceiver, and the rest a transceiver over a line, either
// own_connection or one opened here.
device_transceiver* rs_device::create_transceiver(std::string* text) {
  std::unique_ptr<device_transceiver> made;
  if (connection.type == kConnUdp || connection.type == kConnFnvMe) {
    auto udp = std::make_unique<udp_transceiver>(connection.text, connection.number);
    if (!udp->is_open()) {
      SetLinkText(text, udp->error_text);
      return nullptr;
    }
    made = std::move(udp);
  } else if (connection.type == kConnBudp) {
    auto budp = std::make_unique<budp_transceiver>(connection.number);
    if (!budp->is_open()) {
      SetLinkText(text, budp->error_text);
      return nullptr;
    }
    made = std::move(budp);
  } else {
    // With own_connection the address stays connection.number. Otherwise open_connection replaces
    // it with the line address, for example 1 for a raw TCP connection.
    TZVDConnection* line = own_connection;
    int32_t address = connection.number;
    if (!line) {
      if (connection.type < kConnCom || connection.type > kConnMzr || connection.type == kConnUdp) {
        SetLinkText(text, connection.type == kConnNone || connection.invalid
                          ? (connection.invalid ? connection.error_text
                                                : "Установление связи с прибором не поддерживается")
                          : "Неизвестный тип подключения");
        return nullptr;
      }
      line = open_connection(&address, text);
      if (!line) return nullptr;
    }
    std::unique_ptr<zvd_transceiver> zvd;
    if (connection.type >= kConnCom && connection.type <= kConnSudp) {
      zvd = std::make_unique<block_transceiver>(address, line);
    } else if (connection.type == kConnMzr) {
      zvd = std::make_unique<byte_transceiver>(address, line);
    } else {
      // No transceiver has taken the line yet, so one opened here must be deleted here. A line
      // that came from own_connection belongs to somebody else and stays.
      if (!own_connection) delete line;
      SetLinkText(text, "Неизвестный тип подключения");
      return nullptr;
    }
    // Set exactly when the line was borrowed from own_connection, to tell it from a line opened
    // for this job.
    zvd->keep_connection = own_connection != nullptr;
    made = std::move(zvd);
  }
  made->owner = this;
  return made.release();
}

// Installs this instrument's connection as CurrentConnection. With own_connection nothing is
// installed and the line address is 1; disconnect_main makes the same test, so the two calls stay
// a pair.
bool rs_device::connect_main(std::string* text, int32_t* line_address) {
  if (own_connection) {
    if (line_address) *line_address = 1;
    return true;
  }
  int32_t address = 0;
  TZVDConnection* made = open_connection(&address, text);
  if (!made) return false;
  // The old connection goes only after the new one is open, so a failed attempt leaves
  // CurrentConnection as it was.
  delete CurrentConnection;
  CurrentConnection = made;
  ConnectedSiteIndex = -1;
  if (line_address) *line_address = address;
  return true;
}

void rs_device::disconnect_main() {
  if (own_connection) return;
  // The main window's disconnect: its look follows, and a connection that a
  // window still uses is not taken from under it.
  if (services::MainWindow().Disconnect()) return;
  // A busy connection stays installed, and the caller is not told.
  if (CurrentConnection != nullptr && CurrentConnection->busy()) return;
  delete CurrentConnection;
  CurrentConnection = nullptr;
  ConnectedSiteIndex = -1;
}

// Every path stores status, access time and last error, an invalid instrument included, so the
// list row shows the outcome of the latest attempt. The transceiver lives only inside the if chain
// and is gone before the status is stored.
bool rs_device::check_link(std::string* out) {
  std::string text;
  int32_t result = kStatusInvalid;
  if (!is_valid(&text)) {
    result = kStatusInvalid;
  } else if (std::unique_ptr<device_transceiver> t(create_transceiver(&text)); !t) {
    result = kStatusNoTransceiver;
  } else {
    // Cleared just before the job, or a cancel request left from an earlier one would still be set
    // during this test.
    cancel.store(false);
    result = test_link(t.get(), &text);
  }
  status = result;
  set_access_time(instruments::CurrentAccessTimeText());
  set_lasterr(text);
  SetLinkText(out, text);
  return result == kStatusAnswered;
}

// Works like check_link, but types flagged DEVICE_TYPE_SERIAL_OFFLINE are read with a null
// transceiver and keep their status and access time. When no transceiver can be made, the status
// also stays and only the error text changes.
bool rs_device::fetch_serial(std::string* out) {
  std::string text;
  bool result = false;
  const DEVICE_TYPE_INFO* info = type_info();
  if (!is_valid(&text)) {
    status = kStatusInvalid;
  } else if (info && (info->flags & DEVICE_TYPE_SERIAL_OFFLINE)) {
    result = read_serial(nullptr, &text);
  } else if (std::unique_ptr<device_transceiver> t(create_transceiver(&text)); t) {
    cancel.store(false);
    result = read_serial(t.get(), &text);
    set_access_time(instruments::CurrentAccessTimeText());
    if (result) status = kStatusAnswered;
  }
  set_lasterr(text);
  SetLinkText(out, text);
  // A failed read drops the old number too, so a stored serial is the result of a successful read.
  if (!result) serial.clear();
  return result;
}

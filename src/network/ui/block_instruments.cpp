#include "network/ui/block_instruments.h"

#include <QDialog>
#include <QTabWidget>

#include <cstring>
#include <span>
#include <vector>

#include "foundation/message_log.h"
#include "foundation/ui/modal_runner.h"
#include "instruments/device.h"
#include "instruments/device_transceiver.h"
#include "instruments/link_probes.h"
#include "link/controller_connection.h"
#include "network/block_settings_action.h"
#include "network/eth_block_exchange.h"
#include "network/eth_block_search.h"
#include "network/ui/drbf_settings_form.h"
#include "network/ui/drbf_test_form.h"
#include "network/ui/lbne_test_form.h"
#include "platform/ticks.h"

namespace network {
namespace {

// How long the settings' reads are repeated.
constexpr uint64_t kReadWindowMs = 2000;
// The controller error table's "ФНВ-М не отвечает".
constexpr int32_t kNoAnswerError = 57;
// Tries of each write of the settings.
constexpr int kWriteAttempts = 3;

ZIB_FIND_INFO_DRBF RecordOf(const std::array<uint8_t, 136>& answer) {
  ZIB_FIND_INFO_DRBF record;
  RecordFromStateAnswer(answer, record);
  return record;
}

// Writes what the operator changed in the settings window (over `found`
// and `loops_shown`, what the window was filled from) to the block at
// `host`, over its settings as read again just before, one item after the
// other in the fixed order (the block search's write). A read that fails,
// or the first write that fails, is shown in an error box. True when all
// was written.
bool WriteMarkedSettings(const ZIB_FIND_INFO_DRBF& found, const LoopRecord& loops_shown,
                         const DrbfSettingsResult& result, int family, const std::string& name,
                         const std::string& host) {
  EthBlockSearch search(name, family);
  std::string last;
  search.OnMessage = [&last](const std::string& text) { last = text; };
  ZIB_FIND_INFO_DRBF target = found;
  IpAddress ip;
  if (TryStrToIp(host, ip)) target.Ip = ip;
  search.AddListedBlock(target, true);
  bool written = false;
  const std::string refusal = WriteSettingsChanges(search, 1, found, loops_shown, result, kWriteAttempts, &written);
  if (!refusal.empty()) {
    ShowErrorMessage("%s", refusal.c_str());
    return false;
  }
  if (written) return true;
  ShowErrorMessage("%s", (last.empty() ? ErrorText(52) : last).c_str());
  return false;
}

}  // namespace

bool ProbeLbneInstrument(rs_device& device, std::unique_ptr<device_transceiver>& transceiver,
                         std::array<uint8_t, 136>& answer, std::string* reason) {
  const std::array<uint8_t, 16> request = link_probes::MakeEthFindRequest('2');
  answer.fill(0);
  std::string text;
  transceiver.reset(device.create_transceiver(&text));
  if (!transceiver) {
    *reason = text;
    return false;
  }
  if (!transceiver->send(request.data(), static_cast<int32_t>(request.size()))) {
    *reason = transceiver->error_text;
    return false;
  }
  const int32_t got = transceiver->receive(answer.data(), static_cast<int32_t>(answer.size()));
  if (got <= 0) {
    *reason = "Не было ответа от устройства";
    return false;
  }
  if (!link_probes::IsValidLbneStateRecord(std::span<const uint8_t>(answer.data(), static_cast<size_t>(got)))) {
    *reason = "Ошибка в ответе ЛБН-Е";
    return false;
  }
  return true;
}

void ShowLbneInstrumentWindow(QWidget* main_window, rs_device& device) {
  std::unique_ptr<device_transceiver> transceiver;
  std::array<uint8_t, 136> answer{};
  std::string reason;
  const bool answered = ProbeLbneInstrument(device, transceiver, answer, &reason);
  transceiver.reset();
  if (!answered) {
    ShowInfoMessage("%s", reason.c_str());
    return;
  }
  TLbneTest test(main_window, RecordOf(answer));
  foundation::ExecModal(test);
}

bool ConfigureLbneInstrument(QWidget* main_window, rs_device& device) {
  std::unique_ptr<device_transceiver> transceiver;
  std::array<uint8_t, 136> answer{};
  std::string reason;
  if (!ProbeLbneInstrument(device, transceiver, answer, &reason)) {
    ShowInfoMessage("%s", reason.c_str());
    return false;
  }
  TUDP* socket = nullptr;
  if (!transceiver->get_socket(&socket) || !socket) {
    ShowInfoMessage("%s", transceiver->error_text.c_str());
    return false;
  }
  const ZIB_FIND_INFO_DRBF found = RecordOf(answer);
  TDrbfESet settings(main_window, "ЛБН-Е", 2);
  // The key table, until it is read or the time is up.
  uint8_t table[kKeyTableSize] = {};
  bool keys = false;
  for (const uint64_t start = sys::GetTickCount64(); !keys && sys::GetTickCount64() - start < kReadWindowMs;)
    keys = EthCmdReadKeyTable(*socket, found.Mac, table);
  if (!keys) {
    ShowInfoMessage("%s", ErrorText(kNoAnswerError).c_str());
    return false;
  }
  for (int i = 0; i < kKeyCount; ++i) {
    SDs1990Key key;
    std::memcpy(key.code, table + 8 * i, 8);
    FindKeyName(key);
    settings.SetKeyRow(i, key);
  }
  // The loops' tables; the window opens without them when they are not read.
  uint8_t block[64] = {};
  bool loops = false;
  for (const uint64_t start = sys::GetTickCount64(); !loops && sys::GetTickCount64() - start < kReadWindowMs;)
    loops = EthCmdReadBlock(*socket, found.Mac, param::kDryContacts, block);
  if (loops) {
    std::memcpy(settings.Loops.SkMask, block, 8);
    std::memcpy(settings.Loops.OhrMask, block + 8, 16);
    std::memcpy(settings.Loops.ShType, block + 24, 8);
    settings.Loops.valid = 1;
  } else {
    // Loop settings not read are neither shown nor written.
    settings.PageControl1->setTabVisible(settings.PageControl1->indexOf(settings.TabLoops), false);
  }
  const LoopRecord shown_loops = settings.Loops;
  transceiver.reset();
  settings.ShowFindInfo(found);
  if (foundation::ExecModal(settings) != QDialog::Accepted) return false;
  DrbfSettingsResult result = settings.Result();
  if (!loops) result.loops.sk_changed = result.loops.ohr_changed = result.loops.type_changed = 0;
  WriteMarkedSettings(found, shown_loops, result, 2, "ЛБН-Е", device.connection.text);
  return false;
}

bool TestDrbfEOfInstrument(QWidget* main_window, rs_device& device) {
  ZIB_FIND_INFO_DRBF record;
  if (const int code = QueryDrbfEByAddress(device.connection.text, record)) {
    ShowErrorMessage("%s", ErrorText(code).c_str());
    return false;
  }
  ShowDrbfTestWindow(main_window, record, false);
  return false;
}

bool SetUpDrbfEOfInstrument(QWidget* main_window, rs_device& device) {
  ZIB_FIND_INFO_DRBF found;
  if (const int code = QueryDrbfEByAddress(device.connection.text, found)) {
    ShowErrorMessage("%s", ErrorText(code).c_str());
    return false;
  }
  TDrbfESet settings(main_window, "ДРБФ-Е", 1);
  settings.ShowFindInfo(found);
  if (foundation::ExecModal(settings) != QDialog::Accepted) return false;
  const DrbfSettingsResult result = settings.Result();
  if (!WriteMarkedSettings(found, LoopRecord(), result, 1, "ДРБФ-Е", device.connection.text)) return false;
  if (!result.marks.test(mIp)) return false;
  // The adapter answers at its new address from now on.
  device.connection.text = IpToStr(result.values.Ip);
  device.apply_com_settings();
  return true;
}

}  // namespace network

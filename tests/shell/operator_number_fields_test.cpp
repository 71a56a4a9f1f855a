// The number fields of several windows read as an operator on a Russian
// desktop types them: "24,7" is the same number as "24.7" (not 24 with the
// rest cut off), "24,7x" is refused, and a field that holds whole numbers
// refuses all three rather than taking 24. One table over the windows'
// cores.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "lines/adapter_instruments.h"
#include "lines/gpn2_test.h"
#include "multiline/lbn64_test.h"
#include "network/drbf_settings.h"
#include "support/scoped_locale.h"

namespace {

// What a field made of a text: nothing when it was refused.
using FieldReader = std::function<std::optional<int64_t>(const std::string& text)>;

struct Field {
  const char* window;
  bool decimal;  // a decimal field; otherwise whole numbers only
  FieldReader read;
};

// ГПН-2 "Настройка": the M threshold edit, written as its loop code.
std::optional<int64_t> Gpn2MidThreshold(const std::string& text) {
  lines::Gpn2Test gpn(1);
  if (!gpn.ValidateThresholds("0,6", text, "500")) return std::nullopt;
  return gpn.CodeM;
}

// ГПН-2 "Настройка": the loop resistor Rpos, through the L and M codes it gives.
std::optional<int64_t> Gpn2Rpos(const std::string& text) {
  const lines::Gpn2Thresholds t = lines::Gpn2CalculateThresholds(text, "56");
  if (!t.calculated) return std::nullopt;
  return t.low * 256 + t.mid;
}

// ЛБН-64 "Цепь Намура": Rpos, through the three codes "Записать" writes.
std::optional<int64_t> Lbn64NamurRpos(const std::string& text) {
  multiline::Lbn64Test core(1);
  using F = multiline::ThresholdFields;
  core.fields().EditNamRpar = "56";
  core.fields().EditNamRpos = "1";
  core.data().NamurCodes = {};
  core.SetField(&F::EditNamRpos, text);
  std::string result, refused;
  // Unconnected, a write that is not refused fails at its first exchange.
  core.WriteThresholds(multiline::ThresholdKind::kNamur, &result, &refused);
  if (!refused.empty()) return std::nullopt;
  const auto& c = core.data().NamurCodes;
  return c[0] * 65536 + c[1] * 256 + c[2];
}

// The code-reader block's settings: "Время открывания (сек)" on OK.
std::optional<int64_t> DoorOpenTime(const std::string& text) {
  ZIB_FIND_INFO_DRBF found;
  found.TempPorogHi = 30;
  network::DrbfFormValues form = network::FormFromRecord(found, 3);
  form.open_time = text;
  ZIB_FIND_INFO_DRBF values = found;
  network::DrbfMarks marks;
  network::MarkChanges(form, found, 3, "", 0, values, marks);
  if (!network::ApplyOk(form, found, 3, values, marks, nullptr)) return std::nullopt;
  return static_cast<int64_t>(values.TempPorogHi);
}

// The Ethernet line adapter's "Таймаут TCP соединения (мин)" on OK.
std::optional<int64_t> TcpTimeout(const std::string& text) {
  ZIB_FIND_INFO_DRBF found;
  network::DrbfFormValues form = network::FormFromRecord(found, 1);
  form.tcp_activity = text;
  ZIB_FIND_INFO_DRBF values = found;
  network::DrbfMarks marks;
  network::MarkChanges(form, found, 1, "", 0, values, marks);
  if (!network::ApplyOk(form, found, 1, values, marks, nullptr)) return std::nullopt;
  return static_cast<int64_t>(values.TcpActivity);
}

std::optional<int64_t> Gpn2Counter(const std::string& text) {
  const std::optional<uint32_t> value = lines::Gpn2CounterValue(text);
  if (!value) return std::nullopt;
  return *value;
}

std::optional<int64_t> Gpn2MemoryByte(const std::string& text) {
  const std::optional<uint8_t> value = lines::Gpn2EpromInput(text);
  if (!value) return std::nullopt;
  return *value;
}

// The line search's "ЦЭ6827" item: the meter's address.
std::optional<int64_t> Ce6827Address(const std::string& text) {
  std::string address;
  if (!lines::Ce6827AddressText(text, "0", &address)) return std::nullopt;
  return static_cast<int64_t>(address.size());
}

TEST(OperatorNumberFields, DecimalCommaPointAndLeftoversAcrossWindows) {
  // Where the system has the Russian locale the whole table runs under it;
  // the fields must not depend on it either way.
  testsupport::ScopedLocale russian(LC_ALL, testsupport::kRussianLocale);
  const Field fields[] = {
      {"ГПН-2 порог M", true, &Gpn2MidThreshold},
      {"ГПН-2 резистор Rpos", true, &Gpn2Rpos},
      {"ЛБН-64 Намур Rpos", true, &Lbn64NamurRpos},
      {"ДРБФ-Е время открывания", true, &DoorOpenTime},
      {"ДРБФ-Е таймаут TCP", false, &TcpTimeout},
      {"ГПН-2 счетчик", false, &Gpn2Counter},
      {"ГПН-2 EPROM", false, &Gpn2MemoryByte},
      {"ЦЭ6827 адрес", false, &Ce6827Address},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.window);
    const std::optional<int64_t> comma = f.read("24,7"), point = f.read("24.7"), slip = f.read("24,7x"),
                                 whole = f.read("24");
    EXPECT_FALSE(slip) << "24,7x was taken as " << slip.value_or(-1);
    ASSERT_TRUE(whole) << "24 was refused";
    if (f.decimal) {
      ASSERT_TRUE(comma) << "24,7 was refused";
      ASSERT_TRUE(point) << "24.7 was refused";
      EXPECT_EQ(*comma, *point);
      EXPECT_NE(*comma, *whole) << "24,7 was cut to 24";
    } else {
      EXPECT_FALSE(comma) << "24,7 was taken as " << comma.value_or(-1);
      EXPECT_FALSE(point) << "24.7 was taken as " << point.value_or(-1);
    }
  }
}

}  // namespace

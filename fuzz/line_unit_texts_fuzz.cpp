// The texts the windows of the ЛБН of the thirties, the АОЗ-Р, the ТУО-Р
// and the ОМВР make of their units' answer bytes, and the ОМВР
// configuration from typed field texts, on arbitrary bytes: they are taken
// in pairs as the two answer bytes of an exchange and, whole, as the texts
// an operator types. Every text must come out whole, no conversion may
// leave its range, and the stored record must carry its check byte.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lines/aozr_test.h"
#include "lines/lbn_test.h"
#include "multiline/omvr_params.h"
#include "multiline/omvr_test.h"
#include "multiline/tuor_test.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 1 < size; i += 2) {
    const uint8_t a1 = data[i], a2 = data[i + 1];
    for (int unit = 0; unit < 4; ++unit)
      for (bool wide : {false, true})
        if (lines::LbnTest::ChannelText(a2, wide, static_cast<lines::LbnTest::Unit>(unit)).empty()) std::abort();
    const uint8_t dxx = lines::LbnTest::CalcDxx(a2, a1);
    if (dxx < 170) std::abort();
    lines::Colour colour = lines::Colour::kBlack;
    if (lines::AozrTest::SignalText(a2, &colour).find(" - ") == std::string::npos) std::abort();
    if (lines::AozrTest::NoiseText(a1, &colour).find(" - ") == std::string::npos) std::abort();
    if (multiline::TuorTest::TemperatureText(a2, &colour).empty()) std::abort();
    if (multiline::TuorTest::VoltageText(a1).find(" В") == std::string::npos) std::abort();
    if (multiline::TuorTest::Quality(a1, a2) > 100) std::abort();
    if (multiline::OmvrTest::FrequencyText(static_cast<uint16_t>(a1 + 256u * a2)).empty()) std::abort();
    if (!*multiline::OmvrTest::StateText(a1) || !*multiline::OmvrTest::SignalText(a2)) std::abort();
  }
  const std::string typed(reinterpret_cast<const char*>(data), size);
  multiline::OmvrParamFields fields;
  fields.AttemptsEdit = fields.ZaprosPauseEdit = fields.GudokEdit = typed;
  fields.PauseEdit = fields.RazmEdit = fields.ZamEdit = typed;
  fields.BR100 = size % 2;
  std::array<uint8_t, 10> params{};
  std::array<uint16_t, 3> dial{};
  multiline::StoreOmvrFields(fields, &params, &dial);
  if (params[9] != multiline::OmvrParamSum(params)) std::abort();
  if (dial[0] < 800 || dial[0] > 3340 || dial[1] < 60 || dial[1] > 187 || dial[2] < 40 || dial[2] > 167) std::abort();
  return 0;
}

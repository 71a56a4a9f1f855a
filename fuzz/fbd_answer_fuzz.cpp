// The FBD program state's answers through the ZIB-5XX session in Modbus
// TCP: the point counts and descriptions (function 0x68), the values in
// blocks, the input/output block and a set point write, every answer taken
// from the input.

#include <cstddef>
#include <cstdint>

#include "adapter_answers.h"
#include "engineering/fbd_state.h"
#include "engineering/zib_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzadapter::AdapterAnswers line(data, size);
  engineering::ZibSession zib;
  zib.connection = &line;
  zib.tcp = true;
  zib.timeout = 0;
  engineering::FbdState state;
  state.zib = &zib;
  if (state.ReadControlPoints()) (void)state.ReadControlValues();
  if (state.ReadSetPoints()) (void)state.ReadSetValues();
  if (state.ReadIo()) {
    (void)state.DateText();
    (void)state.TimeText();
  }
  for (int k = 0; k < state.control.Count(); ++k) (void)engineering::FbdPointValueText(*state.control.Get(k));
  for (int k = 0; k < state.set.Count(); ++k) {
    const engineering::SP_FBD_ITEM& item = *state.set.Get(k);
    (void)engineering::FbdSetPointValueText(item);
    (void)engineering::FbdSetPointStep(item, engineering::FbdSetPointHighText(item), 1);
    (void)engineering::FbdSetPointLowText(item);
  }
  (void)state.WriteSetPoint(0, 1.5f);
  return 0;
}

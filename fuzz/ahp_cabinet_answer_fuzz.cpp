// The lighting cabinet's answers: a poll (the parameter block, the module
// links, the scenario block and the contactors, each answer taken from the
// input) and then the clock, scenario and contactor writes, all on the
// Modbus TCP transaction over a byte channel.

#include <cstddef>
#include <cstdint>

#include "adapter_answers.h"
#include "lighting/ahp_cabinet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzadapter::AdapterAnswers line(data, size);
  lighting::AhpSession session;
  session.connection = &line;
  session.slave = 1;
  session.timeout = 0;  // the least wait: answers are all there at once
  (void)session.Poll();
  lighting::AhpDateTime clock;
  (void)session.ClockInImage(&clock);
  (void)session.WriteClock(clock);
  lighting::AhpScenario scenario;
  (void)session.ScenarioInImage(&scenario);
  (void)session.WriteScenario(scenario, scenario);
  (void)session.WriteContactor(session.ContactorMode(0), -1);
  return 0;
}

// The lift block link and the commissioning core on arbitrary line answers:
// every line exchange takes three bytes of the input (answered when the
// first is odd, then answer 1 and answer 2); when the input runs out
// nothing answers. The first byte picks the operation. Also the lift
// parameter set and signal names files of the input's bytes. Nothing may
// read outside the input, hang or write past an image.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "lift/commissioning.h"
#include "lift/lift_param_set.h"
#include "lift/sig_names.h"
#include "lift/zfr_link.h"
#include "link/controller_connection.h"

namespace {

class FuzzLine final : public TZVDConnection {
 public:
  FuzzLine(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool ReadBlock(uint8_t, uint8_t*, int32_t, int32_t) override { return false; }
  bool WriteBlock(uint8_t, const uint8_t*, int32_t, int32_t) override { return false; }
  bool Transact(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t) override { return false; }
  bool DirectLineCommand(uint8_t, uint8_t, uint8_t, uint16_t*, uint16_t*) override { return false; }
  bool SetPortString(const std::string&) override { return true; }
  bool Open() override { return true; }
  bool Close() override { return true; }
  bool Connect() override { return true; }
  bool LineExchange(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t* a1, uint8_t* a2, int32_t, int32_t) override {
    if (at_ + 3 > size_) return false;
    const bool answered = data_[at_] & 1;
    *a1 = data_[at_ + 1];
    *a2 = data_[at_ + 2];
    at_ += 3;
    return answered;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

std::string TempFile(const uint8_t* data, size_t size) {
  char name[] = "/tmp/lift_fuzz_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return {};
  if (size) (void)!write(fd, data, size);
  close(fd);
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  lift::SetLinkSleep([](uint32_t) {});
  const uint8_t pick = data[0] % 6;
  FuzzLine line(data + 1, size - 1);
  lift::Commissioning core(0, 5);
  core.link.Connection = &line;
  switch (pick) {
    case 0: core.Open(); break;
    case 1: core.ReadAll(); break;
    case 2: {
      uint16_t w = 0;
      core.link.ReadLkWord(0x1234, &w);
      core.link.WriteLkWord(0x10, 0x55AA);
      break;
    }
    case 3: {
      lift::Commissioning::Manual m;
      core.ManualExchange(m, 7, 255, 0);
      core.ReadIg();
      core.ReadIfgz();
      core.CheckAddress();
      break;
    }
    case 4: {
      const std::string file = TempFile(data + 1, size - 1);
      LiftParamSet set;
      LoadLiftParamSet(set, file);
      IsIfgzChecksumValid(set);
      std::remove(file.c_str());
      break;
    }
    default: {
      const std::string file = TempFile(data + 1, size - 1);
      const std::string saved = SigNamesFilePath;
      const int32_t count = LiftTypeCount;
      SigNamesFilePath = file;
      LoadLiftTypeCount();
      for (int t = 0; t < 8; ++t) {
        GetSignalName(t, t);
        GetAlarmNormMask(t);
        GetTimeDelay(t);
      }
      SigNamesFilePath = saved;
      LiftTypeCount = count;
      std::remove(file.c_str());
      break;
    }
  }
  return 0;
}

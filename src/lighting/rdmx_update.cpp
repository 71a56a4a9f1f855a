#include "lighting/rdmx_update.h"

#include <chrono>

#include "devkit/pointer_transfer.h"
#include "lighting/rdmx_session.h"
#include "link/serial_modbus.h"
#include "platform/ticks.h"

namespace lighting {

namespace {

devkit::Fw4087Port RdmxUpdatePort(RdmxSession& session) {
  devkit::Fw4087Port p;
  // The keys, the pointer and the data words go to a controller busy with
  // its flash, which may answer late; the search after the restart does
  // not wait for late answers.
  p.write = [&session](uint16_t reg, uint16_t value) {
    const devkit::LateAnswers late(session.master());
    return session.WriteRegister(reg, value);
  };
  p.read = [&session](uint16_t reg, uint16_t* value) { return session.ReadRegisters(reg, 1, value, 5); };
  p.write_once = [&session](uint16_t reg, uint16_t value) {
    session.master().connection = session.connection;
    const devkit::LateAnswers late(session.master());
    return session.master().write_single_register(reg, value);
  };
  p.quiet = [&session] {
    session.master().connection = session.connection;
    const devkit::LateAnswers late(session.master());
    devkit::LetLineFallQuiet(session.master());
  };
  p.tries = session.Attempts();
  return p;
}

}  // namespace

devkit::Fw4087Verdict CheckRdmxImage(const devkit::Fw4087Image& image, int32_t length, const RdmxSession& session) {
  // Registers 1025 (version) and 1027 (identifier) of the block last read.
  return devkit::CheckFw4087Image(devkit::RdmxFw4087Profile(), image, length, session.data_valid, session.block[3],
                                  session.block[1],
                                  "Ошибочная длина (макс=8192): " + std::to_string(length), "датчика");
}

std::string RdmxImageVersionText(const devkit::Fw4087Image& image) {
  const devkit::Fw4087Header h = devkit::ReadFw4087Header(image);
  return "Версия ПО файла: " + std::to_string(h.major) + "." + std::to_string(h.minor);
}

RdmxUpdate::RdmxUpdate(RdmxSession& session, const devkit::Fw4087Image& image, int32_t length,
                       devkit::Fw4087Reports reports)
    : engine_(devkit::RdmxFw4087Profile(), image, length, RdmxUpdatePort(session), std::move(reports),
              &sys::GetTickCount64) {}

RdmxUpdate::~RdmxUpdate() {
  // The worker ends after its current word pair or pause.
  terminate_ = true;
  engine_.RequestStop();
  if (thread_.joinable()) thread_.join();
}

void RdmxUpdate::Start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] {
    engine_.Run([this](int32_t ms) {
      for (int32_t waited = 0; waited < ms; waited += 100) {
        if (terminate_) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      return !terminate_.load();
    });
    done_ = true;
  });
}

}  // namespace lighting

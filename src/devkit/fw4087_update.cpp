/*
 * Checks a firmware image against a module, sends it through register writes and waits until the
 * module answers again. CheckFw4087Image gives a verdict, which AcceptFw4087Image turns into a yes
 * or no, asking the operator about an older version. Fw4087Update is a state machine: one Step
 * prepares, sends a block, looks at the restart wait or probes the module, and Run repeats Step
 * with pauses. The profile supplies limits, addresses and error numbers and selects the worker or
 * the window flow. The update does not repeat the image check, so the caller runs it first.
 */
#include "devkit/fw4087_update.h"

#include <cstdio>

#include "foundation/checksums.h"
#include "foundation/dialog_seam.h"
#include "services/progress_seam.h"

namespace devkit {

namespace {

std::string Hex4(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
  return text;
}

std::string VersionText(uint8_t major, uint8_t minor) {
  return std::to_string(major) + "." + std::to_string(minor);
}

// Fields not assigned here keep the defaults of Fw4087Profile, so a changed default reaches the
// modules built this way.
Fw4087Profile MakeModule(const char* progress_name, const char* message_name, int32_t min_length,
                         uint16_t found_register) {
  Fw4087Profile p;
  p.progress_name = progress_name;
  p.message_name = message_name;
  p.min_length = min_length;
  p.max_length = 32768;
  p.found_register = found_register;
  return p;
}

}  // namespace

Fw4087Header ReadFw4087Header(const Fw4087Image& image) {
  Fw4087Header h;
  h.minor = image[0x204];
  h.major = image[0x205];
  // The identifier is stored low byte first: bytes 0x34, 0x12 give 0x1234.
  h.hwid = static_cast<uint16_t>(image[0x206] | (image[0x207] << 8));
  return h;
}

int32_t Fw4087End(const Fw4087Image& image, int32_t limit) {
  if (limit > kFw4087ImageSize) limit = kFw4087ImageSize;
  if (limit < 1) return 0x3F;
  // Setting the low six bits moves the index to the last byte of its 64-byte group: 0x1234 becomes
  // 0x123F.
  return LastDataByteIndex(image.data(), limit) | 0x3F;
}

Fw4087Plan PlanFw4087Image(Fw4087Image& image, int32_t end) {
  Fw4087Plan plan;
  plan.end = end;
  // The end is inclusive, so end - (header - 1) counts the bytes from the header offset through
  // the end; an end below that offset gives no blocks.
  plan.blocks = end >= kFw4087Header ? (end - (kFw4087Header - 1)) / kFw4087BlockBytes : 0;
  // The sum starts at 0x208, past the four bytes filled in below, so storing the checksum and the
  // end does not change what was summed. Both are stored low byte first: an end of 0x123F becomes
  // 3F 12.
  plan.checksum = SumBytes16(image.data(), 0x208, end);
  image[0x200] = static_cast<uint8_t>(plan.checksum);
  image[0x201] = static_cast<uint8_t>(plan.checksum >> 8);
  image[0x202] = static_cast<uint8_t>(end);
  image[0x203] = static_cast<uint8_t>(end >> 8);
  return plan;
}

const Fw4087Profile& LrgDinFw4087Profile() {
  static const Fw4087Profile p = MakeModule("LRG-DIN", "Модуль LRG-DIN", 4096, 0);
  return p;
}

const Fw4087Profile& ZbBusFw4087Profile() {
  static const Fw4087Profile p = MakeModule("ZB-БУС", "Модуль ZB-БУС", 1024, 0);
  return p;
}

const Fw4087Profile& ZbDo3Fw4087Profile() {
  // The module counts as found when its address (register 1) answers.
  static const Fw4087Profile p = MakeModule("ZB-DO3-DI6H-DI6", "Модуль ZB-DO3-DI6H-DI6", 1024, 1);
  return p;
}

const Fw4087Profile& RdmxFw4087Profile() {
  static const Fw4087Profile p = [] {
    Fw4087Profile r;
    r.progress_name = "R-DMX";
    r.message_name = "Модуль R-DMX";
    r.min_length = 4096;
    r.max_length = 8192;
    // A nonzero fixed address makes the prepare step skip reading the second half's start;
    // fixed_limit then bounds the image instead.
    r.fixed_address = 0x2200;
    r.fixed_limit = 0x2000;
    r.found_register = 1025;
    // The worker flow goes from the last block straight to the search and counts probes there, so
    // neither of these two times is used.
    r.restart_wait_ms = 0;
    r.search_ms = 0;
    r.probe_interval_ms = 600;
    r.max_probes = 10;
    r.e_second_half = 0;
    r.e_second_low = 0;
    r.e_end_low = 1;
    r.e_start_key = 6;
    r.e_data_address = 6;
    r.e_no_answer = 13;
    r.cancel_per_step = true;
    r.worker_texts = true;
    return r;
  }();
  return p;
}

// The first failed test decides the verdict: length, then whether the module was read, then the
// identifier, then the version. The header is therefore looked at only for an image of accepted
// length and a module whose identifier is known.
Fw4087Verdict CheckFw4087Image(const Fw4087Profile& profile, const Fw4087Image& image, int32_t length,
                               bool module_read, uint16_t module_hwid, uint16_t module_version, const std::string& length_text,
                               const char* hwid_phrase) {
  Fw4087Verdict v;
  if (length < profile.min_length || length > profile.max_length) {
    v.check = Fw4087Check::kBadLength;
    v.text = length_text;
    return v;
  }
  if (!module_read) {
    v.check = Fw4087Check::kNotRead;
    v.text = std::string("Аппаратный идентификатор ") + hwid_phrase + " не прочитан...\nОбновление невозможно...!";
    return v;
  }
  const Fw4087Header h = ReadFw4087Header(image);
  if (h.hwid != module_hwid) {
    v.check = Fw4087Check::kWrongHwid;
    v.text = std::string("Аппаратный идентификатор ") + hwid_phrase + " - " + std::to_string(module_hwid) +
             " не совпадает с \nидентификатором прошивки - " + std::to_string(h.hwid) + "\nОбновление невозможно...!";
    return v;
  }
  const uint8_t major = static_cast<uint8_t>(module_version >> 8);
  const uint8_t minor = static_cast<uint8_t>(module_version);
  // The high byte of the module's version is the major number: 0x0105 is 1.5. An image of 1.4
  // raises the question, while 1.5 or 2.0 goes through without one.
  if (h.major < major || (h.major == major && h.minor < minor)) {
    v.check = Fw4087Check::kAskOlder;
    v.text = "Записать версию " + VersionText(h.major, h.minor) + " вместо текущей " + VersionText(major, minor) + " ?";
  }
  return v;
}

std::string Fw4087ErrorText(int error) { return "Ошибка обновления ПО: " + std::to_string(error); }

// The clock function must be set, since it is called without a test; missing read, write and
// report functions are tested for where they are used.
Fw4087Update::Fw4087Update(const Fw4087Profile& profile, const Fw4087Image& image, int32_t length, Fw4087Port port,
                           Fw4087Reports reports, std::function<int64_t()> now_ms)
    : profile_(profile),
      image_(image),
      length_(length),
      port_(std::move(port)),
      reports_(std::move(reports)),
      now_ms_(std::move(now_ms)) {}

void Fw4087Update::Message(const std::string& text) {
  if (reports_.message) reports_.message(text);
}

void Fw4087Update::Status(const std::string& text) {
  if (reports_.status) reports_.status(text);
}

// The progress report runs even when a stop is already requested, so the position is still shown;
// its return value is the operator's request to cancel.
bool Fw4087Update::Cancelled(int32_t position) {
  const bool asked = reports_.progress ? reports_.progress(position) : false;
  return asked || stop_;
}

// Once the stage is kOver, a further Step only returns the stored outcome and touches no port.
Fw4087Update::Outcome Fw4087Update::Finish(Outcome outcome) {
  if (reports_.hide_progress) reports_.hide_progress();
  stage_ = Stage::kOver;
  outcome_ = outcome;
  return outcome;
}

Fw4087Update::Outcome Fw4087Update::Fail(int error) {
  error_ = error;
  // The progress display is closed before the error text is reported.
  Finish(Outcome::kFailed);
  Message(Fw4087ErrorText(error));
  return outcome_;
}

Fw4087Update::Outcome Fw4087Update::Cancel() {
  Message("Обновление прервано....");
  return Finish(Outcome::kCancelled);
}

// Each call does a bounded piece of work and returns kRunning until the update ends, so the caller
// can pause or handle other work between calls.
Fw4087Update::Outcome Fw4087Update::Step() {
  const auto write = [this](uint16_t reg, uint16_t value) { return port_.write && port_.write(reg, value); };
  const bool worker = profile_.worker_texts;
  switch (stage_) {
    case Stage::kOver:
      return outcome_;
    case Stage::kPrepare: {
      Status("");
      Message("Размер прошивки: " + std::to_string(length_) + " (0x" + Hex4(static_cast<uint32_t>(length_)) + ")");
      int32_t limit = profile_.fixed_limit;
      uint16_t data_address = profile_.fixed_address;
      if (profile_.fixed_address == 0) {
        uint16_t s = 0;
        if (!port_.read || !port_.read(kFw4087SecondHalf, &s)) return Fail(profile_.e_second_half);
        // The second half's start also serves as the image limit, so a start below 8192 is
        // rejected before anything is written to the module.
        if (s < 8192) return Fail(profile_.e_second_low);
        Message("Начало 2 половины: " + Hex4(s));
        limit = s;
        // Data goes to the same offset within the second half as it has in the image, starting
        // after the header offset.
        data_address = static_cast<uint16_t>(s + kFw4087Header);
      }
      const int32_t end = Fw4087End(image_, limit);
      Message("Запись: 0.." + std::to_string(end) + " (0x" + Hex4(static_cast<uint32_t>(end)) + ")");
      // Ends are rounded up to a 64-byte group, so 4095 fails here and the smallest end accepted
      // is 4159.
      if (end < 4096) return Fail(profile_.e_end_low);
      plan_ = PlanFw4087Image(image_, end);
      if (worker) Message("CS: 0x" + Hex4(plan_.checksum));
      if (!write(kFw4087Command, kFw4087StartKey)) return Fail(profile_.e_start_key);
      if (!write(kFw4087DataAddress, data_address)) return Fail(profile_.e_data_address);
      data_address_ = data_address;
      // The transfer gets single-attempt writes together with the try count, so that repeats are
      // its own decision and the pointer can be set again first. The command registers go through
      // the ordinary write function instead.
      PointerPort pointer;
      pointer.set_pointer = [this](uint32_t address) {
        return port_.write_once && port_.write_once(kFw4087DataAddress, static_cast<uint16_t>(address));
      };
      pointer.write_word = [this](uint16_t reg, uint16_t value) {
        return port_.write_once && port_.write_once(reg, value);
      };
      pointer.quiet = port_.quiet;
      transfer_.emplace(std::move(pointer), port_.tries, profile_.e_word1, profile_.e_word2);
      // The address register has just been written, so the transfer is told where the pointer
      // already stands.
      transfer_->PointerAt(data_address);
      if (worker) {
        Message("Всего блоков: " + std::to_string(plan_.blocks));
        Message("Выполняется обновление ПО ...");
        if (reports_.show_progress) reports_.show_progress(plan_.blocks, "");
      } else {
        Message("Выполняется обновление  ПО (этап 1 из 2)");
        if (reports_.show_progress)
          reports_.show_progress(plan_.blocks,
                                 std::string("Обновление ПО модуля ") + profile_.progress_name + "... (Esc - прервать)");
      }
      position_ = kFw4087Header;
      sent_ = 0;
      stage_ = Stage::kBlocks;
      return Outcome::kRunning;
    }
    case Stage::kBlocks: {
      // In this mode cancelling is asked once per block, before any of it is sent; with
      // cancel_per_step the stop flag is looked at after every four bytes instead.
      if (!profile_.cancel_per_step && Cancelled(sent_ + 1)) return Cancel();
      // The percentage counts finished blocks: 15 of 60 gives 25%. The 100% text is reported
      // separately after the last block.
      Status("Обновление ПО: " + std::to_string(plan_.blocks ? sent_ * 100 / plan_.blocks : 100) + "%");
      for (int k = 0; k < kFw4087BlockBytes / 4; ++k) {
        // The flash address of this step: the pointer is set there again
        // before a failed step is repeated.
        const uint32_t at = static_cast<uint16_t>(data_address_ + (position_ - kFw4087Header));
        const int error = transfer_->Write(at, image_.data() + position_);
        if (error != 0) return Fail(error);
        position_ += 4;
        if (profile_.cancel_per_step && stop_) return Cancel();
      }
      // The result is ignored here: in this mode only the stop flag cancels, not the progress
      // display.
      if (profile_.cancel_per_step && reports_.progress) reports_.progress(sent_);
      ++sent_;
      if (sent_ < plan_.blocks) return Outcome::kRunning;
      if (worker)
        Status("Обновление ПО: 100%");
      else
        Message("Обновление ПО: 100%");
      // These two keys go out only after every block was written. A failure or cancellation
      // earlier in the stage returns before them, so the launch is not requested for a partial
      // image.
      if (!write(kFw4087Command, kFw4087FinishKey)) return Fail(profile_.e_finish_key);
      if (!write(kFw4087Launch, kFw4087LaunchKey)) return Fail(profile_.e_launch_key);
      // The restart wait is measured from the launch write.
      mark_ = now_ms_();
      if (worker) {
        if (reports_.hide_progress) reports_.hide_progress();
        Message("Подождите...Р-DMX перезапускается....");
        Message("Ожидание завершения перепрошивки...)");
        if (reports_.show_progress) reports_.show_progress(profile_.max_probes, "");
        probes_ = 0;
        stage_ = Stage::kSearch;
      } else {
        if (reports_.show_progress)
          reports_.show_progress(4000, std::string("Выполняется перезагрузка ") + profile_.progress_name +
                                           "... (Esc - прервать)");
        Message(std::string("Подождите...") + profile_.message_name + " перезапускается....");
        Message("Выполняется обновление ПО (этап 2 из 2)");
        stage_ = Stage::kRestart;
      }
      return Outcome::kRunning;
    }
    case Stage::kRestart: {
      const int64_t elapsed = now_ms_() - mark_;
      // For whole milliseconds this means elapsed >= restart_wait_ms. The clock is then started
      // afresh, so the search gets its full time.
      if (elapsed > profile_.restart_wait_ms - 1) {
        mark_ = now_ms_();
        stage_ = Stage::kSearch;
        if (reports_.show_progress)
          reports_.show_progress(4000, std::string("Поиск модуля ") + profile_.progress_name + "... (Esc - прервать)");
        return Outcome::kRunning;
      }
      if (Cancelled(static_cast<int32_t>(elapsed))) return Cancel();
      return Outcome::kRunning;
    }
    case Stage::kSearch: {
      uint16_t value = 0;
      if (worker) {
        if (stop_) return Cancel();
        // One successful read is enough, and its value is taken as the version: 0x0203 is reported
        // as 2.3.
        if (port_.read && port_.read(profile_.found_register, &value)) {
          found_value_ = value;
          Message("Версия ПО: " + VersionText(static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)));
          Message("Модуль R-DMX отвечает....");
          Finish(Outcome::kDone);
          Message("Обновление ПО выполнено");
          return outcome_;
        }
        if (reports_.progress) reports_.progress(probes_);
        // With max_probes at 10, the tenth unanswered read ends the update with e_no_answer.
        if (++probes_ >= profile_.max_probes) {
          Message("Модуль R-DMX не отвечает....");
          return Fail(profile_.e_no_answer);
        }
        return Outcome::kRunning;
      }
      const int64_t elapsed = now_ms_() - mark_;
      // The time limit is tested before the read, so no new probe starts once the search time is
      // over.
      if (elapsed > profile_.search_ms - 1) {
        Message(std::string(profile_.message_name) + " не отвечает....");
        return Fail(profile_.e_no_answer);
      }
      if (Cancelled(static_cast<int32_t>(elapsed))) return Cancel();
      // A failed read is expected while the module is still starting, so it only leads to another
      // step.
      if (!port_.read || !port_.read(profile_.found_register, &value)) return Outcome::kRunning;
      found_value_ = value;
      Finish(Outcome::kDone);
      Message("Обновление завершено...");
      return outcome_;
    }
  }
  return outcome_;
}

Fw4087Update::Outcome Fw4087Update::Run(const std::function<bool(int32_t ms)>& pause) {
  for (;;) {
    // The pause comes before each probe, the first included: ten probes 600 ms apart take at least
    // 6 seconds. A false result from the pause ends the update without the message that Cancel
    // reports.
    if (stage_ == Stage::kSearch && profile_.probe_interval_ms > 0 && pause && !pause(profile_.probe_interval_ms)) {
      // The worker is asked to end: no more exchange.
      return Finish(Outcome::kCancelled);
    }
    const Outcome o = Step();
    if (o != Outcome::kRunning) return o;
    if (stage_ == Stage::kRestart && pause && !pause(20)) return Finish(Outcome::kCancelled);
  }
}

// Only the older-version question can be overruled by the operator; the other failed checks show
// an error box and return false.
bool AcceptFw4087Image(const Fw4087Verdict& verdict) {
  if (verdict.check == Fw4087Check::kOk) return true;
  DialogRequest box;
  box.caption = "ВНИМАНИЕ";
  box.text = verdict.text;
  if (verdict.check == Fw4087Check::kAskOlder) {
    box.flags = MB_YESNO | MB_ICONWARNING;
    return foundation::RunDialog(box).button == IDYES;
  }
  box.flags = MB_OK | MB_ICONERROR;
  foundation::RunDialog(box);
  return false;
}

Fw4087Reports WindowFw4087Reports(std::function<void(const std::string&)> message,
                                  std::function<void(int panel, const std::string& text)> panel) {
  Fw4087Reports reports;
  reports.message = std::move(message);
  reports.status = [panel = std::move(panel)](const std::string& text) {
    // An empty status, which the prepare step sends first, clears both panels; other texts change
    // panel 1 only.
    if (text.empty()) panel(0, "");
    panel(1, text);
  };
  reports.show_progress = [](int32_t maximum, const std::string& caption) { ::ShowProgress(maximum, caption); };
  // The value returned here is what Cancelled reads as a request to stop.
  reports.progress = [](int32_t position) { return ::SetProgress(position); };
  reports.hide_progress = [] { ::ShowProgress(0, ""); };
  return reports;
}

}  // namespace devkit

// The write guard's rows of the lift dispatch blocks (write_guard.h): the
// commissioning of a block ("Пуско-наладка": the window's group buttons
// act on its core) and the block's state window ("Состояние блока ЗФР-Л":
// its buttons and lamps act on its core) against the simulated block on
// an in-memory controller's line.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "devkit/line_commands.h"
#include "guard_rig.h"
#include "devkit/eser_num.h"
#include "platform/safe_file.h"
#include "lift/commissioning.h"
#include "lift/firmware_update.h"
#include "lift/lift_param_set.h"
#include "lift/zfr_fixture.h"
#include "lift/zfr_state.h"
#include "support/hex_records.h"
#include "support/temp_dir.h"
#include "write_guard.h"

namespace {

using writeguard::Case;

class LiftGuardZfr : public writeguard::Rig<lifttest::ZfrOnLine> {
 public:
  using lifttest::ZfrOnLine::Taken;
  using lifttest::ZfrOnLine::With;
  // The block never answered in this visit; or its settings were read,
  // then changed by `change` behind the window's back, and a read-all
  // found the block silent.
  // `page_read`: the read of a page that the read-all leaves out.
  void Prepare(Case c, const std::function<void(sim::ZfrState&)>& change,
               const std::function<void(lift::Commissioning&)>& page_read = nullptr) {
    if (c == Case::kNeverAnswered) {
      With([](sim::ZfrState& s) { return s.answers_left = 0; });
      core.ReadAll();
      if (page_read) page_read(core);
    } else {
      core.ReadAll();
      ASSERT_EQ(core.status, "Прочитано 100% данных ...");
      if (page_read) page_read(core);
      With([&](sim::ZfrState& s) { return change(s), 0; });
      With([](sim::ZfrState& s) { return s.answers_left = 0; });
      core.ReadAll();
    }
    Taken();
    With([&](sim::ZfrState& s) {
      params_before = s.params;
      registers_before = s.registers;
      threshold_before = s.threshold;
      return 0;
    });
  }
  void AnswersAgain() {
    With([](sim::ZfrState& s) { return s.answers_left = -1; });
  }
  // Whether the action sent a write: a ЛК byte write begins with F0 on the
  // byte channel, a КС register write is command 101, the ЮКВ threshold's
  // is 245.
  bool SentAWrite() {
    for (const auto& [command, data] : Taken())
      if (command == devkit::line_command::kWriteByte || command == 245 ||
          ((command == 20 || command == 21) && data == 0xF0))
        return true;
    return false;
  }
  uint8_t Param(uint8_t address) {
    return With([address](sim::ZfrState& s) { return s.params[address]; });
  }
  uint8_t Register(uint8_t reg) {
    return With([reg](sim::ZfrState& s) { return s.registers[reg]; });
  }

  // The ЛК bytes, КС registers and the ЮКВ threshold ('T', 0) that differ
  // from those before the action.
  std::vector<std::pair<char, int>> Changed() {
    return With([&](sim::ZfrState& s) {
      std::vector<std::pair<char, int>> out;
      if (s.threshold != threshold_before) out.emplace_back('T', 0);
      for (int k = 0; k < 256; ++k) {
        if (s.params[static_cast<size_t>(k)] != params_before[static_cast<size_t>(k)]) out.emplace_back('P', k);
        if (s.registers[static_cast<size_t>(k)] != registers_before[static_cast<size_t>(k)]) out.emplace_back('R', k);
      }
      return out;
    });
  }

  lift::Commissioning core{0, lifttest::kAddress};
  std::array<uint8_t, 256> params_before{};
  std::array<uint8_t, 256> registers_before{};
  uint8_t threshold_before = 0;
};

// A group of several settings ("Настройки аварий", "Настройки защит",
// "Настройки кнопок"): never answered, nothing goes; changed behind the
// window's back, the operator's change goes over the group as the block
// holds it now, or nothing when that read fails.
struct LiftGuardGroup {
  std::function<void(sim::ZfrState&)> change;     // another operator's
  std::function<void(lift::Commissioning&)> edit;  // this operator's
  std::function<bool(lift::Commissioning&)> write;
  std::function<void(LiftGuardZfr&)> check;        // once written again
  std::function<void(lift::Commissioning&)> page_read = nullptr;
};

void LiftGuardRunGroup(Case c, const LiftGuardGroup& g) {
  for (const bool answers_again : {false, true}) {
    SCOPED_TRACE(answers_again ? "the block answers again at the write" : "the block stays silent");
    LiftGuardZfr rig;
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    rig.Prepare(c, g.change, g.page_read);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    g.edit(rig.core);
    if (answers_again) rig.AnswersAgain();
    // Never read in this visit: the fields hold nothing the block sent.
    if (!answers_again || c == Case::kNeverAnswered) {
      EXPECT_FALSE(g.write(rig.core));
      EXPECT_FALSE(rig.SentAWrite()) << "a group written from a read that failed or never came";
      continue;
    }
    EXPECT_TRUE(g.write(rig.core)) << rig.core.status;
    g.check(rig);
  }
}

// A setting of its own (one value the window shows in one field, or a
// command): what the field shows goes to its own bytes, nothing else.
void LiftGuardRunOne(Case c, const std::function<void(sim::ZfrState&)>& change,
                     const std::function<void(lift::Commissioning&)>& action,
                     const std::vector<std::pair<char, int>>& own, const std::function<void(LiftGuardZfr&)>& check,
                     const std::function<void(lift::Commissioning&)>& page_read = nullptr) {
  LiftGuardZfr rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c, change, page_read);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.AnswersAgain();
  action(rig.core);
  for (const auto& changed : rig.Changed())
    EXPECT_NE(std::find(own.begin(), own.end(), changed), own.end())
        << (changed.first == 'P' ? "ЛК byte " : "КС register ") << changed.second << " written";
  check(rig);
}

// "Записать все": the groups it writes each need this visit's read (the
// window enables it only when every group lamp is green); a read that
// failed leaves nothing to write. A КС box whose register gave no answer at
// the read is left alone even when every group was read.
void LiftGuardRunWriteAll(Case c) {
  for (const bool answers_again : {false, true}) {
    SCOPED_TRACE(answers_again ? "the block answers again at the write" : "the block stays silent");
    LiftGuardZfr rig;
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    rig.Prepare(c, [](sim::ZfrState& s) {
      s.registers[12] = 'Z';  // another operator: the УКЛ link
      s.params[20] = 44;      // and the acceleration time
    });
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    if (answers_again) rig.AnswersAgain();
    rig.core.WriteAll();
    EXPECT_FALSE(rig.SentAWrite()) << "written over a read that failed or never came";
    EXPECT_TRUE(rig.Changed().empty());
  }
  if (c != Case::kChangedThenSilent) return;
  SCOPED_TRACE("every group read, the УКЛ box's register lost its answer");
  LiftGuardZfr rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.core.ReadAll();
  ASSERT_EQ(rig.core.status, "Прочитано 100% данных ...");
  rig.With([](sim::ZfrState& s) {
    s.registers[12] = 'Z';
    s.lost_register_reads[12] = 1;
    return 0;
  });
  rig.core.ReadAll();
  ASSERT_TRUE(rig.core.SaveEnabled());
  rig.core.WriteAll();
  EXPECT_EQ(rig.Register(12), 'Z') << "the УКЛ register written from a box that was not read";
}

// The state window: its core polled as the window's timer does with the
// page `page` shown.
class LiftGuardState : public writeguard::Rig<lifttest::ZfrOnLine> {
 public:
  using lifttest::ZfrOnLine::With;
  // The block never answered in this visit; or the page was polled, then
  // `change` was made behind the window's back and the next poll found the
  // block silent.
  void Prepare(Case c, int page, const std::function<void(sim::ZfrState&)>& change) {
    if (c == Case::kNeverAnswered) {
      With([](sim::ZfrState& s) { return s.answers_left = 0; });
      core.Tick(page);
    } else {
      core.Tick(page);
      ASSERT_TRUE(core.ks_version_read) << core.panels[0];
      With([&](sim::ZfrState& s) { return change(s), 0; });
      With([](sim::ZfrState& s) { return s.answers_left = 0; });
      core.Tick(page);
    }
    Taken();
    With([&](sim::ZfrState& s) {
      before_ = s;
      return 0;
    });
  }
  void AnswersAgain() {
    With([](sim::ZfrState& s) { return s.answers_left = -1; });
  }
  // Whether the action sent a write: a ЛК byte write or the outputs (F0 or
  // F4 on the byte channel), a КС register (101), the УКЛ link speed (18).
  bool SentAWrite() {
    for (const auto& [command, data] : Taken())
      if (command == devkit::line_command::kWriteByte || command == 18 ||
          ((command == 20 || command == 21) && (data == 0xF0 || data == 0xF4)))
        return true;
    return false;
  }
  // What differs from before the action: ЛК bytes ('P'), КС registers ('R'),
  // the УКЛ divisor ('U', 0), the ЛК outputs ('O', 0).
  std::vector<std::pair<char, int>> Changed() {
    return With([&](sim::ZfrState& s) {
      std::vector<std::pair<char, int>> out;
      for (size_t k = 0; k < 256; ++k) {
        if (s.params[k] != before_.params[k]) out.emplace_back('P', static_cast<int>(k));
        if (s.registers[k] != before_.registers[k]) out.emplace_back('R', static_cast<int>(k));
      }
      if (s.ukl_divisor != before_.ukl_divisor) out.emplace_back('U', 0);
      if (s.outputs != before_.outputs) out.emplace_back('O', 0);
      return out;
    });
  }
  uint8_t Param(uint8_t address) {
    return With([address](sim::ZfrState& s) { return s.params[address]; });
  }
  uint8_t Register(uint8_t reg) {
    return With([reg](sim::ZfrState& s) { return s.registers[reg]; });
  }

  lift::StatZfrCore core{lifttest::kAddress, 0};

 private:
  struct Before {
    std::array<uint8_t, 256> params{}, registers{};
    uint8_t ukl_divisor = 0, outputs = 0;
    Before& operator=(const sim::ZfrState& s) {
      params = s.params;
      registers = s.registers;
      ukl_divisor = s.ukl_divisor;
      outputs = s.outputs;
      return *this;
    }
  } before_;
};

// A setting of the state window that one field, choice or lamp gives: the
// block answers again at the action, which changes its own bytes only.
void LiftGuardRunStateOne(Case c, int page, const std::function<void(sim::ZfrState&)>& change,
                          const std::function<void(lift::StatZfrCore&)>& action,
                          const std::vector<std::pair<char, int>>& own,
                          const std::function<void(LiftGuardState&)>& check) {
  LiftGuardState rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c, page, change);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.AnswersAgain();
  action(rig.core);
  for (const auto& changed : rig.Changed())
    EXPECT_NE(std::find(own.begin(), own.end(), changed), own.end())
        << changed.first << " " << changed.second << " written";
  check(rig);
}

// "Подъемник КВЕ200": the three brake codes and their check byte. The
// platform holds 110, 95, 60 (the page's design texts are 110, 100, 60);
// another operator sets the diode code to 90; this operator types a break
// code of 120.
void LiftGuardRunKve(Case c) {
  for (const bool answers_again : {false, true}) {
    SCOPED_TRACE(answers_again ? "the block answers again at the write" : "the block stays silent");
    LiftGuardState rig;
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    rig.With([](sim::ZfrState& s) {
      s.params[5] = 110;
      s.params[4] = 95;
      s.params[3] = 60;
      s.params[6] = static_cast<uint8_t>(110 + 95 + 60);
      return 0;
    });
    rig.Prepare(c, lift::kPageKve, [](sim::ZfrState& s) {
      s.params[4] = 90;
      s.params[6] = static_cast<uint8_t>(110 + 90 + 60);
    });
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    if (c == Case::kChangedThenSilent) {
      ASSERT_EQ(rig.core.kve_edits, (std::array<std::string, 3>{"110", "95", "60"}));
    }
    rig.core.kve_edits[0] = "120";
    if (answers_again) rig.AnswersAgain();
    std::string error;
    const bool written = rig.core.WriteKveThresholds(&error);
    if (!answers_again) {
      EXPECT_FALSE(written);
      EXPECT_EQ(error, "Не удалось прочитать пороги из подъемника: запись не выполнена") << "the box's text";
      EXPECT_FALSE(rig.SentAWrite()) << "thresholds written over a read that failed or never came";
      continue;
    }
    EXPECT_TRUE(written) << error;
    const uint8_t diode = c == Case::kNeverAnswered ? 95 : 90;
    EXPECT_EQ(rig.Param(5), 120) << "the operator's break code";
    EXPECT_EQ(rig.Param(4), diode) << "the diode code sent from an old copy or the design text";
    EXPECT_EQ(rig.Param(3), 60);
    EXPECT_EQ(rig.Param(6), static_cast<uint8_t>(120 + diode + 60));
  }
}

// A control button of the state window (an output, a call reset, a
// local talk): its own commands with their data reach the block, and
// nothing of the block's settings, registers or outputs changes.
void LiftGuardRunStateControl(Case c, int page, const std::function<void(lift::StatZfrCore&)>& action,
                              const std::vector<std::pair<uint8_t, uint8_t>>& own,
                              const std::function<void(LiftGuardState&)>& check = nullptr) {
  LiftGuardState rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c, page, [](sim::ZfrState& s) {
    s.registers[16] = 165;  // another operator: the local talk mode
    s.lk_queries[127] = 3;  // and relay 2
  });
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.With([](sim::ZfrState& s) { return s.controls.clear(), 0; });
  rig.AnswersAgain();
  action(rig.core);
  for (const auto& changed : rig.Changed())
    ADD_FAILURE() << changed.first << " " << changed.second << " written by a control button";
  EXPECT_EQ(rig.With([](sim::ZfrState& s) { return s.controls; }), own) << "the button's own commands";
  if (check) check(rig);
}

// "Прочитать" of a parameter set file: the set goes into the window's
// fields, and its ПУ and УКЛ flags into КС registers 13 and 12 at once
// (a changed box writes its register); nothing else reaches the block,
// whatever the window read before.
void LiftGuardRunParamSet(Case c) {
  LiftGuardZfr rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c, [](sim::ZfrState& s) {
    s.registers[12] = 90;  // another operator: the УКЛ link on
    s.params[20] = 44;     // and the acceleration time
  });
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.AnswersAgain();
  LiftParamSet set;
  set.UseOpen = rig.core.values.use_open ? 0 : 1;
  set.UseUkl = rig.core.values.use_ukl ? 0 : 1;
  set.RazgonBs = 33;
  set.ULine = 120;
  rig.core.ApplyParamSet(set);
  for (const auto& changed : rig.Changed())
    EXPECT_TRUE((changed == std::pair<char, int>('R', 13) || changed == std::pair<char, int>('R', 12)))
        << changed.first << " " << changed.second << " written by loading a set";
  EXPECT_EQ(rig.Register(13), set.UseOpen ? 90 : 255) << "the set's ПУ flag";
  EXPECT_EQ(rig.Register(12), set.UseUkl ? 90 : 255) << "the set's УКЛ flag";
}

// The ПУ page's read ("Извлечь", and the read-all that ends with it): a
// box the read changes writes the value just read back at once, so
// register 13 keeps what the block holds; a read that fails writes
// nothing.
void LiftGuardRunPuRead(Case c) {
  for (const bool answers_again : {false, true}) {
    SCOPED_TRACE(answers_again ? "the block answers again at the read" : "the block stays silent");
    LiftGuardZfr rig;
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    rig.With([](sim::ZfrState& s) { return s.registers[13] = 90; });
    rig.Prepare(c, [](sim::ZfrState& s) { s.registers[13] = 255; });  // another operator: the ПУ off
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    rig.core.page_pu = true;
    if (answers_again) rig.AnswersAgain();
    rig.core.ReadPuSetting();
    EXPECT_TRUE(rig.Changed().empty()) << "a read wrote register 13 with another value than the block held";
    if (answers_again) EXPECT_EQ(rig.core.values.use_open, rig.Register(13) == 90) << "the box as the block holds it";
  }
}

// "Проверка связи", "Однократно": the address, command and data the
// operator typed, and nothing else.
void LiftGuardRunManual(Case c) {
  LiftGuardZfr rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c, [](sim::ZfrState& s) { s.threshold = 9; });
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.AnswersAgain();
  lift::Commissioning::Manual manual;
  rig.core.ManualExchange(manual, lifttest::kAddress, 245, 7);
  EXPECT_EQ(rig.Taken(), (std::vector<std::pair<uint8_t, uint8_t>>{{245, 7}}));
  EXPECT_EQ(rig.With([](sim::ZfrState& s) { return s.threshold; }), 7) << "the typed data";
  EXPECT_EQ(manual.message, "Успешно прочитано...");
}

// "Обновление" of the communication controller: the method and its words
// follow the version the block gives just before the first byte. Never
// answered, or silent after it changed: no byte and no word goes. When it
// answers again after its firmware changed from the two-page method
// (version 90) to the byte-stream one (110), the image goes by the
// stream, not into program words of the old method.
void LiftGuardRunFirmware(Case c) {
  testsupport::TempDir dir;
  const std::string hex = dir.File("ks.hex");
  std::vector<uint8_t> image = testsupport::PatternBytes(2048, 5);
  ASSERT_TRUE(sys::WriteFileAtomically(hex, testsupport::HexFileOf(image)));
  for (const bool answers_again : {false, true}) {
    SCOPED_TRACE(answers_again ? "the block answers again at the update" : "the block stays silent");
    LiftGuardZfr rig;
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    rig.With([c](sim::ZfrState& s) { return s.ks_version = c == Case::kNeverAnswered ? 110 : 90; });
    rig.Prepare(c, [](sim::ZfrState& s) { s.ks_version = 110; });
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const std::map<uint16_t, uint16_t> words = rig.With([](sim::ZfrState& s) { return s.ks_words; });
    if (answers_again) rig.AnswersAgain();
    lift::FirmwareUpdate update(0, lifttest::kAddress);
    update.file_name = hex;
    const int32_t result = update.Run();
    EXPECT_EQ(rig.With([](sim::ZfrState& s) { return s.ks_words; }), words) << "program words written";
    const std::vector<uint8_t> loaded = rig.With([](sim::ZfrState& s) { return s.loaded; });
    if (!answers_again) {
      EXPECT_EQ(result, 12) << lift::UpdateResultText(result);
      EXPECT_TRUE(loaded.empty()) << "an image sent to a block that gave no version";
      continue;
    }
    EXPECT_EQ(result, -1) << lift::UpdateResultText(result);
    EXPECT_FALSE(loaded.empty()) << "the byte stream of the version the block has now";
  }
}

// "Обновление" of the lift controller (the two-page method): the page
// written is the one the ЛК does not run, told by its marker word read
// just before. Another update behind the window's back moved the ЛК to
// page 1 (marker 0x160A): the image goes into page 0, never over the page
// that runs. Silent at the update: no word goes.
void LiftGuardRunLkFirmware(Case c) {
  testsupport::TempDir dir;
  const std::string hex = dir.File("lk.hex");
  std::vector<uint8_t> image = testsupport::PatternBytes(1100, 9);
  ASSERT_TRUE(sys::WriteFileAtomically(hex, testsupport::HexFileOf(image)));
  for (const bool answers_again : {false, true}) {
    SCOPED_TRACE(answers_again ? "the block answers again at the update" : "the block stays silent");
    LiftGuardZfr rig;
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    rig.Prepare(c, [](sim::ZfrState& s) { s.lk_words[1] = 0x160A; });
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const std::map<uint16_t, uint16_t> before = rig.With([](sim::ZfrState& s) { return s.lk_words; });
    const bool runs_page_one = before.at(1) == 0x160A;
    if (answers_again) rig.AnswersAgain();
    lift::FirmwareUpdate update(1, lifttest::kAddress);
    update.file_name = hex;
    const int32_t result = update.Run();
    const std::map<uint16_t, uint16_t> after = rig.With([](sim::ZfrState& s) { return s.lk_words; });
    if (!answers_again) {
      EXPECT_EQ(result, 5) << lift::UpdateResultText(result);
      EXPECT_EQ(after, before) << "program words written without the marker read just before";
      continue;
    }
    EXPECT_EQ(result, -1) << lift::UpdateResultText(result);
    for (const auto& [address, word] : after) {
      const auto was = before.find(address);
      if (was != before.end() && was->second == word) continue;
      if (address < 5) continue;  // the header words
      EXPECT_EQ(address >= 0x1000, !runs_page_one) << "word " << address << " written into the page that runs";
    }
  }
}

}  // namespace

WRITE_GUARD_FAMILY(lift) {
  using writeguard::kBothCases;
  using writeguard::Row;
  return {
      Row{"alarms", "Пуско-наладка", "Настройки аварий: Записать", "ЛК 7, 8, 9, 21, 127 (маски, задержка, этажи, тип)",
          kBothCases,
          [](Case c) {
            uint8_t norm = 0;
            LiftGuardRunGroup(c, {[&norm](sim::ZfrState& s) {
                                    s.params[21] = 16;    // another operator: 16 floors
                                    s.params[7] ^= 0x04;  // and alarm 2 inverted
                                    norm = s.params[7];
                                  },
                                  [](lift::Commissioning& core) {
                                    core.values.delay_s = 60;
                                    core.values.norm_mask ^= 0x10;  // this one: alarm 4
                                  },
                                  [](lift::Commissioning& core) { return core.WriteAlarms(); },
                                  [&norm](LiftGuardZfr& rig) {
                                    EXPECT_EQ(rig.Param(9), 12) << "the operator's delay";
                                    EXPECT_EQ(rig.Param(21), 16) << "another operator's floors put back";
                                    EXPECT_EQ(rig.Param(7), norm ^ 0x10) << "one alarm's flag took back another's";
                                  }});
          }},
      Row{"protections", "Пуско-наладка", "Настройки защит: Записать", "ЛК 0, 1, 2 (фаза, ИФГЗ, ИГ)", kBothCases,
          [](Case c) {
            uint8_t ifgz = 0;
            bool ig = false;
            LiftGuardRunGroup(c, {[&ifgz](sim::ZfrState& s) {
                                    s.params[1] = s.params[1] == 90 ? 255 : 90;  // another operator: ИФГЗ
                                    ifgz = s.params[1];
                                  },
                                  [&ig](lift::Commissioning& core) {
                                    core.values.protections[2] = !core.values.protections[2];  // this one: ИГ
                                    ig = core.values.protections[2];
                                  },
                                  [](lift::Commissioning& core) { return core.WriteProtections(); },
                                  [&ifgz, &ig](LiftGuardZfr& rig) {
                                    EXPECT_EQ(rig.Param(1), ifgz) << "another operator's ИФГЗ put back";
                                    EXPECT_EQ(rig.Param(2) == 90, ig) << "the operator's ИГ";
                                  }});
          }},
      Row{"buttons", "Пуско-наладка", "Настройки кнопок: Записать", "КС 9 (маска кнопок)", kBothCases,
          [](Case c) {
            uint8_t before = 0;
            LiftGuardRunGroup(c, {[&before](sim::ZfrState& s) {
                                    s.registers[9] ^= 0x02;  // another operator: button 2
                                    before = s.registers[9];
                                  },
                                  [](lift::Commissioning& core) { core.values.button_mask ^= 0x04; },
                                  [](lift::Commissioning& core) { return core.WriteButtons(); },
                                  [&before](LiftGuardZfr& rig) {
                                    EXPECT_EQ(rig.Register(9), before ^ 0x04)
                                        << "the operator's button 3 over another operator's button 2";
                                  }});
          }},
      Row{"lk_thresholds", "Пуско-наладка", "Пороги ЛК: Записать", "ЛК 37..43 (пороги входов)", kBothCases,
          [](Case c) {
            LiftGuardRunGroup(c, {[](sim::ZfrState& s) { s.params[40] = 0x60; },  // another operator's fourth
                                  [](lift::Commissioning& core) { core.values.lk_thresholds[1] = 0x50; },
                                  [](lift::Commissioning& core) {
                                    core.WriteLkThresholds();
                                    return core.status == "Пороги успешно записаны в лифтовой контроллер...";
                                  },
                                  [](LiftGuardZfr& rig) {
                                    EXPECT_EQ(rig.Param(38), 0x50) << "the operator's second threshold";
                                    EXPECT_EQ(rig.Param(40), 0x60) << "another operator's fourth put back";
                                  },
                                  [](lift::Commissioning& core) { core.ReadLkThresholds(); }});
          }},
      Row{"acceleration", "Пуско-наладка", "Время разгона двигателя: Записать", "ЛК 20: значение поля", kBothCases,
          [](Case c) {
            LiftGuardRunOne(
                c, [](sim::ZfrState& s) { s.params[20] = 44; },
                [](lift::Commissioning& core) {
                  core.values.acceleration = 33;
                  core.WriteAcceleration();
                },
                {{'P', 20}}, [](LiftGuardZfr& rig) { EXPECT_EQ(rig.Param(20), 33); });
          }},
      Row{"protocol", "Пуско-наладка", "Тип протокола: Записать", "ЛК 19: выбранный протокол", kBothCases,
          [](Case c) {
            LiftGuardRunOne(
                c, [](sim::ZfrState& s) { s.params[19] = 90; },
                [](lift::Commissioning& core) {
                  core.values.protocol = 0;
                  core.WriteProtocol();
                },
                {{'P', 19}}, [](LiftGuardZfr& rig) { EXPECT_NE(rig.Param(19), 90); });
          }},
      Row{"k110", "Пуско-наладка", "Коэффициент K110: Записать", "ЛК 18: значение поля", kBothCases,
          [](Case c) {
            LiftGuardRunOne(
                c, [](sim::ZfrState& s) { s.params[18] = 77; },
                [](lift::Commissioning& core) {
                  core.values.k110 = 150;
                  core.WriteK110();
                },
                {{'P', 18}}, [](LiftGuardZfr& rig) { EXPECT_EQ(rig.Param(18), 150); });
          }},
      Row{"line_coefficient", "Пуско-наладка", "Коэффициент напряжения линии: Записать", "КС 0: значение поля",
          kBothCases,
          [](Case c) {
            LiftGuardRunOne(
                c, [](sim::ZfrState& s) { s.registers[0] = 90; },
                [](lift::Commissioning& core) {
                  core.values.line_coefficient = 120;
                  core.WriteLineCoefficient();
                },
                {{'R', 0}}, [](LiftGuardZfr& rig) { EXPECT_EQ(rig.Register(0), 120); });
          }},
      Row{"use_open", "Пуско-наладка", "Использовать ПУ (флажок)", "КС 13: состояние флажка", kBothCases,
          [](Case c) {
            LiftGuardRunOne(
                c, [](sim::ZfrState& s) { s.registers[12] = 90; },
                [](lift::Commissioning& core) { core.SetUseOpen(!core.values.use_open); }, {{'R', 13}},
                [](LiftGuardZfr& rig) { EXPECT_EQ(rig.Register(13) == 90, rig.core.values.use_open); });
          }},
      Row{"address", "Пуско-наладка", "Адрес в ЛК: Записать", "ЛК 16, 17: адрес блока и его дополнение", kBothCases,
          [](Case c) {
            LiftGuardRunOne(
                c, [](sim::ZfrState& s) { s.params[21] = 16; },
                [](lift::Commissioning& core) { core.WriteAddress(); }, {{'P', 16}, {'P', 17}},
                [](LiftGuardZfr& rig) {
                  EXPECT_EQ(rig.Param(16), lifttest::kAddress);
                  EXPECT_EQ(rig.Param(17), lifttest::kAddress ^ 0xFF);
                });
          }},
      Row{"use_ukl", "Пуско-наладка", "УКЛ (флажок)", "КС 12: состояние флажка", kBothCases,
          [](Case c) {
            LiftGuardRunOne(
                c, [](sim::ZfrState& s) { s.registers[13] = 90; },
                [](lift::Commissioning& core) { core.SetUseUkl(!core.values.use_ukl); }, {{'R', 12}},
                [](LiftGuardZfr& rig) { EXPECT_EQ(rig.Register(12) == 90, rig.core.values.use_ukl); });
          }},
      Row{"pu", "Пуско-наладка", "ПУ: Записать", "КС 13: состояние флажка", kBothCases,
          [](Case c) {
            LiftGuardRunOne(
                c, [](sim::ZfrState& s) { s.registers[12] = 'Z'; },
                [](lift::Commissioning& core) {
                  core.values.use_open = !core.values.use_open;
                  core.WritePu();
                },
                {{'R', 13}}, [](LiftGuardZfr& rig) { EXPECT_EQ(rig.Register(13) == 90, rig.core.values.use_open); });
          }},
      Row{"yukv_threshold", "Пуско-наладка", "Порог ЮКВ: Записать", "245: выбранный порог", kBothCases,
          [](Case c) {
            LiftGuardRunOne(
                c, [](sim::ZfrState& s) { s.threshold = 9; },
                [](lift::Commissioning& core) {
                  // Nothing chosen (the read gave no answer): nothing goes.
                  if (core.values.threshold_item < 0) core.WriteThreshold();
                  core.values.threshold_item = 5;
                  core.WriteThreshold();
                },
                {{'T', 0}},
                [](LiftGuardZfr& rig) {
                  EXPECT_EQ(rig.With([](sim::ZfrState& s) { return s.threshold; }), 5);
                  EXPECT_EQ(rig.core.status, "Порог успешно записан...");
                },
                [](lift::Commissioning& core) { core.ReadThreshold(); });
          }},
      Row{"ig", "Пуско-наладка", "Настройка ИГ: Записать", "ЛК 11, 3, 4, 5, 10, 6 (пороги ИГ и их сумма)", kBothCases,
          [](Case c) {
            LiftGuardZfr rig;
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            rig.Prepare(c, [](sim::ZfrState& s) { s.params[10] = 9; });
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            rig.AnswersAgain();
            EXPECT_FALSE(rig.core.WriteIg());
            EXPECT_FALSE(rig.SentAWrite()) << "ИГ fields written that no read filled";
          }},
      Row{"ifgz", "Пуско-наладка", "Настройка ИФГЗ: Записать", "ЛК 32..36 (границы ИФГЗ и их сумма)", kBothCases,
          [](Case c) {
            LiftGuardZfr rig;
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            rig.Prepare(c, [](sim::ZfrState& s) { s.params[33] = 70; });
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            rig.AnswersAgain();
            EXPECT_FALSE(rig.core.WriteIfgz());
            EXPECT_FALSE(rig.SentAWrite()) << "ИФГЗ fields written that no read filled";
          }},
      Row{"write_all", "Пуско-наладка", "Записать все",
          "ИГ, защиты, кнопки, аварии, КС 0, ЛК 18, 20, 19, КС 13 и 12", kBothCases, &LiftGuardRunWriteAll},
      Row{"kve_thresholds", "Состояние блока ЗФР-Л", "Подъемник КВЕ200: Записать настройки",
          "ЛК 3, 4, 5, 6 (коды КЗ, диода, обрыва и их сумма)", kBothCases, &LiftGuardRunKve},
      Row{"relays", "Состояние блока ЗФР-Л", "Реле 1 / Реле 2 (щелчок по лампе)",
          "ЛК выходы: состояние реле с одним переключенным", kBothCases,
          [](Case c) {
            LiftGuardRunStateOne(
                c, lift::kPageLk, [](sim::ZfrState& s) { s.lk_queries[127] = 3; },  // another operator: relay 2
                [](lift::StatZfrCore& core) { core.ToggleRelay(0); }, {{'O', 0}},
                [c](LiftGuardState& rig) {
                  const uint8_t present = c == Case::kNeverAnswered ? 1 : 3;
                  EXPECT_EQ(rig.With([](sim::ZfrState& s) { return s.outputs; }), present ^ 1)
                      << "the other relay switched from an old poll";
                });
          }},
      Row{"ukl_speed", "Состояние блока ЗФР-Л", "Лифт УКЛ: Записать", "18: делитель набранной скорости",
          kBothCases,
          [](Case c) {
            LiftGuardState rig;
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            rig.With([](sim::ZfrState& s) { return s.ks_version = 160; });  // base 512000
            rig.Prepare(c, lift::kPageUkl, [](sim::ZfrState& s) { s.ukl_divisor = 10; });
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            rig.AnswersAgain();
            rig.core.ukl_speed_text = "9600";
            rig.core.WriteUklSpeed();
            for (const auto& changed : rig.Changed()) EXPECT_EQ(changed, (std::pair<char, int>{'U', 0}));
            EXPECT_EQ(rig.With([](sim::ZfrState& s) { return s.ukl_divisor; }), 52)
                << "the divisor of another КС version's base";
            EXPECT_EQ(rig.core.ukl_speed_text, "9660");
          }},
      Row{"ks_mode", "Состояние блока ЗФР-Л", "Режим работы: Записать", "КС 12: выбранный режим", kBothCases,
          [](Case c) {
            LiftGuardRunStateOne(
                c, lift::kPageKs, [](sim::ZfrState& s) { s.registers[16] = 165; },
                [](lift::StatZfrCore& core) {
                  core.ReadKsMode();
                  EXPECT_TRUE(core.WriteKsMode(1));
                },
                {{'R', 12}}, [](LiftGuardState& rig) { EXPECT_EQ(rig.Register(12), 'Z'); });
          }},
      Row{"talk_mode", "Состояние блока ЗФР-Л", "Автоматическая местная связь (выбор)", "КС 16: выбранный режим",
          kBothCases,
          [](Case c) {
            LiftGuardRunStateOne(
                c, lift::kPageTalk, [](sim::ZfrState& s) { s.registers[17] = 7; },
                [](lift::StatZfrCore& core) { core.ChooseTalkMode(2); }, {{'R', 16}},
                [](LiftGuardState& rig) { EXPECT_EQ(rig.Register(16), 165); });
          }},
      Row{"talk_always", "Состояние блока ЗФР-Л", "Постоянно пока замкнуты X5.5-X5.6 (флажок)",
          "КС 17: 0 или минуты поля", kBothCases,
          [](Case c) {
            LiftGuardRunStateOne(
                c, lift::kPageTalk, [](sim::ZfrState& s) { s.registers[16] = 170; },
                [](lift::StatZfrCore& core) {
                  core.talk_minutes = 4;
                  core.SetTalkAlways(false);
                },
                {{'R', 17}}, [](LiftGuardState& rig) { EXPECT_EQ(rig.Register(17), 4); });
          }},
      Row{"param_set", "Пуско-наладка", "Прочитать (набор параметров из файла)", "КС 13 и 12: флажки набора",
          kBothCases, &LiftGuardRunParamSet},
      Row{"pu_read", "Пуско-наладка", "Извлечь (страница ПУ), Прочитать все",
          "КС 13: прочитанное значение, записанное обратно", kBothCases, &LiftGuardRunPuRead},
      Row{"manual_exchange", "Пуско-наладка", "Проверка связи: Однократно / Старт",
          "набранные адрес, команда и данные", kBothCases, &LiftGuardRunManual},
      Row{"ks_firmware", "Обновление прошивки блока ЗФР-Л", "Старт (контроллер связи)",
          "129/130/131 поток байтов или 122/123 слова программы, по версии блока", kBothCases, &LiftGuardRunFirmware},
      Row{"lk_firmware", "Обновление прошивки блока ЗФР-Л", "Старт (лифтовой контроллер)",
          "слова программы через канал ЛК в страницу, которую ЛК не выполняет", kBothCases, &LiftGuardRunLkFirmware},
      Row{"tuo", "Состояние блока ЗФР-Л", "ТУО-Л Включить / Выключить", "9: 0 или 1", kBothCases,
          [](Case c) {
            LiftGuardRunStateControl(c, lift::kPageKs, [](lift::StatZfrCore& core) {
              core.Control(0, 9, "ТУО-Л Включен...", "Ошибка ТУО-Л...");
              core.Control(1, 9, "ТУО-Л Выключен...", "Ошибка ТУО-Л...");
            }, {{9, 0}, {9, 1}});
          }},
      Row{"toif", "Состояние блока ЗФР-Л", "ТОИФ Включить", "9: 5", kBothCases,
          [](Case c) {
            LiftGuardRunStateControl(
                c, lift::kPageKs,
                [](lift::StatZfrCore& core) { core.Control(5, 9, "ТОИФ Включен...", "Ошибка ТОИФ..."); }, {{9, 5}});
          }},
      Row{"open_relay", "Состояние блока ЗФР-Л", "Реле OPEN Включить / Выключить", "58: 1 или 0", kBothCases,
          [](Case c) {
            LiftGuardRunStateControl(c, lift::kPageKs, [](lift::StatZfrCore& core) {
              core.Control(1, 58, "Реле OPEN включено...", "Ошибка OPEN...");
              core.Control(0, 58, "Реле OPEN выключено...", "Ошибка OPEN...");
            }, {{58, 1}, {58, 0}});
          }},
      Row{"reset_call", "Состояние блока ЗФР-Л", "Сброс вызова (щелчок по лампе вызова)", "56: ПУ лампы, 52: 255",
          kBothCases,
          [](Case c) {
            LiftGuardRunStateControl(c, lift::kPageKs, [](lift::StatZfrCore& core) { core.ResetCall(2); },
                                     {{56, 2}, {52, 255}});
          }},
      Row{"local_talk", "Состояние блока ЗФР-Л", "Местная связь: кнопки пар и Стоп", "22: выбранная пара",
          kBothCases,
          [](Case c) {
            LiftGuardRunStateControl(
                c, lift::kPageTalk, [](lift::StatZfrCore& core) { core.StartLocalTalk(0x24); }, {},
                [](LiftGuardState& rig) { EXPECT_EQ(rig.With([](sim::ZfrState& s) { return s.talk; }), 0x24); });
          }},
      Row{"ukl_standard_speed", "Состояние блока ЗФР-Л", "Лифт УКЛ: Стандартная", "18: делитель скорости 6918",
          kBothCases,
          [](Case c) {
            LiftGuardState rig;
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            rig.With([](sim::ZfrState& s) { return s.ks_version = 160; });  // base 512000
            rig.Prepare(c, lift::kPageUkl, [](sim::ZfrState& s) { s.ukl_divisor = 10; });
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            rig.AnswersAgain();
            rig.core.StandardUklSpeed();
            for (const auto& changed : rig.Changed()) EXPECT_EQ(changed, (std::pair<char, int>{'U', 0}));
            EXPECT_EQ(rig.With([](sim::ZfrState& s) { return s.ukl_divisor; }), 512000 / 6918 - 1)
                << "the divisor of another КС version's base";
          }},
      Row{"new_ks_serial", "Состояние блока ЗФР-Л", "Серийный номер КС (двойной щелчок)",
          "КС 23..30: новый серийный номер", kBothCases,
          [](Case c) {
            std::vector<std::pair<char, int>> own;
            for (int r = 23; r <= 30; ++r) own.emplace_back('R', r);
            LiftGuardRunStateOne(
                c, lift::kPageKs, [](sim::ZfrState& s) { s.registers[12] = 'U'; },
                [](lift::StatZfrCore& core) { core.NewKsSerial(); }, own,
                [](LiftGuardState& rig) {
                  std::array<uint8_t, 8> code{};
                  for (int i = 0; i < 8; ++i) code[static_cast<size_t>(i)] = rig.Register(static_cast<uint8_t>(23 + i));
                  EXPECT_TRUE(IsValidESerNum(code)) << "a whole new number";
                });
          }},
  };
}

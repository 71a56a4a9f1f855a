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
#include <string>
#include <utility>
#include <vector>

#include "devkit/line_commands.h"
#include "guard_rig.h"
#include "lift/commissioning.h"
#include "lift/zfr_fixture.h"
#include "lift/zfr_state.h"
#include "write_guard.h"

namespace {

using writeguard::Case;

class LiftGuardZfr : public writeguard::Rig<lifttest::ZfrOnLine> {
 public:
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
  };
}

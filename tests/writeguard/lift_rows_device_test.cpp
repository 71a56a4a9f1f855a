// The write guard's rows of the lift dispatch blocks (write_guard.h): the
// commissioning of a block ("Пуско-наладка": the window's group buttons
// act on its core) against the simulated block on an in-memory
// controller's line.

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
#include "write_guard.h"

namespace {

using writeguard::Case;

class LiftGuardZfr : public writeguard::Rig<lifttest::ZfrOnLine> {
 public:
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
      return 0;
    });
  }
  void AnswersAgain() {
    With([](sim::ZfrState& s) { return s.answers_left = -1; });
  }
  // Whether the action sent a write: a ЛК byte write begins with F0 on the
  // byte channel, a КС register write is command 101.
  bool SentAWrite() {
    for (const auto& [command, data] : Taken())
      if (command == devkit::line_command::kWriteByte || ((command == 20 || command == 21) && data == 0xF0)) return true;
    return false;
  }
  uint8_t Param(uint8_t address) {
    return With([address](sim::ZfrState& s) { return s.params[address]; });
  }
  uint8_t Register(uint8_t reg) {
    return With([reg](sim::ZfrState& s) { return s.registers[reg]; });
  }

  // The ЛК bytes and КС registers that differ from those before the action.
  std::vector<std::pair<char, int>> Changed() {
    return With([&](sim::ZfrState& s) {
      std::vector<std::pair<char, int>> out;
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
                     const std::vector<std::pair<char, int>>& own, const std::function<void(LiftGuardZfr&)>& check) {
  LiftGuardZfr rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c, change);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.AnswersAgain();
  action(rig.core);
  for (const auto& changed : rig.Changed())
    EXPECT_NE(std::find(own.begin(), own.end(), changed), own.end())
        << (changed.first == 'P' ? "ЛК byte " : "КС register ") << changed.second << " written";
  check(rig);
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
  };
}

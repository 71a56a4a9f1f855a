// The site files of links, zones, found devices, panel tables, macros and
// the control program:
//   BM_CompileLargestProgram   the largest program the controller holds
//                              (1000 commands, 120 labels, a jump every
//                              eighth line) compiled from its text;
//   BM_ProgramBackToText       the same 1000 compiled commands converted
//                              back to "object.src" text;
//   BM_SiteFolderReadWrite     every file of a full site folder written
//                              (temporary file and rename each) and read
//                              back: object.trs, object.ohr, find.csv,
//                              object.id, object.01, object.02, object.msg,
//                              object.tml, object.src, object.prg.
//
//   ./site_files_bench --benchmark_repetitions=3

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "benchmark_flags.h"
#include "temp_folder.h"
#include "platform/safe_file.h"
#include "site/found_device_list.h"
#include "site/ohr_zones.h"
#include "site/panel_tables.h"
#include "site/program_compiler.h"
#include "site/program_templates.h"
#include "site/trace_list.h"

namespace {

// Times the program compiler, the way back from compiled commands to text, and the writing and
// reading of a whole site folder. The text made here feeds all three: it is compiled inside the
// first timed loop, compiled and packed once ahead of the second, and compiled into SiteFolder for
// the third. SiteFolder fills its lists once, outside the timing; the folder benchmark saves them
// and loads the files into a second set of lists. In the first and third benchmarks a failed pass
// ends the run with an error instead of a figure.
std::vector<std::string> LargestProgram() {
  std::vector<std::string> lines = {"; the largest program the controller holds"};
  int commands = 0;
  int label = 0;
  // Stops one short because the END added after the loop takes the last place: with a capacity of
  // 1000, commands 0 to 998 come from here. Label lines and the opening comment do not advance the
  // counter.
  while (commands < kProgramCapacity - 1) {
    if (commands % 8 == 0) lines.push_back(":L" + std::to_string(label++));
    // Jumps go back to a label already written. At command 7 only L0 exists, so an IF= line is
    // written instead; at command 15 label is 2 and the jump goes to L0, at command 23 to L1.
    if (commands % 8 == 7 && label > 1) {
      lines.push_back("JUMP L" + std::to_string(label - 2) + " ; back");
    } else {
      // The remainders keep the operands in range while varying them: command 258 gives INP2(8),
      // MEM(58).
      lines.push_back("IF= INP" + std::to_string(commands % 8) + "(" + std::to_string(commands % 250) +
                      "), MEM(" + std::to_string(commands % 200) + ")");
    }
    ++commands;
  }
  lines.push_back("END");
  return lines;
}

void BM_CompileLargestProgram(benchmark::State& state) {
  const std::vector<std::string> lines = LargestProgram();
  std::vector<SProgCommand> commands(kProgramCapacity);
  for (auto _ : state) {
    int count = 0;
    SProgramCompileError error;
    // The count must equal the capacity exactly, so a change to LargestProgram that makes the text
    // shorter stops the benchmark rather than flattering its time.
    if (!CompileProgramLines(lines, commands.data(), kProgramCapacity, &count, &error) || count != kProgramCapacity) {
      state.SkipWithError(error.text.c_str());
      break;
    }
    benchmark::DoNotOptimize(commands.data());
  }
}
ORMIX_BENCHMARK(BM_CompileLargestProgram)->Unit(benchmark::kMillisecond);

void BM_ProgramBackToText(benchmark::State& state) {
  std::vector<SProgCommand> commands(kProgramCapacity);
  int count = 0;
  SProgramCompileError error;
  CompileProgramLines(LargestProgram(), commands.data(), kProgramCapacity, &count, &error);
  // Compiling and packing happen before the loop, so only the conversion from the packed form to
  // text is timed.
  const std::string prg = site::FormatProgramFile(commands.data(), count);
  for (auto _ : state) {
    std::string text = site::ProgramSourceFromBinary(prg);
    benchmark::DoNotOptimize(text.data());
  }
}
ORMIX_BENCHMARK(BM_ProgramBackToText)->Unit(benchmark::kMillisecond);

// The source data of the folder benchmark. Each list is built with the same size as the number of
// entries the constructor puts in, and temp stays a member so that the folder object lives as long
// as the files are in use.
struct SiteFolder {
  bench::TempFolder temp{"ormix_site_bench"};
  std::string folder;
  TTraceList links{300};
  TOhrZoneList zones{256};
  TOhrZoneItemList members{1024};
  TRUFSearchList found{260};
  TDatchikInfoList info{300};
  TUVL01List fire{256};
  TUVL02List guard{256};
  TUVLMessList messages{512};
  TProgTemplateList macros{256};
  std::vector<SProgCommand> program = std::vector<SProgCommand>(kProgramCapacity);
  int program_count = 0;

  SiteFolder() {
    // File() joins folder and name directly, so folder has to end in a slash in both cases;
    // without a temporary folder the files go to the current directory.
    folder = temp.ok() ? temp.slash() : std::string("./");
    for (int i = 0; i < 300; ++i) {
      STrace t;
      // Lengths run from 1 to 200 and start over, so none is zero: link 199 has 200, link 200 has
      // 1.
      t.length = static_cast<uint8_t>(i % 200 + 1);
      t.device1 = static_cast<uint8_t>(i % 250);
      t.channel1 = static_cast<uint8_t>(i % 8);
      t.device2 = static_cast<uint8_t>((i * 7) % 250);
      // The second channel moves on once every eight links while the first moves on each time:
      // link 9 has channels 1 and 1, link 17 has 1 and 2.
      t.channel2 = static_cast<uint8_t>((i / 8) % 8);
      links.Add(t);
    }
    for (int z = 0; z < 256; ++z) {
      SOhrZone zone;
      zone.number = static_cast<uint8_t>(z);
      zone.SetName("Зона охраны №" + std::to_string(z));
      zone.A1 = static_cast<uint16_t>(z);
      zones.Add(zone, false);
    }
    for (int m = 0; m < 1024; ++m) {
      SOhrZoneItem item;
      item.device = static_cast<uint8_t>(m % 250);
      item.channel = static_cast<uint8_t>(m % 8);
      // Spreads 1024 members over 256 zones, four to each: zone 5 gets members 5, 261, 517 and
      // 773.
      item.zone = static_cast<uint8_t>(m % 256);
      members.Add(item, false);
    }
    for (int d = 0; d < 260; ++d) {
      SRufDevice device;
      device.id = static_cast<uint8_t>(d % 40);
      // The address is cut to eight bits, so device 256 has address 0 again, but with id 16 where
      // device 0 has id 0.
      device.address = static_cast<uint8_t>(d);
      device.kind = static_cast<uint8_t>(d % 40);
      device.version = static_cast<uint16_t>(300 + d);
      found.Add(device);
    }
    for (int r = 0; r < 300; ++r) {
      SDatchikInfo record;
      // The row wraps at 256 as well: record 256 has row 0 and value 25600. The largest value,
      // 29900, still fits in 16 bits.
      record.row = static_cast<uint8_t>(r);
      record.value = static_cast<uint16_t>(r * 100);
      info.Add(record);
    }
    for (int r = 0; r < 256; ++r) {
      fire.AddSensor(1, static_cast<uint8_t>(r), 0, 1, static_cast<uint16_t>(r), false, static_cast<uint16_t>(r));
      guard.AddContact(static_cast<uint8_t>(r), 1, 1, static_cast<uint16_t>(r), false, static_cast<uint16_t>(r));
    }
    for (int m = 0; m < 512; ++m) messages.AddName("Датчик дыма помещение " + std::to_string(m), nullptr);
    for (int t = 0; t < 256; ++t) {
      TProgTemplate macro;
      macro.NAME = "Дверь " + std::to_string(t);
      macro.TAKTIKS = "door.prg";
      macro.ZONE = static_cast<unsigned>(t);
      macros.Add(macro);
    }
    SProgramCompileError error;
    // Sets program_count, which the folder benchmark later compares with the count compiled from
    // the files.
    CompileProgramLines(LargestProgram(), program.data(), kProgramCapacity, &program_count, &error);
  }
  std::string File(const char* name) const { return folder + name; }
};

void BM_SiteFolderReadWrite(benchmark::State& state) {
  SiteFolder site;
  // Separate targets for loading, with the same sizes as the source lists, so that reading never
  // touches the data the next pass writes. They are made once and reused by every pass.
  TTraceList links(300);
  TOhrZoneList zones(256);
  TOhrZoneItemList members(1024);
  TRUFSearchList found(260);
  TDatchikInfoList info(300);
  TUVL01List fire(256);
  TUVL02List guard(256);
  TUVLMessList messages(512);
  TProgTemplateList macros(256);
  std::vector<SProgCommand> program(kProgramCapacity);
  for (auto _ : state) {
    bool ok = site.links.SaveToFile(site.File("object.trs")) &&
              WriteObjectOhr(site.File("object.ohr"), &site.zones, &site.members, nullptr) &&
              site::SaveFoundDevices(site.File("find.csv"), site.found) && site.info.SaveToFile(site.File("object.id")) &&
              site.fire.SaveToFile(site.File("object.01")) && site.guard.SaveToFile(site.File("object.02")) &&
              site.messages.SaveToFile(site.File("object.msg")) && site.macros.SaveToFile(site.File("object.tml")) &&
              site::WriteProgramFile(site.File("object.prg"), site.program.data(), site.program_count);
    ::unlink(site.File("object.src").c_str());
    // The source text of the previous pass is removed just before this, so the text compiled
    // further down is the one converted from this pass's object.prg. On the first pass there is
    // nothing to remove, which is why the result of unlink is ignored.
    ok = ok && ConvertProgramToSource(site.File("object.prg"), site.File("object.src"));
    int count = 0;
    SProgramCompileError error;
    // The && chain stops at the first failure: after a failed write nothing is read, and count
    // stays 0.
    ok = ok && links.LoadFromFile(site.File("object.trs")) &&
         ReadObjectOhr(site.File("object.ohr"), &zones, &members) && site::LoadFoundDevices(site.File("find.csv"), &found) &&
         info.LoadFromFile(site.File("object.id")) && fire.LoadFromFile(site.File("object.01")) &&
         guard.LoadFromFile(site.File("object.02")) && messages.LoadFromFile(site.File("object.msg")) &&
         macros.LoadFromFile(site.File("object.tml")) &&
         site::CompileProgramFile(site.File("object.src"), program.data(), kProgramCapacity, &count, &error);
    // The program has by now gone from commands to object.prg, to text and back to commands, and
    // must still have its original count.
    if (!ok || count != site.program_count || members.count() != 1024) {
      state.SkipWithError("a site file did not round-trip");
      break;
    }
  }
}
ORMIX_BENCHMARK(BM_SiteFolderReadWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

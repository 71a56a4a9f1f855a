// The hand-over of the verification results to the outside report
// programs: "NJournals.ini" with its keys in order, the individual report's
// verdict and reason, and the report program started with the file's path
// (a stub that records its arguments).

#include "gasverify/report_handover.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "platform/codepage.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"
#include "support/write_fault.h"

namespace {

using namespace gasverify;

// For values written with the locale's decimal separator. It replaces every point, so it suits
// plain numbers but not dates. Values that have a comma in any locale are compared with a literal
// instead.
std::string Local(std::string text) {
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

// Places 2 and 5 passed. Place 3 has errors in column 4 for two flows out of three and counts as
// failed, and the other places are left blank, so all three outcomes are present in one sheet.
HandoverSheet TwoPassedPlaces() {
  HandoverSheet s;
  s.meter_type = "ИРБАС-УВ G4";
  s.temperature = "20.5";
  s.start_labels[kQmax] = "14.12.2026 10:15:00";
  s.places[2].serial = "08-00012";
  s.places[2].passed = true;
  s.places[5].serial = "08-00345";
  s.places[5].passed = true;
  s.places[3].serial = "08-00020";  // two of three errors: failed
  s.places[3].result[kQmax][4] = "0.50";
  s.places[3].result[kMid][4] = "-0.20";
  s.places[3].result[kMid][0] = "1.234";
  s.places[3].result[kMid][1] = "100.5";
  return s;
}

TEST(VerifyHandover, ProtocolKeysComeInTheirOrderWithTheirValues) {
  const IniKeys keys = ProtocolKeys(TwoPassedPlaces());
  // 25 general keys and 23 for each of the 7 places make 186. The size is asserted first because
  // the loops below index into the list.
  ASSERT_EQ(keys.size(), 25u + 7u * 23u);
  const char* general[25] = {"Rampa",    "Nomer",     "Press",     "Temper",    "Surname",      "Qmax",    "Qmid",
                             "Qmin",     "Humidity",  "Good",      "FileName",  "QmaxStart",    "QmidStart",
                             "QminStart", "Header",   "HeaderTop", "HeaderBottom", "RepDate",   "DopProc",
                             "DopProcMin", "QMidVal", "VQmax",     "VQmid",     "VQmin",        "Type"};
  for (int i = 0; i < 25; ++i) EXPECT_EQ(keys[i].first, general[i]) << i;
  // The # marks where the place number goes; a name without it gets the number at its end.
  const char* place[23] = {"Counter", "Rampa#mid", "Rampa#min", "Rampa#max", "Start#Qmid", "End#Qmid",
                           "Res#Qmid", "Start#Qmin", "End#Qmin", "Res#Qmin", "Start#Qmax", "End#Qmax",
                           "Res#Qmax", "T#min",     "T#mid",     "T#max",     "V#min",     "V#mid",
                           "V#max",    "RT#",       "K#min",     "K#mid",     "K#max"};
  for (int n = 1; n <= 7; ++n)
    for (int k = 0; k < 23; ++k) {
      std::string name = place[k];
      const auto hash = name.find('#');
      name = hash == std::string::npos ? name + std::to_string(n) : name.replace(hash, 1, std::to_string(n));
      // Place n starts at 25 + (n - 1) * 23, so Counter3 is key 71. Start#Qmid becomes Start3Qmid,
      // while Counter becomes Counter3.
      EXPECT_EQ(keys[25 + (n - 1) * 23 + k].first, name);
    }
  // A missing key gives "<absent>", so it cannot be mistaken for one that is present with an empty
  // value, such as RT1.
  auto value = [&keys](const std::string& name) {
    for (const auto& [k, v] : keys)
      if (k == name) return v;
    return std::string("<absent>");
  };
  // The serials of the passed places, in place order and joined by commas; place 3 failed and is
  // left out.
  EXPECT_EQ(value("Good"), "08-00012,08-00345");
  // The point of 20.5 becomes a comma in any locale, as it does in Start3Qmid below, while the
  // rounded numbers follow the locale.
  EXPECT_EQ(value("Temper"), "20,5");
  // The date is the first part of the Qmax start caption, without its time.
  EXPECT_EQ(value("RepDate"), "14.12.2026");
  EXPECT_EQ(value("RT3"), "Брак");
  EXPECT_EQ(value("RT2"), "Годен");
  EXPECT_EQ(value("RT1"), "");
  // Column 0 of the result, rounded to one decimal: 1.234 gives 1.2.
  EXPECT_EQ(value("Rampa3mid"), Local("1.2"));
  EXPECT_EQ(value("Rampa1max"), Local("0.0"));  // an empty cell gives zero
  EXPECT_EQ(value("Start3Qmid"), "100,5");
  EXPECT_EQ(value("Header"), "Протокол государственной поверки счетчиков газа ИРБАС-УВ G4");
  EXPECT_EQ(value("DopProc"), Local("1.5"));
  EXPECT_EQ(value("DopProcMin"), Local("3.0"));
  EXPECT_EQ(value("QMidVal"), "0,2");
  // Calibration wording and the calibration tolerances; no start caption
  // gives no report date.
  HandoverSheet calibration = TwoPassedPlaces();
  calibration.verification = false;
  // The first of the three tolerances shows up in DopProc and the last in DopProcMin, where the
  // verification sheet above gave 1.5 and 3.0.
  calibration.tolerance = {1.2, 1.2, 2.2};
  calibration.start_labels[kQmax].clear();
  const IniKeys c = ProtocolKeys(calibration);
  // Keys 14 to 19 are Header, HeaderTop, HeaderBottom, RepDate, DopProc and DopProcMin, in the
  // order checked above.
  EXPECT_EQ(c[14].second, "Протокол заводской калибровки счетчиков газа ИРБАС-УВ G4");
  EXPECT_EQ(c[15].second, "Карта технологической калибровки газовых счётчиков ИРБАС-УВ G4");
  EXPECT_EQ(c[16].second, "технологической калибровки счётчиков газа ИРБАС-УВ G4");
  EXPECT_EQ(c[17].second, "");
  EXPECT_EQ(c[18].second, Local("1.2"));
  EXPECT_EQ(c[19].second, Local("2.2"));
}

TEST(VerifyHandover, FileIsCp1251WithCrLfAndTheStubGetsItsFullPath) {
  testsupport::TempDir dir;
  const std::string path = dir.File("NJournals.ini");
  int error = 0;
  ASSERT_TRUE(WriteHandoverFile(path, ProtocolKeys(TwoPassedPlaces()), &error));
  std::string bytes;
  ASSERT_TRUE(sys::ReadWholeFile(path, sys::kArchiveFileLimit, bytes));
  EXPECT_EQ(bytes.rfind("[DATA]\r\nRampa=", 0), 0u);
  // The literal is UTF-8 in this source, so it has to be converted before it can be found among
  // the file's bytes.
  EXPECT_NE(bytes.find(cp::Utf8ToCp1251("RT3=Брак\r\n")), std::string::npos);
  TFastIniFile ini(path);
  EXPECT_EQ(ini.ReadString("DATA", "Good", ""), "08-00012,08-00345");
  // A write that fails half-way leaves the old file whole.
  {
    // The fault lasts until the end of this block, so it is gone before the stub program is
    // written and started.
    testsupport::ScopedWriteFault fault(path, 10);
    EXPECT_FALSE(WriteHandoverFile(path, {{"Rampa", "B"}}, &error));
  }
  std::string after;
  ASSERT_TRUE(sys::ReadWholeFile(path, sys::kArchiveFileLimit, after));
  EXPECT_EQ(after, bytes);

  const std::string record = dir.File("args.txt");
  const std::string stub = dir.File("NTabler1.exe");
  // The stub is a shell script in spite of its .exe name. It writes down its arguments, which are
  // read back below.
  testsupport::WriteShellScript(stub, testsupport::RecordArgumentsScript(record));
  EXPECT_EQ(StartReportProgram(stub, path), std::nullopt);
  const auto args = testsupport::ReadRecordedArguments(record);
  ASSERT_TRUE(args);
  // Exactly one argument is expected, the whole path, so the report program does not depend on its
  // working directory to find the file.
  EXPECT_EQ(*args, std::vector<std::string>{path});
  // A failed start comes back as the text for the operator, with the path that was looked for; a
  // successful one gives nullopt.
  EXPECT_EQ(StartReportProgram(dir.File("missing/NTabler1.exe"), path),
            std::optional<std::string>("Не найдена программа отчёта:\n" + dir.File("missing/NTabler1.exe")));
}

// Fills the three errors in column 4, which the verdict is taken from. The other cells keep their
// defaults.
IndividualReport Meter(const char* qmax, const char* mid, const char* qmin) {
  IndividualReport r;
  r.serial = "10-00001";
  r.result[kQmax][4] = qmax;
  r.result[kMid][4] = mid;
  r.result[kQmin][4] = qmin;
  return r;
}

// The limits are 1.5 for Qmax and the middle flow and 3 for Qmin. They are inclusive and apply to
// the size of the error, so -1,50 passes and -1,51 fails. A missing run comes before an exceeded
// limit: with Qmax at 9 and no Qmin, the reason given is the missing Qmin.
TEST(VerifyHandover, IndividualReportJudgesWithItsFixedLimits) {
  struct Case {
    const char *qmax, *mid, *qmin;
    // Selects whether the middle flow is named 0,1 Qmax or 0,2 Qmax in the reason.
    bool mid01;
    const char* reason;  // null: passed
  };
  const Case cases[] = {
      {"1.5", "-1,50", "3.00", false, nullptr},
      {"1.51", "0", "0", false, "Погрешность Qmax превышает допустимую"},
      {"-1,51", "0", "0", false, "Погрешность Qmax превышает допустимую"},
      {"0", "1.6", "0", true, "Погрешность 0,1 Qmax превышает допустимую"},
      {"0", "0", "-3.01", false, "Погрешность Qmin превышает допустимую"},
      {"", "0", "0", false, "Поверка Qmax не проводилась"},
      {"0", "", "0", true, "Поверка 0,1 Qmax не проводилась"},
      {"0", "", "0", false, "Поверка 0,2 Qmax не проводилась"},
      {"9", "0", "", false, "Поверка Qmin не проводилась"},
  };
  for (const Case& c : cases) {
    IndividualReport r = Meter(c.qmax, c.mid, c.qmin);
    r.mid_01 = c.mid01;
    const IniKeys keys = IndividualReportKeys(r, nullptr);
    // REASON starts as "<absent>" because a passed meter gets no such key at all, which differs
    // from having an empty one.
    std::string result, reason = "<absent>";
    for (const auto& [k, v] : keys) {
      if (k == "RESULT") result = v;
      if (k == "REASON") reason = v;
    }
    EXPECT_EQ(result, c.reason ? "негоден" : "годен") << c.qmax << " " << c.mid << " " << c.qmin;
    EXPECT_EQ(reason, c.reason ? c.reason : "<absent>");
  }
}

TEST(VerifyHandover, IndividualReportTakesTheProtocolDetailsAndTheRunFlows) {
  testsupport::TempDir dir;
  TFastIniFile params(dir.File("params.ini"), true);
  params.WriteString("IREPORT", "Num", "17");
  params.WriteString("IREPORT", "Rmid", "1,10");
  // Flows: the packets' flow corrected by place 1's error, else the
  // reference over the duration; a run with neither keeps its old key.
  const std::array<double, 3> flows{RunFlowRate(6000, "-1,0", 0, 0), RunFlowRate(0, "", 0, 10),
                                    RunFlowRate(0, "", 900, 10)};
  // With a packet flow of 6000 and an error of -1,0 percent the result is 6000 * 1.01 = 6060. The
  // third run has no packet flow, so its reference of 10 over 900 seconds is scaled to an hour: 10
  // * 3600 / 900 = 40.
  EXPECT_DOUBLE_EQ(flows[0], 6060.0);
  // A duration of zero gives a flow of 0 instead of a division by it, and the store below takes 0
  // as nothing to write.
  EXPECT_EQ(flows[1], 0.0);
  EXPECT_DOUBLE_EQ(flows[2], 40.0);
  StoreReportFlows(params, flows);
  // The flows are stored divided by 1000 with two decimals: 6060 gives 6.06 and 40 gives 0.04. The
  // middle flow was 0, so the earlier 1,10 is still there.
  EXPECT_EQ(params.ReadString("IREPORT", "Rmax", ""), Local("6.06"));
  EXPECT_EQ(params.ReadString("IREPORT", "Rmid", ""), "1,10");
  EXPECT_EQ(params.ReadString("IREPORT", "Rmin", ""), Local("0.04"));
  IndividualReport r = Meter("0.1", "0.2", "0.3");
  r.reference = {10, 5, 1};
  const IniKeys keys = IndividualReportKeys(r, &params);
  std::vector<std::string> names;
  for (const auto& [k, v] : keys) names.push_back(k);
  // REASON is not in the list because these errors pass. The positions used below follow from this
  // order: 8 is RMAX, 11 is VETMAX, 33 is NUMBER.
  const std::vector<std::string> expected = {
      "DATE",    "TIME",    "SN",     "TYPE",     "TEMP",     "PRESS",   "HUM",     "Qmid",     "RMAX",   "RMID",
      "RMIN",    "VETMAX",  "VETMID", "VETMIN",   "STARTMAX", "STARTMID", "STARTMIN", "ENDMAX",  "ENDMID", "ENDMIN",
      "VMAX",    "VMID",    "VMIN",   "DOPMAX",   "DOPMID",   "DOPMIN",  "PMAX",    "PMID",     "PMIN",   "ERMAX",
      "ERMID",   "ERMIN",   "RESULT", "NUMBER",   "OWNER",    "ORG",     "POVORG",  "METOD",    "PRIBOR1", "PRIBOR2",
      "PRIBOR3", "LOSTMAX", "LOSTMID", "LOSTMIN", "FIO",      "DAY",     "MONTH",   "YEAR"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(keys[8].second, Local("6.06"));
  // The stored text is handed over as it stands, so its comma remains whatever the locale.
  EXPECT_EQ(keys[9].second, "1,10");
  EXPECT_EQ(keys[11].second, Local("10.00"));
  EXPECT_EQ(keys[33].second, "17");
  EXPECT_EQ(keys[34].second, "");  // absent: empty
}

// A run without a reference volume (the window shows "-" for a volume or
// temperature that is no number, and the bench holds 0) hands over no
// volume rather than "0.00".
TEST(VerifyHandover, IndividualReportLeavesAMissingReferenceVolumeEmpty) {
  IndividualReport r = Meter("0.1", "0.2", "0.3");
  // Zero in the middle stands for the missing volume, between two real ones, so the test shows
  // that each flow is judged by itself.
  r.reference = {12.5, 0, 3};
  std::map<std::string, std::string> vet;
  for (const auto& [k, v] : IndividualReportKeys(r, nullptr))
    if (k.rfind("VET", 0) == 0) vet[k] = v;
  EXPECT_EQ(vet["VETMAX"], Local("12.50"));
  EXPECT_EQ(vet["VETMID"], "");
  EXPECT_EQ(vet["VETMIN"], Local("3.00"));
  // With no reference volume at all, each of the three keys comes out empty.
  r.reference = {0, 0, 0};
  for (const auto& [k, v] : IndividualReportKeys(r, nullptr))
    if (k.rfind("VET", 0) == 0) EXPECT_EQ(v, "") << k;
}

}  // namespace

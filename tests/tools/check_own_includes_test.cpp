// tools/check_own_includes on a small tree of its own: a name used with its
// namespace counts only when the file reaches a header that declares it,
// however deep; and on the project's own tree.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/source_files.h"
#include "support/temp_dir.h"
#include "tools/planted_tree.h"

namespace check_own_includes_test {

using Files = std::map<std::string, std::string>;

using Result = plantedtree::CheckResult;

// Plants the files in a temporary directory of their own and runs the tool on its src. dir has to
// stay in scope until RunTool returns, since the tool reads the tree from there; what comes back
// is the verdict and the printed text.
Result CheckTree(const Files& files) {
  testsupport::TempDir dir;
  plantedtree::WriteTree(dir, files);
  return plantedtree::RunTool("check_own_includes", {"--src", dir.File("src")});
}

// Only tile_answers.cpp varies. U24At and PacketKind are declared in packet_bytes.h, which
// meter_packets.h includes, so either header brings them in. task_queue.h declares Queue and
// includes nothing: a file with that header alone has a project include and still lacks U24At.
Files Tree(const std::string& tiles) {
  return {
      {"src/radio/packet_bytes.h",
       "#pragma once\nnamespace radio {\ninline uint32_t U24At(std::span<const uint8_t> p, size_t at) {\n"
       "  return p[at];\n}\nstruct PacketKind { int value; };\n}  // namespace radio\n"},
      {"src/radio/meter_packets.h", "#pragma once\n#include \"radio/packet_bytes.h\"\n"
                                    "namespace radio {\nint MeterKind();\n}\n"},
      {"src/radio/task_queue.h", "#pragma once\nnamespace radio {\nvoid Queue();\n}\n"},
      {"src/radio/counters/tile_answers.cpp", tiles},
  };
}

// The sources are fragments to be read as text: P is declared nowhere, so they would not compile.
// The passing cases matter as much as the failing ones, as they hold the check back from reporting
// comments, strings, members and the file's own helpers.
TEST(CheckOwnIncludes, ANameCountsOnlyWithAHeaderThatDeclaresIt) {
  struct Case {
    const char* what;
    const char* tiles;  // src/radio/counters/tile_answers.cpp
    // Looked for as a part of the output, so it may stop early, as the PacketKind case does after
    // the header's path. It must not be null, because its first character is read to choose the
    // branch.
    const char* reported;  // "" when the tree passes
  };
  const Case cases[] = {
      {"the header included", "#include \"radio/packet_bytes.h\"\nint A(P p) { return radio::U24At(p, 2); }\n", ""},
      {"the header reached through another",
       "#include \"radio/meter_packets.h\"\nint A(P p) { return radio::U24At(p, 2) + radio::MeterKind(); }\n", ""},
      {"a helper of the file's own",
       "#include \"radio/task_queue.h\"\nnamespace radio {\nint U24At(P p, int at) { return 0; }\n}\n"
       "int A(P p) { return radio::U24At(p, 2); }\n",
       ""},
      {"names in a comment and a string",
       "#include \"radio/task_queue.h\"\n// radio::U24At(p, 2)\nconst char* t = \"radio::U24At\";\n", ""},
      {"a namespace the project does not have", "int A() { return std::max(1, 2) + qt::U24At(); }\n", ""},
      {"a function used without its header",
       "#include \"radio/task_queue.h\"\n\nint A(P p) {\n  radio::Queue();\n  return radio::U24At(p, 2);\n}\n",
       "src/radio/counters/tile_answers.cpp:5: radio::U24At is declared in src/radio/packet_bytes.h, which the file "
       "never includes"},
      {"a type used without its header", "#include \"radio/task_queue.h\"\nradio::PacketKind kind{1};\n",
       "src/radio/counters/tile_answers.cpp:2: radio::PacketKind is declared in src/radio/packet_bytes.h"},
      {"inside its namespace, with the header", "#include \"radio/packet_bytes.h\"\nnamespace radio {\n"
       "int A(P p) { return U24At(p, 2); }\n}\n", ""},
      {"inside its namespace, without the header",
       "#include \"radio/task_queue.h\"\nnamespace radio {\n\nint A(P p) {\n  Queue();\n  return U24At(p, 2);\n}\n}\n",
       "src/radio/counters/tile_answers.cpp:6: U24At is declared in src/radio/packet_bytes.h, which the file never "
       "includes"},
      {"inside a namespace within it", "namespace radio::counters {\nPacketKind Kind() { return {1}; }\n}\n",
       "src/radio/counters/tile_answers.cpp:2: PacketKind is declared in src/radio/packet_bytes.h"},
      {"after \"using namespace\"", "#include \"radio/task_queue.h\"\nusing namespace radio;\nint A(P p) {\n"
       "  return U24At(p, 2);\n}\n",
       "src/radio/counters/tile_answers.cpp:4: U24At is declared in src/radio/packet_bytes.h"},
      {"outside the namespace, a name of another", "int A(P p) { return U24At(p, 2); }\n", ""},
      {"a member of the same name, and a member call",
       "#include \"radio/task_queue.h\"\nnamespace radio {\nstruct Hooks { std::function<int()> U24At; };\n"
       "int A(Hooks& h, Hooks* p) { return h.U24At() + p->U24At(); }\n}\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = CheckTree(Tree(c.tiles));
    if (*c.reported == '\0') {
      EXPECT_TRUE(r.passed) << r.output;
      // A passing run must also be silent, so a stray warning fails the case even when the verdict
      // is right.
      EXPECT_EQ(r.output, "");
    } else {
      EXPECT_FALSE(r.passed);
      EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
      // The newline in front pins the count to the start of a line, so "11 use" would not match.
      // Exactly one use also shows that the call of Queue, whose header is included, was not
      // counted beside U24At.
      EXPECT_NE(r.output.find("\n1 use of a project name without its header"), std::string::npos) << r.output;
    }
  }
}

TEST(CheckOwnIncludes, ProjectTreePasses) {
  testsupport::TempDir dir;
  const std::string log = dir.File("check.log");
  // No --src is given here, unlike in CheckTree. The log is read only when the run fails, to put
  // the tool's report into the test's message.
  EXPECT_TRUE(testsupport::RunProgram({testsupport::SourceFile("tools/check_own_includes")}, log))
      << testsupport::ReadFileBytes(log);
}

}  // namespace check_own_includes_test

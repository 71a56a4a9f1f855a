// The control program: operand and command texts in both directions, jump
// labels and distances, the compiler's limits and messages, and the
// compiled file converted back to text.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "outside_tools.h"
#include "platform/codepage.h"
#include "site/program_commands.h"
#include "site/program_compiler.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// Checks the control program's text and byte forms against each other, from a single operand up to
// a compiled file on disk. Operands take two bytes and sit inside five-byte commands: an opcode,
// then two operands. Line lists go through Compile, which hands back the commands, their count and
// the error together, so a test can look at all of them after one call. The file tests write such
// commands out, turn them back into text and compile that text again, expecting the same bytes.
// Expected bytes are written as upper-case hex, high digit first, which keeps the case tables
// readable.
std::string Hex(const uint8_t* b, size_t n) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[b[i] >> 4];
    s += d[b[i] & 15];
  }
  return s;
}

// Parses one operand and returns its two bytes as four hex digits. A refusal comes back as a word
// that cannot be mistaken for hex, so accepted and refused texts share one table and one
// comparison.
std::string OperandBytes(const char* text) {
  SProgOperand o;
  if (!ParseProgramOperand(&o, text)) return "refused";
  uint8_t b[2];
  o.ToBytes(b);
  return Hex(b, 2);
}

// The first byte packs three things: STwar(4) gives E3 04, where E3 is index 7 << 5 (E0) plus kind
// 3, and SIG7(*2) gives FF 02, index 7 (E0) plus marker (10) plus kind F. Names ignore letter
// case, and two spellings may share a code: PORR(3) and PAR1(3) are both 27 03.
TEST(ProgramOperands, FormsAndTheirCodes) {
  struct Case {
    const char* text;
    const char* bytes;  // kind | marker 0x10 | index << 5, number
  };
  const Case cases[] = {
      {"CONST(7)", "0007"},     {"5", "0005"},           {"*5", "1005"},          {"MEM( 1 )", "0101"},
      {"mem(1)", "0101"},       {"STAT(300)", "refused"}, {"STAT(-1)", "refused"}, {"STwar(4)", "E304"},
      {"STt0(4)", "0304"},      {"TEMP(*9)", "1409"},    {"UPR7(2)", "E502"},     {"INP3(2)", "6602"},
      {"PORL(3)", "0703"},      {"PORR(3)", "2703"},     {"PAR1(3)", "2703"},     {"PAR3(3)", "6703"},
      {"MASK5(1)", "A801"},     {"CLOCK(9)", "0900"},    {"YEAR", "E900"},        {"CYCLE", "4A00"},
      {"OPTohr", "EB00"},       {"GAS", "0C00"},         {"GasCh", "EC00"},       {"MaskedGAS", "4C00"},
      {"SRC0(1)", "0D01"},      {"ZNSP(12)", "6E0C"},    {"SIG7(*2)", "FF02"},    {"X(1)", "refused"},
      {"", "refused"},          {"(1)", "refused"},
      // A number is whole within its byte, and a form's number ends with
      // its ')': never its leading digits or its low byte.
      {"MEM(7x)", "refused"},   {"CONST()", "refused"},  {"CONST(256)", "refused"}, {"MEM(1", "refused"},
      {"UPR7(abc)", "refused"}, {"PORL(-1)", "refused"}, {"*300", "refused"},       {"7x", "refused"},
      {"MEM(*255)", "11FF"},    {"CONST(0)", "0000"},
  };
  for (const Case& c : cases) EXPECT_EQ(OperandBytes(c.text), c.bytes) << c.text;
}

TEST(ProgramOperands, EveryNameFormatsAndParsesBack) {
  // Every kind and index the reader produces, with and without the marker.
  int checked = 0;
  for (int kind = 0; kind < 16; ++kind) {
    for (int index = 0; index < 8; ++index) {
      for (int marker = 0; marker < 2; ++marker) {
        if (kind >= 9 && kind <= 12 && marker) continue;  // no number, no marker
        SProgOperand o;
        o.kind = static_cast<uint8_t>(kind);
        o.index = static_cast<uint8_t>(index);
        const bool numbered = kind < 9 || kind > 12;
        o.marker = numbered && marker;
        // 200 lies above 127, so a number treated as a signed byte on the way out or back would
        // not survive the round trip.
        o.number = numbered ? 200 : 0;
        const std::string text = FormatProgramOperand(o);
        SProgOperand back;
        // Skipping here and on the next line cannot hide a broken name: a pair that stops reading
        // back is not counted, and the total after the loops no longer matches.
        if (!ParseProgramOperand(&back, text)) continue;  // names the reader never makes
        if (back.kind != o.kind || back.index != o.index) continue;
        EXPECT_EQ(back.marker, o.marker) << text;
        EXPECT_EQ(back.number, o.number) << text;
        ++checked;
      }
    }
  }
  // Numbered: 0, 1, 2, 4 one form each; 3, 5, 6, 8, 13, 15 eight names;
  // 7 and 14 four; each with and without the marker. Names alone: 9, 11,
  // 12 eight, 10 three.
  EXPECT_EQ(checked, (4 + 6 * 8 + 4 + 4) * 2 + 8 + 3 + 8 + 8);
  // An index without a name of its own must still give some text, since a damaged program has to
  // remain printable.
  SProgOperand damaged;
  damaged.kind = 7;
  damaged.index = 6;
  EXPECT_FALSE(FormatProgramOperand(damaged).empty());
}

// Mnemonics take no operand (END, IFP), one (JUMP, EVENT) or two, and text after the last one
// taken is not read: X(1) is refused as an operand, yet EVENT 7, X(1) passes. Operand bytes that
// are not used stay 0. ADDS has to be recognised before ADD, otherwise its operand would start
// with the letter S and be refused.
TEST(ProgramCommands, ReadingLines) {
  struct Case {
    const char* line;
    const char* bytes;  // or "refused"
  };
  const Case cases[] = {
      {"MOV mem( 1 ) , const(2)", "1401010002"},
      {"\t add  MEM(1),5", "0B01010005"},
      {"ADDS MEM(1),5", "0901010005"},
      {"END and anything", "0000000000"},
      {"OR", "refused"},
      {"IF= MEM(1)", "refused"},
      {"JUMP MEM(2)", "0101020000"},
      {"JUMP+ CONST(4)", "0100040000"},
      {"EVENT 7, X(1)", "1100070000"},
      {"IFP", "0800000000"},
      {"XOR SIG0(1),GasCh, ignored", "0F0F01EC00"},
      {"FOO 1,2", "refused"},
      // The operands begin right after the mnemonic's letters: "move" is
      // MOV with an operand "eMEM(1)", which reads as nothing.
      {"move mem(1),const(2)", "refused"},
  };
  for (const Case& c : cases) {
    // A new command for each line, so bytes left by the previous case cannot show up in the
    // expected zeros.
    SProgCommand command;
    const bool ok = ParseProgramCommand(&command, c.line);
    EXPECT_EQ(ok ? Hex(command.bytes, 5) : std::string("refused"), c.bytes) << c.line;
  }
}

// Writing uses one spelling per code, whatever was typed: a bare 3 becomes CONST(3), JUMP becomes
// JUMP+ and PORL becomes PAR0. The text may therefore differ from the input, but reading it again
// must give the same five bytes.
TEST(ProgramCommands, WritingAndHints) {
  struct Case {
    const char* line;
    const char* written;
  };
  const Case cases[] = {
      {"MOV MEM(1),*5", "MOV MEM(1), CONST(*5)"},
      {"JUMP 3", "JUMP+ CONST(3)"},
      {"EVENT 9", "EVENT CONST(9)"},
      {"END", "END"},
      {"IFP", "IFP"},
      {"OPR PORL(5), HOUR", "OPR PAR0(5), HOUR"},
  };
  for (const Case& c : cases) {
    SProgCommand command;
    ASSERT_TRUE(ParseProgramCommand(&command, c.line)) << c.line;
    const std::string written = FormatProgramCommand(command);
    EXPECT_EQ(written, c.written);
    SProgCommand again;
    ASSERT_TRUE(ParseProgramCommand(&again, written.c_str()));
    EXPECT_EQ(Hex(again.bytes, 5), Hex(command.bytes, 5));
  }
  SProgCommand unknown;
  // Opcode 21 has no mnemonic (MOV is 0x14, that is 20). Writing and describing it must still
  // produce text rather than fail.
  unknown.bytes[0] = 21;
  EXPECT_EQ(FormatProgramCommand(unknown), "НЕИЗВЕСТНАЯ КОМАНДА CONST(0), CONST(0)");
  std::string hint;
  EXPECT_EQ(DescribeProgramCommand(unknown, &hint), 0);
  EXPECT_EQ(hint, "Э-Э-Э... Типа... Нет слов.");
  SProgCommand opr;
  ParseProgramCommand(&opr, "OPR MEM(1),2");
  // The same string is passed again, so the hint has to replace the earlier text and not be
  // appended to it.
  EXPECT_EQ(DescribeProgramCommand(opr, &hint), 2);
  EXPECT_EQ(hint, "ОПРОС устройства RUF-47");

  // The device and channel that the description reports beside its text, with -1 for one the
  // operand does not name. The marker does not alter them: MASK3(*8) still reports device 8. A
  // control channel appears in the text alone, so UPR1(7) has channel -1.
  struct Hint {
    const char* operand;
    const char* text;
    int device;
    int channel;
  };
  const Hint hints[] = {
      {"CONST(*5)", "Непосредственные данные *5", -1, -1},
      {"MEM(3)", "Данные из памяти переменных по адресу [3]", -1, -1},
      {"STohr(4)", "Статус устройства №4: на охране", 4, -1},
      {"INP2(7)", "Канал контроля №2 устройства №7", 7, 2},
      {"UPR1(7)", "Канал управления №1 устройства №7", 7, -1},
      {"MASK3(*8)", "Маска канала контроля №3 устройства №*8", 8, 3},
      {"SRC0(9)", "Канал контроля №0 устройства №9 без учета масок", 9, 0},
      {"DAY", "Реальное время: день недели", -1, -1},
      {"TICKH", "Число системных тиков ст. часть", -1, -1},
      {"ZTREV(3)", "Тревога в зоне №3", -1, -1},
      {"SIG0(5)", "КЗА 1 сигнал №5", -1, -1},
  };
  for (const Hint& h : hints) {
    SProgOperand o;
    ASSERT_TRUE(ParseProgramOperand(&o, h.operand));
    // Starting from 0 shows that -1 is really written by the call when there is no device or
    // channel.
    int device = 0;
    int channel = 0;
    EXPECT_EQ(DescribeProgramOperand(o, &device, &channel), h.text);
    EXPECT_EQ(device, h.device) << h.operand;
    EXPECT_EQ(channel, h.channel) << h.operand;
  }
}

// Blank lines and a null pointer count as comments. Blanks inside a label are dropped, so " : L 1
// " is named L1.
TEST(ProgramLines, CommentsLabelsAndJumps) {
  EXPECT_TRUE(IsProgramCommentLine(nullptr));
  EXPECT_TRUE(IsProgramCommentLine("  \t; x"));
  EXPECT_TRUE(IsProgramCommentLine("   "));
  EXPECT_FALSE(IsProgramCommentLine(" END"));
  EXPECT_TRUE(IsProgramLabelLine("\t:L1"));
  SProgLabel labels[2];
  ASSERT_TRUE(ParseProgramLabel(&labels[0], " : L 1 ", 10));
  EXPECT_STREQ(labels[0].name, "L1");
  ASSERT_TRUE(ParseProgramLabel(&labels[1], ":far", 2));
  EXPECT_FALSE(ParseProgramLabel(&labels[1], "far", 2));
  // Filled again because the refused text was given the same entry; the jumps below should not
  // depend on what a failed parse leaves there.
  ASSERT_TRUE(ParseProgramLabel(&labels[1], ":far", 2));
  SProgCommand jump;
  // Results: 3 is a jump to a known label, 2 a label that is not in the table, 1 a distance given
  // as a number, 0 no jump at all. The position passed is the one distances count from: L1 at 10
  // gives 10 - 4 = 6, and far at 2 gives 2 - 4 = -2, stored as 254. Label names match in either
  // letter case.
  EXPECT_EQ(ParseProgramJump(&jump, "JUMP l1", 4, labels, 2), 3);
  EXPECT_EQ(jump.bytes[2], 6);
  EXPECT_EQ(ParseProgramJump(&jump, "JUMP+ FAR", 4, labels, 2), 3);
  EXPECT_EQ(jump.bytes[2], 254);
  EXPECT_EQ(ParseProgramJump(&jump, "JUMP nowhere", 4, labels, 2), 2);
  EXPECT_EQ(ParseProgramJump(&jump, "JUMP 5", 4, labels, 2), 1);
  EXPECT_EQ(ParseProgramJump(&jump, "JUMP CONST(5)", 4, labels, 2), 1);
  EXPECT_EQ(ParseProgramJump(&jump, "MOV 1,2", 4, labels, 2), 0);
  EXPECT_EQ(ParseProgramJump(&jump, "JU", 4, labels, 2), 0);
}

// Everything one compilation yields, with its own command buffer, so results can be kept and
// compared after the call.
struct Compiled {
  bool ok = false;
  int count = 0;
  // A member initializer may not use bare parentheses, hence the copy form. Compile resizes the
  // buffer to the capacity it is given.
  std::vector<SProgCommand> commands = std::vector<SProgCommand>(kProgramCapacity);
  SProgramCompileError error;
};

// Compiles into a buffer of exactly the capacity it announces, so the compiler has no spare
// entries beyond the limit it was told.
Compiled Compile(const std::vector<std::string>& lines, int capacity = kProgramCapacity) {
  Compiled c;
  c.commands.resize(static_cast<size_t>(capacity));
  c.ok = CompileProgramLines(lines, c.commands.data(), capacity, &c.count, &c.error);
  return c;
}

// The error line is an index from 0, while the message counts from 1, and -1 means that no single
// line is to blame. A failure leaves the count at 0 even when earlier lines were good. A text with
// lines but no commands compiles to nothing and needs no END; an empty list is an error.
TEST(ProgramCompiler, MessagesAndErrorLines) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool ok;
    int count;
    const char* text;
    int line;
  };
  const Case cases[] = {
      {"empty text", {}, false, 0, "Ошибка компиляции: программа не содержит команд !", -1},
      {"comments only", {"; x", "", ":L"}, true, 0, "", -1},
      {"no END points at the last line", {"MOV MEM(1), 0", "; end"}, false, 0,
       "Ошибка компиляции: программа должна заканчиваться командой END !", 1},
      {"with END", {"MOV MEM(1), 0", "END"}, true, 2, "", -1},
      {"bad line", {"MOV MEM(1), 0", "FOO", "END"}, false, 0, "Ошибка компиляции программы в строке 2", 1},
      {"jump to no label fails in pass 2", {"JUMP nowhere", "END"}, false, 0,
       "Ошибка компиляции программы в строке 1", 0},
      {"comment after a label", {":L1 ; text", "JUMP L1", "END"}, true, 2, "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Compiled r = Compile(c.lines);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.count, c.count);
    EXPECT_EQ(r.error.text, c.text);
    EXPECT_EQ(r.error.line, c.line);
  }
}

// A damaged number in any operand of a program line stops the compilation
// naming that line: nothing of the program is taken (it would go into the
// controller).
TEST(ProgramCompiler, ADamagedNumberFailsNamingItsLine) {
  // The % marks where the damaged number goes, one per form, so that both operand places, the
  // marker form and a jump are covered.
  const char* forms[] = {"MOV MEM(%), 0", "MOV MEM(1), CONST(%)", "IF= STAT(*%), 1", "MOV UPR7(%), 0",
                         "ADD MEM(1), %",  "MOV PORR(%), 1",      "JUMP %"};
  for (const char* form : forms) {
    // The large values would look valid if cut down: the low byte of 300 is 44. After JUMP, "abc"
    // and "7x" can also be read as label names, and fail as well because no such label exists.
    for (const char* damage : {"abc", "", "7x", "-1", "256", "300", "70000"}) {
      std::string line = form;
      line.replace(line.find('%'), 1, damage);
      SCOPED_TRACE(line);
      const Compiled r = Compile({"MOV MEM(1), 0", line, "END"});
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.count, 0);
      EXPECT_EQ(r.error.text, "Ошибка компиляции программы в строке 2");
      EXPECT_EQ(r.error.line, 1);
    }
    // The counterpart with 255, the largest number a byte holds: it shows that the refusals above
    // come from the number and not from the form.
    std::string good = form;
    good.replace(good.find('%'), 1, "255");
    EXPECT_TRUE(Compile({"MOV MEM(1), 0", good, "END"}).ok) << good;
  }
  // The site's program file: nothing compiled.
  TempDir dir;
  WriteFileBytes(dir.File("object.src"), "MOV MEM(1), 0\r\nMOV MEM(300), 0\r\nEND\r\n");
  std::vector<SProgCommand> commands(kProgramCapacity);
  // Starts at -1 so that the 0 checked below must have been set by the call.
  int count = -1;
  SProgramCompileError error;
  EXPECT_FALSE(site::CompileProgramFile(dir.File("object.src"), commands.data(), kProgramCapacity, &count, &error));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(error.text, "Ошибка компиляции программы в строке 2");
}

TEST(ProgramCompiler, JumpDistances) {
  // Forward and backward: the distance counts from the command after the jump.
  Compiled r = Compile({":A", "JUMP A", "END", "JUMP B", ":B", "END"});
  ASSERT_TRUE(r.ok) << r.error.text;
  // Labels take no place among the commands: A stands at command 0 and the command after the jump
  // is 1, so the distance is 0 - 1 = -1, stored as 255.
  EXPECT_EQ(r.commands[0].bytes[2], 255);
  EXPECT_EQ(r.commands[2].bytes[2], 0);
  // Two labels l1 and L1: the first one is used.
  r = Compile({"MOV MEM(1),1", ":l1", "END", ":L1", "JUMP L1", "END"});
  ASSERT_TRUE(r.ok);
  // l1 stands at command 1, and the command after the jump is 3. Taking the second label, at 2,
  // would give -1 instead of -2.
  EXPECT_EQ(r.commands[2].bytes[2], static_cast<uint8_t>(1 - 3));

  // The furthest reaches in both directions, and one past each.
  auto forward = [](int skipped) {
    std::vector<std::string> lines = {"JUMP far"};
    for (int i = 0; i < skipped; ++i) lines.push_back("MOV MEM(1),1");
    lines.push_back(":far");
    lines.push_back("END");
    return lines;
  };
  // Puts the jump at command back - 1 with its label at command 0. The command after the jump is
  // number back, which makes the distance exactly -back.
  auto backward = [](int back) {
    std::vector<std::string> lines = {":near"};
    for (int i = 0; i < back - 1; ++i) lines.push_back("MOV MEM(1),1");
    lines.push_back("JUMP near");
    lines.push_back("END");
    return lines;
  };
  r = Compile(forward(127));
  ASSERT_TRUE(r.ok) << r.error.text;
  // The distance is a signed byte, so 127 is the furthest forward; 128 would read as -128 and jump
  // backward.
  EXPECT_EQ(r.commands[0].bytes[2], 127);
  r = Compile(forward(128));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.text, "Ошибка компиляции: метка слишком далеко для перехода в строке 1");
  EXPECT_EQ(r.error.line, 0);
  r = Compile(backward(128));
  ASSERT_TRUE(r.ok) << r.error.text;
  EXPECT_EQ(r.commands[127].bytes[2], 128);  // -128
  r = Compile(backward(129));
  EXPECT_FALSE(r.ok);
  // Errors count text lines, not commands: the jump is command 128, but the label line above it
  // makes it line index 129.
  EXPECT_EQ(r.error.line, 129);
}

TEST(ProgramCompiler, LimitsOfLabelsAndStore) {
  std::vector<std::string> lines;
  for (int i = 0; i < 501; ++i) lines.push_back(":L" + std::to_string(i));
  lines.push_back("END");
  Compiled r = Compile(lines);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.text, "Ошибка компиляции: слишком много меток в программе (500)");
  EXPECT_EQ(r.error.line, -1);
  // Cuts off the 501st label together with the END behind it, so END is added again.
  lines.resize(500);
  lines.push_back("END");
  EXPECT_TRUE(Compile(lines).ok);

  // The store holds 1000 commands; the 1001st is refused at its line, and a
  // smaller buffer is never written past.
  std::vector<std::string> program(999, "MOV MEM(1),1");
  program.push_back("END");
  r = Compile(program);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.count, 1000);
  // One more command at the front pushes END to index 1000, the first place beyond the store, and
  // that is the line reported.
  program.insert(program.begin(), "ADD MEM(1),1");
  r = Compile(program);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.text, "Ошибка компиляции: программа длиннее памяти контроллера (более 1000 команд) !");
  EXPECT_EQ(r.error.line, 1000);
  r = Compile({"MOV MEM(1),1", "END"}, 1);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.line, 1);

  // A line is read up to its 259th character (a label's name), a command
  // up to its 199th.
  std::string label = ":A" + std::string(300, ' ');
  // Index 258 is the 259th character. The blanks between are dropped from the name, so the label
  // becomes AB; one place further the B is no longer read and the name stays A.
  label[258] = 'B';
  r = Compile({label, "JUMP AB", "END"});
  EXPECT_TRUE(r.ok) << r.error.text;
  label[258] = ' ';
  label[259] = 'B';
  r = Compile({label, "JUMP A", "END"});
  EXPECT_TRUE(r.ok) << r.error.text;
  std::string command = "MOV MEM(1)," + std::string(300, ' ');
  // Index 198 is the 199th character, the last one read of a command. One place further the 5 is
  // lost, the second operand is empty and the line is refused.
  command[198] = '5';
  r = Compile({command, "END"});
  ASSERT_TRUE(r.ok) << r.error.text;
  EXPECT_EQ(r.commands[0].bytes[4], 5);
  command[198] = ' ';
  command[199] = '5';
  EXPECT_FALSE(Compile({command, "END"}).ok);
}

TEST(ProgramFiles, CompiledFileAndBackConversion) {
  TempDir dir;
  const std::vector<std::string> source = {"; насос", ":loop", "IF= INP0(3), 1", "JUMP loop", "MOV UPR0(3), 1",
                                           "END"};
  Compiled r = Compile(source);
  ASSERT_TRUE(r.ok) << r.error.text;
  ASSERT_EQ(r.count, 4);
  // Writes the counted commands, not the whole buffer: 4 commands of 5 bytes, 20 bytes with no
  // header.
  ASSERT_TRUE(site::WriteProgramFile(dir.File("object.prg"), r.commands.data(), r.count));
  // The fe is the jump's distance: loop is at command 0 and the command after the jump is 2, so 0
  // - 2 = -2.
  EXPECT_EQ(sitetest::XxdHex(dir.File("object.prg")), "02060300010100fe000014050300010000000000");
  // Label names and comments are not part of the compiled file, so the jump comes back as the
  // plain number 254.
  ASSERT_TRUE(ConvertProgramToSource(dir.File("object.prg"), dir.File("object.src")));
  const std::string expected =
      ";*** Данная программа получена из двоичного кода ***\r\n\r\n"
      "IF= INP0(3), CONST(1)\r\n"
      "JUMP+ CONST(254)\r\n"
      "MOV UPR0(3), CONST(1)\r\n"
      "END\r\n";
  EXPECT_EQ(ReadFileBytes(dir.File("object.src")), cp::Utf8ToCp1251(expected));
  // Decodes the file with an outside converter too, so an error in the project's own code page
  // table could not cancel itself out.
  EXPECT_EQ(sitetest::IconvToUtf8(dir.File("object.src"), "CP1251"), expected);
  EXPECT_TRUE(sitetest::HexLinesEndCrLf(sitetest::XxdHex(dir.File("object.src"))));
  // The converted text compiles to the same commands.
  std::vector<SProgCommand> again(kProgramCapacity);
  int count = 0;
  SProgramCompileError error;
  ASSERT_TRUE(site::CompileProgramFile(dir.File("object.src"), again.data(), kProgramCapacity, &count, &error));
  EXPECT_EQ(count, 4);
  // 20 bytes are the 4 commands; the entries behind them in both buffers do not matter.
  EXPECT_EQ(std::memcmp(again.data(), r.commands.data(), 20), 0);
  // An existing text is never overwritten.
  EXPECT_FALSE(ConvertProgramToSource(dir.File("object.prg"), dir.File("object.src")));
  // A 12-byte file: two commands; the rest is ignored.
  WriteFileBytes(dir.File("short.prg"), std::string("\x14\x01\x01\x00\x02\x00\x00\x00\x00\x00\xAA\xBB", 12));
  ASSERT_TRUE(ConvertProgramToSource(dir.File("short.prg"), dir.File("short.src")));
  EXPECT_EQ(cp::Cp1251ToUtf8(ReadFileBytes(dir.File("short.src"))),
            ";*** Данная программа получена из двоичного кода ***\r\n\r\nMOV MEM(1), CONST(2)\r\nEND\r\n");
  // No compiled file: no text either.
  EXPECT_FALSE(ConvertProgramToSource(dir.File("none.prg"), dir.File("none.src")));
  EXPECT_EQ(ReadFileBytes(dir.File("none.src")), "");
  std::vector<SProgCommand> read(2);
  // The file holds four commands, but the buffer has room for two; the count tells how many were
  // stored, not how many the file has.
  ASSERT_TRUE(site::ReadProgramFile(dir.File("object.prg"), read.data(), 2, &count));
  EXPECT_EQ(count, 2);  // never past the buffer
}

}  // namespace

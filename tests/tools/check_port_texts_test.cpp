// tools/check_port_texts on a small tree of its own: a text of a fault of
// the channel itself shown without its port fails the check with its place;
// a place with no port to name needs its allow entry; and the project's own
// tree with tools/port_text_allow.txt.

#include <gtest/gtest.h>

#include <string>

#include "tools/planted_tree.h"

namespace {

// The texts through the door (directly, inside a translation, through an
// exchange), mentions in comments, other texts, and one place with no
// connection that has its entry.
const char kPortFile[] =
    "// ReportError(\"Не удалось послать запрос...\");\n"
    "bool Send(devkit::ByteExchange& exchange, TZVDConnection* c) {\n"
    "  if (!c) {\n"
    "    ReportError(\"Не удалось послать запрос...\");\n"
    "    return false;\n"
    "  }\n"
    "  ReportError(exchange.NamingPort(\"Передатчику не удается послать байты ...\"));\n"
    "  Show(devkit::NamingPort(Tr(\"Не удалось послать запрос...\", \"Failed to send request ...\"), c));\n"
    "  Fail(devkit::NamingPort(\"Не удается определить количество принятых байт...\", c));\n"
    "  ReportError(\"Не удалось прочитать ответ...\");\n"
    "  return true;\n"
    "}\n";

// An entry names the file, the text as it stands in the code, and the reason, parted by bars. This
// one covers the call under "if (!c)" in Send, where there is no connection to take a port from.
// The closing newline lets a test append another entry on a line of its own.
const char kPortAllow[] =
    "# file | text | reason\n"
    "src/x/link.cpp | ReportError(\"Не удалось послать запрос...\"); | the link has no connection: no port to name\n";

// The base of the planted cases: it passes as it is, so a test that changes one file knows that a
// failure comes from that change.
plantedtree::Files PortCleanTree() { return {{"src/x/link.cpp", kPortFile}, {"allow.txt", kPortAllow}}; }

// Beyond passing, the output must be empty: neither the place with the allow entry nor the mention
// in the comment on the first line of link.cpp may leave a trace.
TEST(CheckPortTexts, CleanTreePasses) {
  const plantedtree::CheckResult r = plantedtree::CheckWithAllowList("check_port_texts", PortCleanTree());
  EXPECT_TRUE(r.passed) << r.output;
  EXPECT_EQ(r.output, "");
}

// Each case adds one bad file beside the clean ones, with the allow list unchanged. The last case
// repeats the allowed call word for word in bad.cpp and still fails, which shows that an entry
// holds for its own file and not for the text wherever it occurs.
TEST(CheckPortTexts, EachTextWithoutItsPortFailsWithItsPlace) {
  const struct {
    const char* what;
    const char* text;      // src/x/bad.cpp
    const char* reported;  // its report
  } cases[] = {
      {"a write fault shown", "void S() {\n  ReportError(\"Не удалось послать запрос...\");\n}\n",
       "src/x/bad.cpp:2: bare: S:"},
      {"a fault returned as a text", "std::string T(int f) {\n  return \"Не удается определить количество байт в передатчике...\";\n}\n",
       "src/x/bad.cpp:2: bare: T:"},
      {"a fault kept for later", "void K() {\n  last_error = \"Передатчику не удается послать байты ...\";\n}\n",
       "src/x/bad.cpp:2: bare: K:"},
      {"a translation outside the door", "void M(TZVDConnection* c) {\n"
       "  Show(Tr(\"Не удается определить количество принятых байт...\", \"The number...\"));\n}\n",
       "src/x/bad.cpp:2: bare: M:"},
      {"the door closed before the text", "void D(TZVDConnection* c) {\n"
       "  Show(devkit::NamingPort(\"\", c) + \"Не удалось послать запрос: \");\n}\n",
       "src/x/bad.cpp:2: bare: D:"},
      {"a port that did not open, shown", "void O(TZVDConnection* c) {\n"
       "  ShowError(\"Ошибка подключения: \" + c->GetErrorDescription() + \" [2]\");\n}\n",
       "src/x/bad.cpp:2: bare: O:"},
      {"a serial port that did not open, kept", "std::string P(TZVDConnection* c) {\n"
       "  return \"Не удалось инициализировать последовательный порт: \" + c->GetLastErrorText();\n}\n",
       "src/x/bad.cpp:2: bare: P:"},
      {"the allowed text in another file", "void A(TZVDConnection* c) {\n  if (!c) {\n"
       "    ReportError(\"Не удалось послать запрос...\");\n  }\n}\n",
       "src/x/bad.cpp:3: bare: A:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    plantedtree::Files files = PortCleanTree();
    // A new key, so link.cpp and its entry stay in the tree.
    files["src/x/bad.cpp"] = c.text;
    const plantedtree::CheckResult r = plantedtree::CheckWithAllowList("check_port_texts", files);
    EXPECT_FALSE(r.passed);
    // Finds the expected report anywhere in the output and does not count reports, so a further
    // one would go unnoticed here.
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
  }
}

// The three entries break one rule each. "ok" is too little to count as a reason, though its file
// and text are right; gone.cpp is not in the tree; and link.cpp exists but has no such Fail call,
// so an entry left behind after its code changed is reported too.
TEST(CheckPortTexts, AllowListEntriesNeedAReasonAPlaceAndAUse) {
  const struct {
    const char* entry;
    const char* reported;
  } cases[] = {
      {"src/x/link.cpp | ReportError(\"Не удалось послать запрос...\"); | ok", "gives no reason"},
      {"src/x/gone.cpp | ReportError(\"Не удалось послать запрос...\"); | the link has no connection at all", "is not there"},
      {"src/x/link.cpp | Fail(\"Не удалось послать запрос...\"); | a text the file no longer has", "matches nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    plantedtree::Files files = PortCleanTree();
    // Appended to the good list, not put in its place: the call in Send stays allowed, so the
    // added entry is the only cause of the failure.
    files["allow.txt"] = std::string(kPortAllow) + c.entry + "\n";
    const plantedtree::CheckResult r = plantedtree::CheckWithAllowList("check_port_texts", files);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
  }
  // Without its entry the place with no connection fails: nothing is allowed by default.
  plantedtree::Files files = PortCleanTree();
  // The list is still there but holds only a comment line. Leaving the file out would test a
  // missing list instead.
  files["allow.txt"] = "# none\n";
  const plantedtree::CheckResult r = plantedtree::CheckWithAllowList("check_port_texts", files);
  EXPECT_FALSE(r.passed);
  EXPECT_NE(r.output.find("src/x/link.cpp:4: bare: Send:"), std::string::npos) << r.output;
}

// Ties the real sources to the real list: a new bare text fails here, and so does an entry whose
// text has since gone from its file.
TEST(CheckPortTexts, ProjectTreePasses) {
  const plantedtree::CheckResult r = plantedtree::CheckProjectTree("check_port_texts", "port_text_allow.txt");
  EXPECT_TRUE(r.passed) << r.output;
}

}  // namespace

// A library opened on first use: the files are tried in order, the
// functions bound once however many threads ask, and a failure keeps its
// reason (no such file, or a function the library lacks).

#include "platform/late_library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders.h"

namespace {

TEST(LateLibrary, TriesTheFilesInOrderAndBindsOnce) {
  std::atomic<int> binds{0};
  double (*cosine)(double) = nullptr;
  sys::LateLibrary library({"/nonexistent/libnothing.so", "libm.so.6"}, [&](sys::LateLibrary& l) {
    ++binds;
    return l.Bind("cos", cosine);
  });
  EXPECT_EQ(binds.load(), 0);  // nothing is opened before it is asked for
  std::vector<std::thread> askers;
  std::atomic<int> loaded{0};
  for (int i = 0; i < 8; ++i) askers.emplace_back([&] { loaded += library.Load() ? 1 : 0; });
  for (std::thread& t : askers) t.join();
  EXPECT_EQ(loaded.load(), 8);
  EXPECT_EQ(binds.load(), 1);
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(library.Error(), "");
}

struct Failure {
  const char* what;
  std::vector<std::string> files;
  const char* symbol;
  std::vector<std::string> reason_holds;
};

TEST(LateLibrary, AFailureKeepsItsReason) {
  const Failure cases[] = {
      {"no file opens", {"/nonexistent/a.so", "/nonexistent/b.so"}, "cos", {"/nonexistent/a.so", "/nonexistent/b.so"}},
      {"a function is missing", {"libm.so.6"}, "no_such_function_here", {"libm.so.6", "lacks a function"}},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.what);
    void (*function)() = nullptr;
    sys::LateLibrary library(c.files, [&](sys::LateLibrary& l) { return l.Bind(c.symbol, function); });
    EXPECT_FALSE(library.Load());
    EXPECT_FALSE(library.Load());  // asked again: the same answer, not a second try
    const std::string reason = library.Error();
    for (const std::string& part : c.reason_holds) EXPECT_NE(reason.find(part), std::string::npos) << reason;
  }
}

TEST(LateLibrary, ModulesAreLookedForBesideTheProgramThenInTheBuildFolder) {
  EXPECT_EQ(sys::ProgramModuleFiles("m.so", "/build/src/app"),
            (std::vector<std::string>{sys::ExecutableFolder() + "m.so", "/build/src/app/m.so"}));
  EXPECT_EQ(sys::ProgramModuleFiles("m.so", ""), (std::vector<std::string>{sys::ExecutableFolder() + "m.so"}));
  // The program's own folder is not tried twice.
  EXPECT_EQ(sys::ProgramModuleFiles("m.so", sys::ExecutableFolder()),
            (std::vector<std::string>{sys::ExecutableFolder() + "m.so"}));
}

}  // namespace

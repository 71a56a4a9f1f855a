#include "foundation/interface_language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

TEST(EnglishTable, Has161EntriesAndEveryOneIsText) {
  EXPECT_EQ(EnglishStringCount, 161);
  EXPECT_EQ(sizeof(EnglishStrings) / sizeof(EnglishStrings[0]), 161u);
  for (int i = 0; i < EnglishStringCount; ++i) {
    ASSERT_NE(EnglishStrings[i], nullptr) << i;
    EXPECT_NE(std::string(EnglishStrings[i]), "") << i;
  }
}

TEST(EnglishTable, EntriesByIndex) {
  struct Entry {
    int index;
    const char* text;
  };
  const Entry entries[] = {
      {0, "ORMIX"},
      {1, "&File"},
      {17, "M-BUS ..."},
      {18, "Select COM port"},
      {27, "OK"},
      {28, "Cancel"},
      {52, "Use log (\"Modbus.log\")"},
      {58, "     Renew "},
      {65, "       Close"},
      {71, "Move up    SHIFT+UP"},
      {105, "  Answers: "},
      {142, "Update period:  "},
      {143, "Name"},
      {148, "Directopy"},
      {151, "Permanent TCP connection"},
      {152, "Session TCP connection"},
      {159, "Failed to read ..."},
      {160, "Program L4 ..."},
  };
  for (const Entry& e : entries) {
    std::string text = "old";
    LoadEnglishString(text, e.index);
    EXPECT_EQ(text, e.text) << "entry " << e.index;
  }
}

TEST(EnglishTable, IndexOutsideTheTableGivesEmptyText) {
  for (int index : {-1, 161, 1000}) {
    std::string text = "old";
    LoadEnglishString(text, index);
    EXPECT_EQ(text, "") << index;
  }
}

// Sets the three locale variables for one case and puts them back after.
class LocaleEnv {
 public:
  LocaleEnv() {
    for (int i = 0; i < 3; ++i) {
      const char* v = std::getenv(kNames[i]);
      if (v) saved_[i] = v;
    }
  }
  ~LocaleEnv() {
    for (int i = 0; i < 3; ++i) Set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    EnglishUi = false;
  }
  void Apply(const char* lc_all, const char* lc_messages, const char* lang) {
    Set("LC_ALL", lc_all);
    Set("LC_MESSAGES", lc_messages);
    Set("LANG", lang);
  }

 private:
  static void Set(const char* name, const char* value) {
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::optional<std::string> saved_[3];
};

TEST(EnglishUiFlag, FollowsTheSystemLocale) {
  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    bool english;
  };
  const Case cases[] = {
      {nullptr, nullptr, "ru_RU.UTF-8", false},
      {nullptr, nullptr, "ru_RU.CP1251", false},
      {nullptr, nullptr, "ru", false},
      {nullptr, nullptr, "ru_UA.UTF-8", false},
      {nullptr, nullptr, "en_US.UTF-8", true},
      {nullptr, nullptr, "de_DE.UTF-8", true},
      {nullptr, nullptr, "uk_UA.UTF-8", true},
      {nullptr, nullptr, "rue_UA", true},  // Rusyn, not Russian
      {nullptr, nullptr, nullptr, true},   // "C"
      {"", "", "ru_RU.UTF-8", false},       // empty variables do not count
      {"C.UTF-8", nullptr, "ru_RU.UTF-8", true},  // LC_ALL comes first
      {"ru_RU.UTF-8", nullptr, "en_GB.UTF-8", false},
      {nullptr, "ru_RU.UTF-8", "en_US.UTF-8", false},  // then LC_MESSAGES
      {nullptr, "en_US.UTF-8", "ru_RU.UTF-8", true},
  };
  LocaleEnv env;
  for (const Case& c : cases) {
    env.Apply(c.lc_all, c.lc_messages, c.lang);
    EnglishUi = !c.english;
    DetectEnglishUi();
    EXPECT_EQ(EnglishUi.load(), c.english)
        << (c.lc_all ? c.lc_all : "-") << " / " << (c.lc_messages ? c.lc_messages : "-") << " / "
        << (c.lang ? c.lang : "-");
  }
}

}  // namespace

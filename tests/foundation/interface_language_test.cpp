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

// Every entry of the table by its index, as the windows fetch them
// (misspellings of the system's own texts included).
TEST(EnglishTable, EveryEntryByIndex) {
  const char* const entries[] = {
      "ORMIX",  // 0
      "&File",  // 1
      "&Mode",  // 2
      "&FNV",  // 3
      "&Config",  // 4
      "&View",  // 5
      "&Statistics",  // 6
      "&GorKev",  // 7
      "&Devices",  // 8
      "&Additionally",  // 9
      "&Help",  // 10
      "FNV-[T/M/ME/PK]",  // 11
      "Devices",  // 12
      "FNV-[RS/TP/E]",  // 13
      "Telnet client ...",  // 14
      "RS-232 Terminal ...",  // 15
      "MODBUS ...",  // 16
      "M-BUS ...",  // 17
      "Select COM port",  // 18
      "Protocol",  // 19
      "Parameters",  // 20
      "Address:",  // 21
      "Port:",  // 22
      "Local port",  // 23
      "Network port",  // 24
      "Port",  // 25
      "Device",  // 26
      "OK",  // 27
      "Cancel",  // 28
      "&Setup",  // 29
      "&Timeout ...",  // 30
      "Baud",  // 31
      "Parity",  // 32
      "Stop Bits",  // 33
      "Group reading",  // 34
      "Register addresses are offset by +1",  // 35
      "Show HEX register value",  // 36
      "Show HEX address",  // 37
      "GorKev Server Channels",  // 38
      "Find",  // 39
      "Registers",  // 40
      "Write",  // 41
      "Write coil (Func 5)",  // 42
      "Write single holding register (Func 6)",  // 43
      "Write holding register pair (Func 16)",  // 44
      "Write holding registers (Func 16)",  // 45
      "Read",  // 46
      "Read Device Identification (Function 43)",  // 47
      "&Channels",  // 48
      "Byte order (LEB)",  // 49
      "Registers order (LER)",  // 50
      "&Log",  // 51
      "Use log (\"Modbus.log\")",  // 52
      "View log",  // 53
      "Clear log",  // 54
      "Load a list of variables ...",  // 55
      "Save a list of variables ...",  // 56
      "Exit",  // 57
      "     Renew ",  // 58
      "Auto update",  // 59
      "Slave address",  // 60
      "Add register",  // 61
      "Edit register",  // 62
      "Delete register",  // 63
      "Connection",  // 64
      "       Close",  // 65
      "Registers",  // 66
      "Write register ...",  // 67
      "Copy",  // 68
      "Paste",  // 69
      "Delete",  // 70
      "Move up    SHIFT+UP",  // 71
      "Move down  SHIFT+DOWN",  // 72
      "Increment register address +",  // 73
      "Decrement register address -",  // 74
      "Insert a copy of the register with address increment",  // 75
      "To variable",  // 76
      "Clear table",  // 77
      "Export to Microsoft Excel",  // 78
      "Export to text file",  // 79
      "Export to CSV file for Microsoft Excel and Open Office",  // 80
      "Colorize",  // 81
      "Write MODBUS",  // 82
      "Holding register address",  // 83
      "Coil address:",  // 84
      "Coil value (1/0):",  // 85
      "Failed to write with function 5 ...",  // 86
      "Failed to write ...",  // 87
      "Timeout",  // 88
      "Enter timeout in ms",  // 89
      "Register address",  // 90
      "Register 0 value",  // 91
      "Register 1 value",  // 92
      "Failed to write with function 16 ...",  // 93
      "Error in the response ...",  // 94
      "Values of registers to be written (sequentially)",  // 95
      "Examples of formats:",  // 96
      "Holding register value",  // 97
      "Change variable",  // 98
      "Enter MODBUS address",  // 99
      "Enter description",  // 100
      "Port: Initialization error",  // 101
      "Reading time",  // 102
      "Address error",  // 103
      "Requests: ",  // 104
      "  Answers: ",  // 105
      "Failed to write function 6 ...",  // 106
      "Failed to send request ...",  // 107
      "MODBUS variable",  // 108
      "Register address",  // 109
      "Number of registers",  // 110
      "Register description",  // 111
      "Register type",  // 112
      "Create the window shortcut on the desktop",  // 113
      "Address",  // 114
      "Value",  // 115
      "Description",  // 116
      "Type",  // 117
      "Group",  // 118
      "Registers: ",  // 119
      "Failed to read function 43 ...",  // 120
      "Error",  // 121
      "The reading of all registers will be",  // 122
      "sent in",  // 123
      "packet(s)",  // 124
      "Run",  // 125
      "times",  // 126
      "Send",  // 127
      "Repeat:",  // 128
      "Bytes sent:",  // 129
      "Answers:",  // 130
      "No requests",  // 131
      "MODBUS/TCP Requests: ",  // 132
      "Request total length: ",  // 133
      "Repeats: ",  // 134
      "Total bytes: ",  // 135
      "Packet ",  // 136
      ". Send bytes: ",  // 137
      "Unable to select bytes from the buffer!",  // 138
      "Error in response data!",  // 139
      "Attention",  // 140
      "The number of bytes received cannot be determined...",  // 141
      "Update period:  ",  // 142
      "Name",  // 143
      "Type",  // 144
      "Connection",  // 145
      "Address",  // 146
      "S/N",  // 147
      "Directopy",  // 148
      "Time",  // 149
      "Last error",  // 150
      "Permanent TCP connection",  // 151
      "Session TCP connection",  // 152
      "MODBUS variables",  // 153
      "Read File Record (Function 20)",  // 154
      "Read File Record",  // 155
      "File number",  // 156
      "Record number",  // 157
      "Registers count",  // 158
      "Failed to read ...",  // 159
      "Program L4 ...",  // 160
  };
  ASSERT_EQ(sizeof entries / sizeof entries[0], 161u);
  for (int index = 0; index < 161; ++index) {
    std::string text = "old";
    LoadEnglishString(text, index);
    EXPECT_EQ(text, entries[index]) << "entry " << index;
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

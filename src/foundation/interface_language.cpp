/*
 * Decides from the environment whether the interface is English and hands out the English captions
 * by number. DetectEnglishUi reads the locale name, tests it for Russian and stores the outcome in
 * the shared flag EnglishUi. LoadEnglishString does not look at that flag: the code that builds a
 * caption tests it and then asks for the text. Detection therefore has to run before captions are
 * built, since a text already copied out does not change with the flag.
 */
#include "foundation/interface_language.h"

#include <cstdlib>

// Set at compile time, so code that runs during static initialisation already finds false, which
// means Russian captions. Being atomic, it can be read from several threads without a lock.
std::atomic<bool> EnglishUi{false};

// The position is the index; the numbers behind the entries are only comments and nothing checks
// them. Inserting or removing an entry shifts all later captions, so add new ones at the end and
// raise EnglishStringCount with them. Too many entries fail to compile, but too few leave null
// pointers at the end, which LoadEnglishString must not copy. Equal texts such as "Registers" at
// 40 and 66 are separate entries and should not be merged. Leading blanks and "&" are part of the
// captions.
const char* const EnglishStrings[EnglishStringCount] = {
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

bool foundation::IsRussianLocaleName(std::string_view locale_name) {
  // The third character keeps longer words out: "ru_RU.UTF-8" and "ru@x" pass, "run" and "rus" do
  // not. The length test comes first, so index 2 is read only when it exists. The comparison is
  // case-sensitive: "RU" is not accepted.
  return locale_name.size() >= 2 && locale_name[0] == 'r' && locale_name[1] == 'u' &&
         (locale_name.size() == 2 || locale_name[2] == '_' || locale_name[2] == '.' ||
          locale_name[2] == '@');
}

std::string foundation::SystemLocaleName() {
  // The order is the POSIX precedence: LC_ALL overrides LC_MESSAGES, which overrides LANG. Only
  // the variables are read, so the answer does not depend on whether that locale is installed or
  // on earlier setlocale calls.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset: with LC_ALL="" and LANG="ru_RU.UTF-8" the search goes on
    // to LANG. The return copies the text, so later changes to the environment do not affect it.
    if (value != nullptr && *value != '\0') return value;
  }
  // "C" is not Russian, so a process started without these variables gets the English interface.
  return "C";
}

// The flag is written in both directions, so a repeated call follows the environment as it is
// then.
void DetectEnglishUi() { EnglishUi = !foundation::IsRussianLocaleName(foundation::SystemLocaleName()); }

void LoadEnglishString(std::string& text, int index) {
  // Checked before the table is touched, since an index outside it would read foreign memory.
  // Clearing keeps the caller's previous caption from showing in place of the requested one.
  if (index < 0 || index >= EnglishStringCount) {
    text.clear();
    return;
  }
  // Copies the caption, so the caller may alter its string without touching the table.
  text = EnglishStrings[index];
}

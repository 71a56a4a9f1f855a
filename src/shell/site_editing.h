#pragma once
// Rules of the site settings dialog and of adding, editing and deleting
// sites, kept apart from the windows so that they can be tested alone:
// reading a site's connection text into the dialog's fields and building it
// back, when OK may be pressed, the folder that follows a new site's name,
// the checks of what the engineer typed, the new site record, the list's
// limit, the fields that a group edit carries to every checked site, and the
// dispatch names of "disp.txt".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/connection_kinds.h"
#include "site/site_list.h"

namespace siteedit {

// Longest name and folder the dialog takes.
inline constexpr size_t kNameChars = 39;
inline constexpr size_t kFolderEditChars = 240;
inline constexpr size_t kFolderChars = 259;

// The fields the per-type controls of the dialog show. `speed115200`,
// `flow`, `fast` and `exclusive` are radio-group indices (0 first item).
struct SConnectionFields {
  int port = 1;                      // COM number
  int speed_index = 0;               // 0 "19200", 1 "115200"
  int mzr_address = 1;               // 1..255
  int flow = 0;                      // RTS/CTS
  int fast = 0;                      // Fast RUF
  int ray = 1;                       // 1..4
  std::string ip;                    // IP text
  std::string port_text = "2001";    // "Порт"
  std::string timeout_text = "1000"; // "Таймаут, мсек"
  int exclusive = 1;                 // "Монопольно"
  std::string gateway_port = "1";    // "Порт ruf47gateway"
  std::string free_text;             // kinds 2, 7
};

using ::ConnectionLayout;

// The dialog's controls for a kind: the dialog_layout column of the kind's
// row in the table of connection kinds (link/connection_kinds.h); a kind
// without a row uses the serial layout of kinds 0 and 4.
ConnectionLayout LayoutOfKind(int32_t kind);
// Whether the dialog's layout shows (and the kind's text carries) the
// serial port: "ФНВ-RS/ТП" and the other kinds on a COM port.
bool LayoutTakesSerialPort(ConnectionLayout layout);

// Reads a connection text of a kind into the fields (a field missing from the
// text keeps its default).
SConnectionFields ParseConnectionText(int32_t kind, const std::string& text);
// The connection text of a kind built from the fields. `gateway_ports` is the
// gateway port list of kind 8 (its first entry stands in for an empty port
// text, "1" when it is empty too). Kinds above 11 give "".
std::string BuildConnectionText(int32_t kind, SConnectionFields fields,
                                const std::vector<std::string>& gateway_ports = {});

// The folder text as OK takes it: at most 259 characters, a trailing '/'
// added when it is not empty.
std::string FolderFromText(const std::string& text);
// OK may be pressed: always in group mode, otherwise when the folder differs
// (letter case ignored) from both the program folder and the data folder.
bool OkEnabled(const std::string& folder_text, bool group);
// The folder of a new site while its name is typed: the folder the record
// was given followed by the name and '/'.
std::string AutoFolderText(const std::string& record_folder, const std::string& name);

// What the engineer typed, checked before anything is written. Empty when
// all is well, otherwise the message the dialog shows (nothing is saved).
struct SObjectInput {
  std::string name;
  std::string folder;            // as typed
  bool group = false;            // name and folder are not edited
  bool checks_ip = false;        // the kind has an IP text
  std::string ip;
  bool checks_port = false;      // the kind has a port text
  std::string port_text;
  int32_t remote_type = 0;       // 0 none
  std::string remote_port_text;
  bool checks_period = false;    // the driver page is shown
  std::string period_text;
  bool checks_serial_port = false;  // the kind has a serial port
  std::string serial_port_text;     // the editable port box's text
};
std::string CheckObjectInput(const SObjectInput& input);
// The driver's poll period as typed, ms: one whole number 0..2147483647; an
// empty field or one without a number stores 0. nullopt for a number with
// anything left over ("500x", "2,5") or out of range, which OK refuses.
std::optional<int32_t> PeriodOfText(const std::string& text);
// The remote serial port's number as stored: the port typed (1..65535, OK
// has checked it while a remote type is chosen); 0 for a text that is not
// one number of 0..65535 (the field is not used without a remote type).
int32_t RemotePortOfText(const std::string& text);
// The serial port's number of the port box's text: "COM3", "com3" or "3"
// with kFirstSerialPort..kLastSerialPort; nullopt for anything else
// ("COM3x", "abc", "COM0"), which OK refuses ("COM3x" and "abc" were once
// stored as port 0).
inline constexpr int32_t kFirstSerialPort = 1;
inline constexpr int32_t kLastSerialPort = 255;
std::optional<int32_t> SerialPortOfText(const std::string& text);
// True when the text is a dotted IPv4 address of four numbers 0..255.
bool IsIpv4Text(const std::string& text);

// The record of "Добавить объект...": record defaults, the data folder as
// folder and the default connection texts.
SObjectRecord NewObjectRecord();

// "Объектов не может быть более 38 !".
std::string TooManyObjectsText();
// Appends the record to the site list; -1 when the list is full.
int AppendObject(const SObjectRecord& record);
// Removes the site at `index`; the sites behind move up. False for an index
// outside the list.
bool RemoveObject(int index);

// Group edit: the fields whose controls the group dialog shows are taken from
// `edited` into `target` (remote serial port, dispatch number, monitoring
// switches and period). The connection text goes only to sites of the same
// kind as the edited copy. Name, folder, kind and link-quality channels stay.
void ApplyGroupValues(const SObjectRecord& edited, SObjectRecord& target);

// Dispatch names: the lines of `path` ("disp.txt" in the program folder) in
// CP1251, or the built-in list of 32 numbered lines when the file cannot be
// read. A file that is not text (a NUL byte) or has more than 1000 lines
// counts as unreadable; `error` then says why.
std::vector<std::string> LoadDispatchNames(const std::string& path, std::string* error = nullptr);
std::vector<std::string> DefaultDispatchNames();
// The lines of the file's bytes (at most kMaxDispatchBytes), as above;
// `error` gets the reason when the built-in list is given instead.
inline constexpr size_t kMaxDispatchBytes = 256 * 1024;
std::vector<std::string> ParseDispatchNames(const std::string& bytes, std::string* error = nullptr);

}  // namespace siteedit

#pragma once
// The monitoring-server settings of the [SETUP] section of "ormix.ini":
//   GKConfigFromFiles  the channel tree comes from A1.DAT..A4_2.DAT and the
//                      client never connects (default on)
//   GKConfigPath       folder of the channel-tree files (default and empty:
//                      the data folder)
//   GKHost             server host or address, at most 49 characters
//                      (default "127.0.0.1")
//   GKPort             TCP port (default 3000)
//   GKName             login, at most 39 characters (default empty)
//   GKPassword         password, at most 19 characters (default empty); kept
//                      in the desktop's keyring, the file holds it only
//                      from an older version; read only for a client that
//                      connects (GKConfigFromFiles off), otherwise empty
//   GKTimeOut          reply time-out in seconds (default 10)
//
// The values are read by the client thread on every pass while the main
// thread may change them, so they are taken and set as one copy under a
// lock.

#include <cstdint>
#include <string>

class TMYIniFile;

struct SGKSettings {
  bool GKConfigFromFiles = true;
  std::string GKConfigPath;
  std::string GKHost = "127.0.0.1";
  int32_t GKPort = 3000;
  std::string GKName;
  std::string GKPassword;
  int32_t GKTimeOut = 10;
};

namespace channels {

SGKSettings GKSettings();
void SetGKSettings(const SGKSettings& settings);
// GKConfigPath with its trailing '/', or the data folder when it is empty.
std::string GKConfigFolder();

// Reads and writes the keys in `section`. A damaged GKPort (not a whole
// number 1..65535) changes nothing: false, with the text naming the file's
// line in `refusal` (when given).
bool ReadGKSettings(TMYIniFile& ini, const char* section, std::string* refusal = nullptr);
void WriteGKSettings(TMYIniFile& ini, const char* section);
// The name the server password is kept under in the keyring.
std::string GKPasswordName(const std::string& login, const std::string& host);

// The program's version as sent in the registration record.
void SetProgramVersionBytes(uint8_t major, uint8_t minor);
void ProgramVersionBytes(uint8_t* major, uint8_t* minor);

}  // namespace channels

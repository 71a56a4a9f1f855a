#pragma once
// What the program keeps of each device found by network search v2: one
// parameter per record type of the device's answer, the parser of an
// answer's record list, the text forms of the values, and the list of all
// devices found, keyed by MAC.
//
// Texts are held as UTF-8: the 8-bit texts of the device (code page 1251)
// are converted when read and converted back when written.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "network/ip_address.h"

class EthSearchThread;

// Common head of a parameter: its type, whether the device reported it (or
// it was given), and a byte every received value clears.
struct FIND2_BASE {
  uint8_t Type = 0;
  uint8_t Reported = 0;
  uint8_t Changed = 0;
};

struct FIND2_BYTE : FIND2_BASE {
  uint8_t Value = 0;
};
struct FIND2_WORD : FIND2_BASE {
  uint16_t Value = 0;
};
struct FIND2_TIME : FIND2_BASE {
  uint32_t Value = 0;  // seconds since 1970-01-01 00:00:00
};
struct FIND2_IP : FIND2_BASE {
  IpAddress Value;
};
struct FIND2_MAC : FIND2_BASE {
  MacAddress Value;
};
// An 8-bit text of the device (code page 1251 on the wire).
struct FIND2_STRING : FIND2_BASE {
  std::string Value;
};
// A UTF-8 text of the device.
struct FIND2_UTF8 : FIND2_BASE {
  std::string Value;
};
// Hardware configuration: 8 option bits and up to 8 option names, one a line.
struct FIND2_HWCFG : FIND2_BASE {
  uint8_t Options = 0;
  std::string Names;
  // Bit i (0..7); false when not reported or out of range.
  bool GetBit(int index) const;
  // Changes bit i; nothing when not reported or out of range.
  void SetBit(int index, bool on);
  // Line i (0..7) of the names; empty when missing.
  std::string GetName(int index) const;
};
// Self-test: state 0 ready, 1 running, 2 passed, 3 failed; the report text;
// the mark that the start command was sent.
struct FIND2_TEST : FIND2_BASE {
  uint8_t State = 0;
  std::string Text;
  bool CommandSent = false;
  std::string StateText() const;
};

class FIND2_DEVICE {
 public:
  FIND2_DEVICE();

  // Reads the records of an answer (the bytes after the 9-byte head). The
  // clock record also stores the drift against `utc_now` (seconds since
  // 1970-01-01 UTC).
  void Parse(const uint8_t* data, size_t length, int64_t utc_now);
  // The same against the computer's current time.
  void Parse(const uint8_t* data, size_t length);

  // Text forms; empty when the parameter was not reported.
  static std::string IpText(const FIND2_IP& parameter);
  static std::string MacText(const FIND2_MAC& parameter);
  static std::string Text(const FIND2_STRING& parameter);
  static std::string Utf8Text(const FIND2_UTF8& parameter);
  std::string OptionName(int index) const { return HwConfig.GetName(index); }
  bool OptionBit(int index) const { return HwConfig.GetBit(index); }
  void SetOptionBit(int index, bool on) { HwConfig.SetBit(index, on); }
  std::string TestText() const { return Test.StateText(); }

  FIND2_WORD Param0;          // 0
  FIND2_BYTE Flags;           // 1: bit 0 password needed, bit 1 refused, bit 2 restart needed
  FIND2_UTF8 Param2;          // 2
  FIND2_IP CurrentIp;         // 3
  FIND2_IP CurrentMask;       // 4
  FIND2_IP Param5;            // 5
  FIND2_IP Param6;            // 6
  FIND2_IP Param7;            // 7
  FIND2_BYTE Dhcp;            // 8
  FIND2_IP Ip;                // 9
  FIND2_IP Mask;              // 10
  FIND2_IP Gateway;           // 11
  FIND2_IP Dns1;              // 12
  FIND2_IP Dns2;              // 13
  FIND2_MAC Mac;              // 14
  FIND2_UTF8 Version;         // 15
  FIND2_UTF8 Name;            // 16
  FIND2_STRING NetName;       // 17
  FIND2_UTF8 Description;     // 18
  FIND2_UTF8 Location;        // 19
  FIND2_STRING Ntp1;          // 20
  FIND2_STRING Ntp2;          // 21
  FIND2_STRING TimeZone;      // 22
  FIND2_TIME Clock;           // 23
  int32_t ClockDrift = 0;     // device clock minus UTC now, seconds
  FIND2_TIME ProductionTime;  // 24
  FIND2_UTF8 Password;        // 25
  FIND2_STRING SerialNumber;  // 26
  FIND2_HWCFG HwConfig;       // 27
  FIND2_BYTE CertState;       // 28
  FIND2_TEST Test;            // 254

  // The search thread that delivered the last answer.
  EthSearchThread* Thread = nullptr;
  // A MAC written to the device and not yet heard back.
  MacAddress NewMac;
  bool NewMacSet = false;
  // 0 idle, 1 a write awaits the answer, 2 a restart was requested.
  uint8_t WriteState = 0;

 private:
  void ParseRecord(uint8_t type, const uint8_t* value, size_t n, int64_t utc_now);
};

class FIND2_DEVICE_LIST {
 public:
  FIND2_DEVICE_LIST() = default;
  FIND2_DEVICE_LIST(const FIND2_DEVICE_LIST&) = delete;
  FIND2_DEVICE_LIST& operator=(const FIND2_DEVICE_LIST&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  FIND2_DEVICE* Get(int index) const;
  int IndexOf(const FIND2_DEVICE* device) const;
  void Delete(int index);
  void Clear();
  FIND2_DEVICE* FindByMac(const MacAddress& mac) const;
  FIND2_DEVICE* FindByNewMac(const MacAddress& mac) const;
  // The record of that MAC, or a new empty one with the MAC reported, appended.
  FIND2_DEVICE* Add(const MacAddress& mac);

 private:
  std::vector<std::unique_ptr<FIND2_DEVICE>> items_;
};

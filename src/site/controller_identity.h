#pragma once
// Names of what the controller only numbers: the controller class and model
// from its firmware version number, the version text, the kinds and models
// of line devices, serial numbers, journal record types and states, and the
// states of the line interface unit. Pure lookups.

#include <cstddef>
#include <cstdint>
#include <string>

#include "site/controller_records.h"
#include "site/found_device.h"

// Class of a version number: 4 (0..100), 1 (101..999), 6 (1000..1999),
// 7 (2000..9999), 3 (10000..64999), 2 (65000..65535).
int GetControllerClass(const SFnvVersion& version);
int GetControllerClass(uint16_t version_number);
// Number within the class.
int GetControllerVersionNumber(const SFnvVersion& version);
int GetControllerVersionNumber(uint16_t version_number);
// Classes 1, 6 and 7.
bool IsLineBusController(const SFnvVersion& version);
bool IsLineBusController(uint16_t version_number);
std::string GetControllerModelName(const SFnvVersion& version);
// "%d" of the number within the class; a line-bus controller with a memory
// size adds a blank and 'б' (more than 32767 bytes) or 'м'.
std::string FormatControllerVersion(const SFnvVersion& version);

// Name of a found device's kind; kind 50 and above give kind 0's name.
std::string GetDeviceKindName(const SRufDevice& device);
// Model name by identity code, version, address and sub-variants.
std::string GetDeviceModelName(const SRufDevice& device);
// EEPROM address of the serial number: 0 (cannot be read) for codes 0..7,
// 248 for 8 and 9, 32 otherwise.
int GetSerialNumberAddress(const SRufDevice& device);
// "PP-NNNN": prefix (0..255), number (0..65535) and the computed check
// byte. Each part must be a whole number: without '-', or with a part that
// is no number ("7x", empty) or out of its range, all four bytes are 0 (no
// serial number) and the answer is false.
bool ParseSerialNumber(uint8_t* serial, const char* text);
// "%02d-%04d", or "- --" when empty or the check byte is wrong.
std::string FormatSerialNumber(const uint8_t* serial);

// Name of a journal type or event code; others give the code in decimal.
std::string GetJournalTypeName(unsigned code);
// State or event text of a journal record, cut to a buffer of `size`.
std::string GetDeviceStateText(const SJurRecord& record, size_t size = 256);
// State of the line interface unit; outside 0..9 the name of state 0.
std::string GetOmvrStateName(int state);
// The line interface unit's exchange status: the text of the low four bits
// of its status byte ("Устройство готово и свободно", ...).
const char* GetOmvrExchangeStatusName(uint8_t status);

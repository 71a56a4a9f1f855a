#pragma once
// The lists of extra TDV-E receivers and of remote radio packet servers, kept
// in params.ini, the connection record handed to a server client, and which
// receivers and clients a start of the list polling makes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "radio/levels.h"

class TFastIniFile;

namespace radio {

// Whether the lists can be read: both counts whole numbers (a missing one
// is 0) and the search flag of each listed receiver a flag. False with the
// text naming the file and the line in `refusal`; the readers below are
// meant for lists that passed (a damaged number reads as 0 or off there).
bool CheckReceiverLists(const TFastIniFile& ini, std::string* refusal);

std::string TdveEntrySection(int i);
int TdveListCount(const TFastIniFile& ini);
void SetTdveListCount(TFastIniFile& ini, int count);
bool TdveEntryExists(const TFastIniFile& ini, int i);
std::string TdveEntryConn(const TFastIniFile& ini, int i);
void SetTdveEntryConn(TFastIniFile& ini, int i, const std::string& text);
std::string TdveEntryAdr(const TFastIniFile& ini, int i);
void SetTdveEntryAdr(TFastIniFile& ini, int i, const std::string& text);
bool TdveEntryAuto(const TFastIniFile& ini, int i);
void SetTdveEntryAuto(TFastIniFile& ini, int i, bool on);

std::string RadioClientSection(int i);
int RadioClientCount(const TFastIniFile& ini);
void SetRadioClientCount(TFastIniFile& ini, int count);
bool RadioClientExists(const TFastIniFile& ini, int i);
std::string RadioClientName(const TFastIniFile& ini, int i);
std::string RadioClientAdr(const TFastIniFile& ini, int i);
std::string RadioClientLogin(const TFastIniFile& ini, int i);
std::string RadioClientPassword(const TFastIniFile& ini, int i);
void SetRadioClientName(TFastIniFile& ini, int i, const std::string& text);
void SetRadioClientAdr(TFastIniFile& ini, int i, const std::string& text);
void SetRadioClientLogin(TFastIniFile& ini, int i, const std::string& text);
void SetRadioClientPassword(TFastIniFile& ini, int i, const std::string& text);

// The 194-byte record a server client copies whole.
struct RADIOCLIENT_ENTRY {
  uint16_t Port = 0;
  char Name[64] = {};
  char Host[64] = {};
  char Login[32] = {};
  char Password[32] = {};
};
static_assert(sizeof(RADIOCLIENT_ENTRY) == 194);

std::string RadioServerEntryName(const RADIOCLIENT_ENTRY& e);
std::string RadioServerEntryHost(const RADIOCLIENT_ENTRY& e);
void SetRadioServerEntryName(RADIOCLIENT_ENTRY& e, const std::string& text);
void SetRadioServerEntryHost(RADIOCLIENT_ENTRY& e, const std::string& text);
void SetRadioServerEntryLogin(RADIOCLIENT_ENTRY& e, const std::string& text);
void SetRadioServerEntryPassword(RADIOCLIENT_ENTRY& e, const std::string& text);
// Host text as typed: a ':' before the last character splits off the port
// (0: 3600). Nothing when the port is no whole number 0..65535.
std::optional<RADIOCLIENT_ENTRY> MakeRadioServerEntry(const std::string& name, const std::string& adr,
                                                      const std::string& login, const std::string& password);
enum class RadioServerLoad { kLoaded, kMissing, kDamaged };
// Entry i of the list. kMissing without its section; kDamaged when its
// port is damaged, with the text naming the file and the line in `error`.
// `e` is zero unless kLoaded.
RadioServerLoad LoadRadioServerEntry(const TFastIniFile& ini, int i, RADIOCLIENT_ENTRY& e,
                                     std::string* error = nullptr);

// One extra TDV-E receiver a start of the list polling makes.
struct TdveReceiverPlan {
  std::string site_name;
  int site_index = -1;
  NumberListFlags addresses{};
};
// What a start of the list polling does: the address table of the main
// receiver (its own entry's addresses added to the own line address) and
// the extra receivers on other sites found in `site_names`.
struct TdvePollingPlan {
  NumberListFlags main_addresses{};
  std::vector<TdveReceiverPlan> extra;
};
// Lists that CheckReceiverLists refuses make only the own address, with
// the refusal in `refusal` (empty when none).
TdvePollingPlan PlanTdveReceivers(const TFastIniFile& ini, const std::string& main_name, uint8_t own_address,
                                  const std::vector<std::string>& site_names, std::string* refusal = nullptr);
// The server entries a start makes clients for: in order, up to the first
// missing section, without empty hosts and without a second entry of a name.
// An entry with a damaged port is left out; the first one's refusal text
// goes to `error` (empty when none). Lists that CheckReceiverLists refuses
// make no client, with the refusal in `error`.
std::vector<RADIOCLIENT_ENTRY> PlanRadioClients(const TFastIniFile& ini, std::string* error = nullptr);

}  // namespace radio

#include "network/ui/serial_list_ftp.h"

#include <QDateTime>
#include <cstdio>

#include "network/found_block_list.h"
#include "platform/safe_file.h"

namespace network {

SerialFtpResult TakeSerialFromFtpList(const foundation::SFtpConnection& connection, int family,
                                      const std::string& folder, const std::string& surname) {
  SerialFtpResult result;
  SerialListFiles files;
  if (!SerialListFilesOf(family, files)) return result;
  // The local copy is replaced only by a list that came whole: a server
  // that cannot be reached leaves the copy of the last fetch.
  const std::string local = folder + files.local, backup = folder + files.backup;
  std::string list;
  const foundation::SFtpResult got = foundation::FtpGetFile(connection, files.remote, 4 * 1024 * 1024, list);
  if (!got.connected) {
    result.outcome = SerialFtpOutcome::kNotConnected;
    result.reason = got.Reason();
    return result;
  }
  if (!got.ok) {
    result.outcome = SerialFtpOutcome::kGetFailed;
    result.reason = got.Reason();
    return result;
  }
  if (!sys::WriteFileAtomically(local, list)) {
    result.outcome = SerialFtpOutcome::kLocalFailed;
    return result;
  }
  int number = 0;
  const std::string when = QDateTime::currentDateTime().toString("dd.MM.yyyy hh:mm:ss").toStdString();
  const std::string updated = InsertNextSerial(list, family, when, surname, number);
  if (number == 0) return result;
  // The list as it came becomes the backup, the new one the local copy.
  if (!sys::WriteFileAtomically(backup, list) || !sys::WriteFileAtomically(local, updated)) {
    result.outcome = SerialFtpOutcome::kLocalFailed;
    return result;
  }
  const foundation::SFtpResult put = foundation::FtpPutFile(connection, files.remote, updated);
  if (!put.connected) {
    result.outcome = SerialFtpOutcome::kNotConnected;
    result.reason = put.Reason();
    return result;
  }
  if (!put.ok) {
    result.outcome = SerialFtpOutcome::kPutFailed;
    result.reason = put.Reason();
    return result;
  }
  result.outcome = SerialFtpOutcome::kTaken;
  result.number = number;
  return result;
}

}  // namespace network

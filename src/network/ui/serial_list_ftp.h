#pragma once
// The next production serial number from a family's serial list on the
// maker's FTP server: the list is fetched, kept beside the program as the
// local copy (the list as it came becomes the backup), the entry for the
// next number is put in front of the newest one and the list goes back to
// the server. The windows word the outcome themselves.

#include <string>

#include "foundation/https/ftp_transfer.h"

namespace network {

enum class SerialFtpOutcome { kTaken, kNotConnected, kGetFailed, kNoNumber, kLocalFailed, kPutFailed };

struct SerialFtpResult {
  SerialFtpOutcome outcome = SerialFtpOutcome::kNoNumber;
  int number = 0;  // the number taken; 0 unless kTaken
  std::string reason;  // why the FTP step failed, in the operator's words
};

// `folder` holds the local copy and backup (with its '/').
SerialFtpResult TakeSerialFromFtpList(const foundation::SFtpConnection& connection, int family,
                                      const std::string& folder, const std::string& surname);

}  // namespace network

/*
 * Turns a site record into the connection object that its kind number names. The entry function
 * sorts the kind into one of two groups, serial or other, and that group's switch picks the class
 * and the text field passed to its constructor. Only the serial group looks at the record's remote
 * port. A kind outside both groups gives null.
 */
#include "link/connection_factory.h"

#include <string>

#include "link/fnv_m_connection.h"
#include "link/fnv_t_connection.h"
#include "link/mzr_connection.h"
#include "link/recorded_file_connection.h"
#include "link/serial_controller_connection.h"
#include "link/udp_connection.h"

namespace {

// Kinds on a serial line: 0, 1, 4, 5, 6, 9. With `remote` set, over the
// record's remote port (host, port number); a remote port kind other than
// 1..4 leaves the connection without a port, and its Open fails.
std::unique_ptr<TZVDConnection> CreateSerialKind(const SObjectRecord& record, bool remote) {
  // Each kind here has two constructor forms: the text alone for the local line, or the text
  // followed by remote port kind, host and port number. The text is handed over in both forms.
  // Kinds 1 and 6 read LineText, the others SerialText.
  switch (record.ConnectionKind) {
    case 0:
      if (remote) {
        return std::make_unique<TRS232Connection>(record.SerialText, record.RemoteComType, record.RemoteComAddr,
                                                  record.RemoteComPort);
      }
      return std::make_unique<TRS232Connection>(record.SerialText);
    case 1:
      if (remote) {
        return std::make_unique<TRUFConnection>(record.LineText, record.RemoteComType, record.RemoteComAddr,
                                                record.RemoteComPort);
      }
      return std::make_unique<TRUFConnection>(record.LineText);
    case 4:
      if (remote) {
        return std::make_unique<TFNV_TConnection>(record.SerialText, record.RemoteComType, record.RemoteComAddr,
                                                  record.RemoteComPort);
      }
      return std::make_unique<TFNV_TConnection>(record.SerialText);
    case 5:
      if (remote) {
        return std::make_unique<TFNV_MConnection>(record.SerialText, record.RemoteComType, record.RemoteComAddr,
                                                  record.RemoteComPort);
      }
      return std::make_unique<TFNV_MConnection>(record.SerialText);
    case 6:
      if (remote) {
        return std::make_unique<TRUF2Connection>(record.LineText, record.RemoteComType, record.RemoteComAddr,
                                                 record.RemoteComPort);
      }
      return std::make_unique<TRUF2Connection>(record.LineText);
    // The threshold is the last argument in both forms, after the remote port values when there
    // are any.
    case 9:
      if (remote) {
        return std::make_unique<TFNV_L_4Connection>(record.SerialText, record.RemoteComType, record.RemoteComAddr,
                                                    record.RemoteComPort, record.Threshold);
      }
      return std::make_unique<TFNV_L_4Connection>(record.SerialText, record.Threshold);
    default:
      return nullptr;
  }
}

// Kinds that take no remote port: the network kinds 3, 8, 10, 11 and the
// recorded file 7.
std::unique_ptr<TZVDConnection> CreateOtherKind(const SObjectRecord& record) {
  switch (record.ConnectionKind) {
    case 3:
      return std::make_unique<TUDPConnection>(record.NetworkText);
    case 7:
      return std::make_unique<TFILEConnection>(record.PhoneText);
    case 8:
      return std::make_unique<TFNV_MOverGatewayConnection>(record.NetworkText);
    case 10:
      return std::make_unique<TFNV_MEConnection>(record.NetworkText);
    case 11:
      return std::make_unique<TUDPMZRConnection>(record.NetworkText);
    default:
      return nullptr;
  }
}

// Must name the same kinds as the cases of CreateSerialKind. A kind missing here never reaches its
// case, and one listed here without a case gives null.
bool IsSerialKind(int32_t kind) {
  return kind == 0 || kind == 1 || kind == 4 || kind == 5 || kind == 6 || kind == 9;
}

// Has to match the cases of CreateOtherKind in the same way.
bool IsOtherKind(int32_t kind) { return kind == 3 || kind == 7 || kind == 8 || kind == 10 || kind == 11; }

}  // namespace

std::unique_ptr<TZVDConnection> CreateObjectConnection(const SObjectRecord& record) {
  const int32_t kind = record.ConnectionKind;
  // A RemoteComType of 0 or below means the local line. Kind 4 with RemoteComType 2 becomes a
  // TFNV_TConnection over the remote host and port, while kind 3 with the same value is built from
  // NetworkText and the remote fields are not read.
  if (IsSerialKind(kind)) return CreateSerialKind(record, record.RemoteComType > 0);
  if (IsOtherKind(kind)) return CreateOtherKind(record);
  // Kind 2 (the telephone line) and unknown kinds.
  return nullptr;
}

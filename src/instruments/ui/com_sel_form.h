#pragma once
// The direct connection dialog: the field-instrument tools ask in it for the
// port their instrument hangs on, a local serial port of the computer or a
// remote serial port behind a network serial converter (address, port and
// protocol), and get a fresh raw serial connection (TRawRS232Connection) as
// the program's current connection.
//
// The ports listed are the main window's usable ports
// (services::MainWindow, services/main_window_services.h). The dialog keeps its last choice in the
// window parameters of "position.ini" (section "ComSelForm", saved only
// after OK) and the last ten addresses and ports in the section "ComSelForm"
// of ParamsIni (keys "IpHist0".."IpHist9", "PortHist0".."PortHist9", most
// recent first).

#include <QDialog>

#include <optional>

#include <cstdint>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QWidget;
class TZVDConnection;

class TComSelForm final : public QDialog {
  Q_OBJECT

 public:
  // Builds the dialog and fills it: the usable serial ports, the last choice
  // and both histories; English captions while EnglishUi is set.
  explicit TComSelForm(QWidget* owner);
  // Saves the window parameters when the dialog was closed with OK.
  ~TComSelForm() override;

  // Before closing with OK: the address and port histories. On the network
  // page a port box that is not one port number is refused with the range
  // (false: the dialog stays open, nothing is kept).
  bool OKButtonClick();
  // Closes with OK (histories untouched) when a port row is focused.
  void ListViewDblClick();
  // A protocol chosen: its default port in the port box, unless the box
  // holds 4001 or 4002.
  void ProtoRGClick();

  // COM number of the focused port row; -1 when no row is focused.
  int SelectedLocalPort() const;
  // The port box as a port number: an empty box, one without a number and 0
  // give 4001; nullopt for a number with anything left over ("40,01",
  // "4001x") or above 65535.
  std::optional<uint16_t> TypedNetworkPort() const;
  // The same, 4001 for a refused text.
  uint16_t NetworkPortNumber() const;
  // The protocol item: 0 UDP, 1 TCP/IP, 2 VortanUDP.
  int ProtocolIndex() const;
  void SetProtocolIndex(int index);

  // Controls (object names as the members).
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QTabWidget* PageControl = nullptr;
  QWidget* TabSheetLocal = nullptr;
  QWidget* TabSheetNetwork = nullptr;
  QTreeWidget* ListView = nullptr;
  QGroupBox* ProtoRG = nullptr;
  QButtonGroup* ProtoButtons = nullptr;
  QGroupBox* ParamsGroup = nullptr;
  QLabel* AddrLabel = nullptr;
  QLabel* PortLabel = nullptr;
  QComboBox* ComboBoxRemoteCOMAddr = nullptr;
  QComboBox* ComboBoxRemotePort = nullptr;

 private:
  void ApplyEnglishCaptions();
  void SaveAddressHistory();
  void SavePortHistory();
};

// The dialog while SelectDirectConnection shows it; null otherwise.
extern TComSelForm* ComSelForm;

// Asks for the port and installs a new, not yet opened TRawRS232Connection in
// `*current` (the address of CurrentConnection): on a local COM (its number
// in `*port`) or on a network serial converter (port kind 2 UDP, 3 TCP, 4 the
// line adapter's UDP protocol; `*port` 1). While a connection is installed
// the call is refused with an error box. False (nothing changed) when
// refused, cancelled, or OK on the local page with no port row focused.
bool SelectDirectConnection(int* port, TZVDConnection** current);

#pragma once
// Two frames of the Ethernet block settings windows. TFrameRele edits the
// program of one relay of an I/O block (one per relay page); the bytes are
// network/relay_program.h's. TFrameAllowedNet edits one allowed network
// (address, mask, enabled) of the DIN-rail line adapter.

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "network/ip_address.h"
#include "network/relay_program.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;

namespace Ui {
class TFrameRele;
}

class TFrameRele final : public QWidget {
 public:
  explicit TFrameRele(QWidget* owner);
  ~TFrameRele() override;

  // Relay r's five bytes of the block shown; the others untouched on store.
  void Load(std::span<const uint8_t> block, int relay);
  void Store(std::span<uint8_t> block, int relay) const;
  // The text of loop item i (0..7).
  void SetLoopText(int loop, const std::string& text);
  // The settings the controls hold.
  network::RelaySettings Settings() const;
  // Shows the groups of the chosen program and kind.
  void RefreshLayout();

  QLabel* LabelHelp = nullptr;
  QGroupBox* GroupBoxSh = nullptr;
  QListWidget* CheckListBoxShRele = nullptr;
  QGroupBox *RadioGroupReleProgramm = nullptr, *RadioGroupProgrammType = nullptr;
  QButtonGroup *Programs = nullptr, *Kinds = nullptr;
  QGroupBox *GroupBoxTimeOn = nullptr, *GroupBoxFlushOn = nullptr, *GroupBoxFlushOff = nullptr;
  QSpinBox *UpDownTimeOn = nullptr, *UpDownFlushOn = nullptr, *UpDownFlushOff = nullptr;
  QLineEdit *EditFlushOn = nullptr, *EditFlushOff = nullptr;

 private:
  std::unique_ptr<Ui::TFrameRele> ui_;
  // A loaded program number beyond the list: kept while no item is chosen.
  int loaded_program_ = -1;
};

class TFrameAllowedNet final : public QWidget {
 public:
  explicit TFrameAllowedNet(QWidget* owner);

  void Load(const IpAddress& address, const IpAddress& mask, bool enabled);
  // The typed network and mask when each is a whole address (four numbers
  // of 0..255 with dots), else none: "10.1" or "10.0.0.300" is no address.
  std::optional<IpAddress> Address() const;
  std::optional<IpAddress> Mask() const;
  bool Enabled() const;
  void SetCaption(const std::string& caption);

  QGroupBox* Caption = nullptr;
  QLineEdit *EditIP = nullptr, *EditMask = nullptr;
  QCheckBox* CheckBoxEnable = nullptr;
};

#pragma once
// The workbench's part in the master exchange, on its "Радиосеть" page. As
// a controller it searches, activates, deactivates and asks masters and
// keeps a tile (TFrameMaster) per answering master; as a station it
// answers the commands addressed to this computer with the state of
// "Подтверждать пакеты ретр.", which masters switch. The workbench hands
// over its page, the page's popup menu, a place for the check box and its
// send path through Host; nothing here reaches into the workbench.

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "radio/masters/master_messages.h"
#include "radio/packet_format.h"
#include "radio/received_packet.h"
#include "radio/send_path.h"

class QAction;
class QBoxLayout;
class QCheckBox;
class QMenu;
class QWidget;
class TFrameMaster;

class TGpnEMasters final : public QObject {
 public:
  struct Host {
    QWidget* page = nullptr;        // the tiles' parent
    QMenu* popup = nullptr;         // the page's popup menu: four items appended
    QBoxLayout* panel = nullptr;    // takes "Подтверждать пакеты ретр."
    std::function<bool()> Ready;    // sending allowed (the start-up wait over)
    std::function<bool(const TTDVE& route, std::span<uint8_t> packet, uint8_t length,
                       const radio::RETRANS_ADDR& retrans)>
        SendPacket;
    std::function<TTDVE()> DefaultSendInfo;
    std::function<void()> RunZoneDefinition;
    std::function<int()> NextTileNumber;
    std::function<std::string()> Password;
    // This computer's name and address (the system's when not set).
    radio_masters::LocalAddressLookup lookup;
    // The wait before a station answer, 0..299 ms (random when not set).
    std::function<int()> AnswerDelayMs;
    // "Получить сводный отчет" of a tile: the master's address and count.
    std::function<void(uint32_t ip, int counters)> ShowCounterRead;
  };

  TGpnEMasters(QObject* parent, Host host);
  ~TGpnEMasters() override;

  // 0 as the address asks it ("IP адрес мастера"). True when sent.
  bool SendMasterCommand(uint8_t command, uint8_t argument, uint32_t ip);
  bool SendMasterRequest(uint16_t argument, uint32_t ip);
  // 0 after its message box when the name or address is unknown.
  uint32_t GetLocalIpAddress();
  TFrameMaster* FindMasterFrame(uint32_t ip) const;
  TFrameMaster* AddMasterFrame(uint32_t ip);
  void LayoutMasterFrames();
  void ClearMasterFrames();

  void pmMasterFindClick();
  void pmMasterActivateClick() { SendMasterCommand(2, 0, 0); }
  void pmMasterDeactivateClick() { SendMasterCommand(2, 255, 0); }
  void pmMasterAskClick() { SendMasterCommand(0, 84, 0); }

  // A received type-1 message; `live` false for a packet replayed from a
  // file (its tile is updated, nothing is answered).
  void OnMasterMessage(const BUFFER_PACKET& packet, const radio::RETRANS_ADDR& via, bool live = true);

  // Another source of this computer's name and address, another answer wait.
  void SetAddressLookup(radio_masters::LocalAddressLookup lookup) { host_.lookup = std::move(lookup); }
  void SetAnswerDelay(std::function<int()> delay_ms) { host_.AnswerDelayMs = std::move(delay_ms); }

  const radio_masters::MasterTiles& model() const { return model_; }
  std::vector<TFrameMaster*> MasterFrames() const;
  // Station answers waiting for their random delay.
  int PendingAnswers() const { return pending_answers_; }

  QCheckBox* CheckBoxRecRetr = nullptr;
  QAction* pmMasterFind = nullptr;
  QAction* pmMasterActivate = nullptr;
  QAction* pmMasterDeactivate = nullptr;
  QAction* pmMasterAsk = nullptr;

 private:
  bool SendNow(radio::RequestArea& packet);
  void SyncFrames();
  void Answer(const radio_masters::MasterMessage& asked, uint8_t kind, uint32_t local, const TTDVE& route,
              const radio::RETRANS_ADDR& via);
  std::string Password() const;

  Host host_;
  radio_masters::MasterTiles model_;
  std::vector<TFrameMaster*> frames_;
  std::vector<int> shown_revision_;
  int pending_answers_ = 0;
};

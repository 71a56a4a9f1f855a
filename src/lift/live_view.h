#pragma once
// The live view of the lift's safety device ИГ or speed device ИФГЗ on the
// commissioning window's ИГ page, without a window: 350 samples of the
// device's value and signal bits (and in ИГ mode the floor counted from
// the РТО signal) taken one per timer tick, optionally recorded to a
// live-record trip log with its floor file, and the browsing of such a
// record page by page.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "lift/zfr_link.h"

class TAppendFile;

namespace lift {

inline constexpr int kLiveSamples = 350;

// The ИФГЗ value of a command 10 answer: twice the byte, full scale from 128.
inline uint8_t LiveIfgzValue(uint8_t answer) { return answer >= 128 ? 255 : static_cast<uint8_t>(answer * 2); }

class LiveView {
 public:
  LiveView();
  ~LiveView();
  LiveView(const LiveView&) = delete;
  LiveView& operator=(const LiveView&) = delete;

  ZfrLink* link = nullptr;
  std::array<uint8_t, kLiveSamples> values{}, flags{}, floors{};
  int position = kLiveSamples;   // kLiveSamples: idle
  int browse = -kLiveSamples;
  bool ig = true;
  bool paused = false;
  bool loop = false;             // run on in a circle
  bool record = false;           // "Записывать в файл"
  bool up = true;                // the cab goes up
  int current_floor = 1;
  // The record and its floor file.
  std::string record_path, floor_path;

  bool Running() const { return position < kLiveSamples; }
  void Start();
  void Stop();
  enum class TickResult { kIdle, kNoAnswer, kSample, kStopped };
  // One sample; kStopped when it was the 350th without run-on.
  TickResult Tick();
  void OpenRecord();
  void CloseRecord();
  bool RecordOpen() const;
  void SetRecord(bool on);

  bool RecordExists() const;
  // A page of the record at the browse position; records read.
  int LoadPage();
  int BrowseToEnd();
  int BrowseToStart();

 private:
  void ClearBuffers();
  bool first_sample_ = true;
  bool last_rto_ = false;
  std::unique_ptr<TAppendFile> record_file_, floor_file_;
};

}  // namespace lift

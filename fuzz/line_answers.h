#pragma once
// A controller connection whose line devices answer from the fuzz input:
// every line exchange takes three bytes (answered when the first is odd,
// then answer 1 and answer 2); once the input is used up nothing answers.
// A list exchange takes one such triple for all its pairs and then two
// bytes for each pair's answers. Block transfers are not answered. The
// data byte sent with each command is kept for the checks of a target.
// Used by the fuzz targets of the line-device windows' cores.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "link/controller_connection.h"

namespace fuzzline {

class LineAnswers final : public TZVDConnection {
 public:
  LineAnswers(const uint8_t* data, size_t size) : data_(data), size_(size) { ForgetSent(); }

  bool ReadBlock(uint8_t, uint8_t*, int32_t, int32_t) override { return false; }
  bool WriteBlock(uint8_t, const uint8_t*, int32_t, int32_t) override { return false; }
  bool Transact(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t) override { return false; }
  bool DirectLineCommand(uint8_t, uint8_t, uint8_t, uint16_t*, uint16_t*) override { return false; }
  bool SetPortString(const std::string&) override { return true; }
  bool Open() override { return true; }
  bool Close() override { return true; }
  bool Connect() override {
    connected_ = 1;
    return true;
  }

  bool LineExchange(uint8_t, uint8_t data, uint8_t command, uint8_t, uint8_t* a1, uint8_t* a2, int32_t,
                    int32_t) override {
    Sent(data, command);
    return Next(command, a1, a2);
  }
  bool LineExchangeCrc(uint8_t, uint8_t data, uint8_t command, uint8_t, uint8_t* a1, uint8_t* a2, int32_t,
                       int32_t) override {
    Sent(data, command);
    return Next(command, a1, a2);
  }
  bool LineExchangeList(uint8_t, uint8_t, const uint8_t*, int32_t pair_count, uint8_t* answers, int32_t,
                        int32_t) override {
    uint8_t unused1 = 0, unused2 = 0;
    if (!Next(0, &unused1, &unused2)) return false;
    for (int32_t i = 0; i < pair_count; ++i) {
      if (at_ + 2 > size_) return false;
      answers[2 * i] = data_[at_];
      answers[2 * i + 1] = data_[at_ + 1];
      at_ += 2;
    }
    return true;
  }

  size_t exchanges() const { return exchanges_; }
  bool used_up() const { return at_ + 3 > size_; }
  // The data byte of the last single exchange with `command` (-1: none yet).
  int LastDataOf(uint8_t command) const { return last_data_[command]; }
  void ForgetSent() { std::fill(std::begin(last_data_), std::end(last_data_), -1); }
  // `command` is always answered, with 0 and 0 once the input is used up
  // (a device whose poll never fails, so that a run is not spent waiting).
  void AlwaysAnswer(uint8_t command) { always_[command] = true; }

 private:
  void Sent(uint8_t data, uint8_t command) { last_data_[command] = data; }

  bool Next(uint8_t command, uint8_t* a1, uint8_t* a2) {
    ++exchanges_;
    if (at_ + 3 > size_) {
      if (!always_[command]) return false;
      *a1 = *a2 = 0;
      return true;
    }
    const bool answered = (data_[at_] & 1) || always_[command];
    *a1 = data_[at_ + 1];
    *a2 = data_[at_ + 2];
    at_ += 3;
    return answered;
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  size_t exchanges_ = 0;
  int last_data_[256] = {};
  bool always_[256] = {};
};

}  // namespace fuzzline

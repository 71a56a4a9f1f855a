/*
 * Writes a firmware image into a radio block, one flash packet at a time, and then restarts the
 * block. QueueProgramming checks the image and queues an 'F' task; each ProgramBlockStep call
 * sends the block that task.programStep names, or the restart packet once the steps pass the
 * image's end. The step is not advanced here, so calling again with the same step repeats the
 * block.
 */
#include "radio/radio_programming.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "radio/radio_requests.h"

namespace radio {

namespace {

std::string ProgrammingHex4(uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v);
  return text;
}

}  // namespace

// Bytes past the image's end stay 0xFF, so the last block is always full size. The 64-bit offset
// cannot wrap for a large block number.
std::array<uint8_t, kProgramBlockBytes> FirmwareImage::Block(uint32_t n) const {
  std::array<uint8_t, kProgramBlockBytes> block;
  block.fill(0xFF);
  const uint64_t from = static_cast<uint64_t>(n) * kProgramBlockBytes;
  for (uint32_t i = 0; i < kProgramBlockBytes; ++i) {
    const uint64_t at = from + i;
    if (at < length && at < bytes.size()) block[i] = bytes[at];
  }
  return block;
}

// The buffer keeps its size and is only overwritten with 0xFF. Clearing loaded makes
// QueueProgramming return null.
void FirmwareImage::Forget() {
  std::fill(bytes.begin(), bytes.end(), 0xFF);
  length = 0;
  file.clear();
  loaded = false;
}

RadioProgrammer::RadioProgrammer(
    RadioTaskQueue& tasks, std::function<bool(const TTDVE&, std::span<uint8_t>, uint8_t, const RETRANS_ADDR&)> send)
    : tasks_(tasks), send_(std::move(send)) {}

// Returns null without a message when no image is loaded, and after calling Refuse when it does
// not fit. Otherwise the queue takes ownership and the pointer is only borrowed.
RF_TASK* RadioProgrammer::QueueProgramming(const TTDVE& route, const RETRANS_ADDR& retrans, uint32_t id,
                                           uint16_t base, const std::string& text) {
  if (!image.loaded) return nullptr;
  // Blocks past the top of the flash would wrap onto its start (the loader).
  if (!image.FitsAbove(base)) {
    if (Refuse)
      Refuse("Прошивка длиной " + std::to_string(image.length) + " байт не помещается во FLASH с адреса 0x" +
             ProgrammingHex4(base) + "...");
    return nullptr;
  }
  auto task = std::make_unique<RF_TASK>(route, retrans, tasks_.Tick ? tasks_.Tick() : 0);
  task->text = text.substr(0, 127);
  task->packet[0] = 45;
  task->packet[1] = 'F';
  // The identifier goes low byte first: 0x012345 becomes 45 23 01.
  task->packet[2] = static_cast<uint8_t>(id & 0xFF);
  task->packet[3] = static_cast<uint8_t>((id >> 8) & 0xFF);
  task->packet[4] = static_cast<uint8_t>((id >> 16) & 0xFF);
  task->packet[5] = 0;
  task->programBase = base;
  return &tasks_.AddTask(std::move(task));
}

void RadioProgrammer::ProgramBlockStep(RF_TASK& task, const TTDVE& route) {
  if (task.Finished()) return;
  const uint32_t id = task.Addressee();
  const uint32_t blocks = image.BlockCount();
  if (task.Type() == 'F' && static_cast<uint64_t>(task.programStep) * kProgramBlockBytes < image.length) {
    const uint32_t step = task.programStep;
    const auto address = static_cast<uint16_t>(task.programBase + step * kProgramBlockBytes);
    const auto block = image.Block(step);
    // Built in a local area, so task.packet keeps its 'F' form for the following steps.
    RequestArea p{};
    BuildProgrammingPacket(p, id, address, block, step, tasks_.password);
    ++task.tries;
    if (Log) {
      Log("Посылка пакета программирования...Пакет номер: " + std::to_string(step) + " из " + std::to_string(blocks) +
          " Попытка:" + std::to_string(task.tries));
      Log("Адрес во Flash: 0x" + ProgrammingHex4(address));
    }
    if (SetReceiverPeriod) SetReceiverPeriod(route, 20);
    if (Sleep) Sleep(50);
    if (send_) send_(route, p, p[0], task.retrans);
    task.lastRoute = route;
    const uint32_t now = tasks_.Tick ? tasks_.Tick() : 0;
    task.state = RF_TASK::kSent;
    // Zero means not sent yet; repeats keep the first time.
    if (task.firstSendTick == 0) task.firstSendTick = now;
    task.lastSendTick = now;
    if (task.tile) {
      // Counts the blocks before this one: step 50 of 200 shows 25%.
      const uint32_t percent = blocks ? step * 100 / blocks : 100;
      task.tile->picture = TaskPicture::Working;
      task.tile->hint = task.text + " " + std::to_string(percent) + "%" + "\nПослан пакет " + std::to_string(step) +
                        " из " + std::to_string(blocks) + "...Попытка " + std::to_string(task.tries);
      task.tile->progress = static_cast<int>(percent);
      task.tile->info = std::to_string(percent) + "%";
    }
    if (tasks_.TilesChanged) tasks_.TilesChanged();
    return;
  }
  // Tries spent on blocks must not count against the restart. The type is tested before
  // BuildRestartPacket rewrites task.packet.
  if (task.Type() == 'F') task.tries = 0;
  BuildRestartPacket(task.packet, id, tasks_.password);
  if (Log) Log("Посылка пакета перепрограммирования... Попытка:" + std::to_string(task.tries + 1));
  if (send_) send_(route, task.packet, task.packet[0], task.retrans);
  task.lastRoute = route;
  if (task.tile) {
    task.tile->progress = -1;
    task.tile->info.clear();
  }
  // Counted once per attempt; at most kMaxTries of them.
  tasks_.MarkTaskAttempt(task, "\nПослан пакет перезапуска...\nПопытка " + std::to_string(task.tries + 1));
  // Comes after MarkTaskAttempt, so a task that is no longer pending keeps its picture.
  if (task.tile && task.Pending()) task.tile->picture = TaskPicture::Restart;
}

}  // namespace radio

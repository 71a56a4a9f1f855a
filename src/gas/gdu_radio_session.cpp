/*
 * Keeps the lists of sensor and indication modules up to date from radio packets and turns
 * operator actions into workbench tasks. HandlePacket takes the incoming traffic and picks a
 * branch by the type byte. Reading the dates is a loop spread over calls: ReadVerificationDates
 * queues block 0 and sets state, then each EPROM answer of the current module lists its dates and
 * queues the next block. While state is nonzero, SecondTick sends no search.
 */
#include "gas/gdu_radio_session.h"

#include "foundation/number_text.h"

namespace gas {

namespace {

constexpr uint8_t kDateBlockBytes = 32;

}  // namespace

GduRadioSession::GduRadioSession(GduWorkbench* workbench) : workbench_(workbench) {
  // The callback holds this, so the session must stay at one address: the stream of a copy would
  // still call the first session.
  stream_.sender = [this](BLOCK_ID id, uint8_t control, std::span<const uint8_t> data) {
    if (workbench_) workbench_->SendStreamPacket(id, control, data);
  };
}

// The pointer leads into the vector, so a later push_back or DeleteSensor can leave it dangling;
// use it at once and do not keep it.
GduSensorModule* GduRadioSession::FindSensor(BLOCK_ID id) {
  for (auto& m : sensors_)
    if (m.id.Value() == id.Value()) return &m;
  return nullptr;
}

GduKioModule* GduRadioSession::FindKio(BLOCK_ID id) {
  for (auto& m : kios_)
    if (m.id.Value() == id.Value()) return &m;
  return nullptr;
}

void GduRadioSession::DeleteSensor(BLOCK_ID id) {
  for (auto it = sensors_.begin(); it != sensors_.end(); ++it)
    if (it->id.Value() == id.Value()) {
      sensors_.erase(it);
      // erase invalidates the iterator, so the loop must not go on.
      return;
    }
}

void GduRadioSession::DeleteKio(BLOCK_ID id) {
  for (auto it = kios_.begin(); it != kios_.end(); ++it)
    if (it->id.Value() == id.Value()) {
      kios_.erase(it);
      return;
    }
}

// Null drops the current module and ends a date read: with state back at 0, a late answer no
// longer queues a block.
void GduRadioSession::SetCurrent(const BLOCK_ID* id) {
  has_current_ = id != nullptr;
  if (id) current_ = *id;
  if (!id) state = 0;
}

void GduRadioSession::HandlePacket(std::span<const uint8_t> packet, uint32_t now_ms) {
  if (packet.size() < 2) return;
  switch (packet[1]) {
    case kGduSensorPacket:
      if (const auto y = ReadGduSensorPacket(packet)) {
        GduSensorModule* m = FindSensor(y->id);
        if (!m) {
          sensors_.push_back({y->id, {}, {}});
          m = &sensors_.back();
        }
        m->packet = y->kept;
      }
      break;
    case kGduKioStatePacket:
      if (const auto k = ReadGduKioStatePacket(packet)) {
        GduKioModule* m = FindKio(k->id);
        if (!m) {
          kios_.push_back({k->id, {}, {}});
          m = &kios_.back();
        }
        m->leds = k->leds;
      }
      break;
    case kGduAckPacket:
      if (const auto a = ReadGduAckPacket(packet); a && a->request_type == 'E') {
        // The acknowledgement carries the old identifier, which the entry still has as its id; a
        // zero pending means no change is waiting.
        if (GduSensorModule* m = FindSensor(a->id); m && m->pending.Value() != 0) {
          m->id = m->pending;
          m->pending = {};
        }
        if (GduKioModule* m = FindKio(a->id); m && m->pending.Value() != 0) {
          m->id = m->pending;
          m->pending = {};
        }
      }
      break;
    case kGduStreamPacket: stream_.HandlePacket(packet, now_ms); break;
    case kGduEpromPacket: {
      const auto e = ReadGduEpromPacket(packet);
      if (!e || !has_current_ || e->id.Value() != current_.Value()) break;
      // Any answer of the current module while the dates are read counts
      // as the next block.
      if (state >= kDateReadFirst && state <= kDateReadFirst + 3) {
        // Saved because ListDates resets state to 0. With state 6 the answer lists block 0, queues
        // block 1 and sets 7; with 9 nothing is queued and state stays 0.
        const int step = state;
        ListDates(*e);
        // Blocks 1..3 of the table follow block 0; the read counts as made
        // whether or not the workbench could queue it (it reports that).
        if (step < kDateReadFirst + 3 && workbench_) {
          const int block = step - kDateReadFirst + 1;
          workbench_->QueueEpromRead(current_, static_cast<uint8_t>(kGduDateTableAddress + block * kDateBlockBytes),
                                     kDateBlockBytes);
          state = step + 1;
        }
      }
      eprom_lines_.push_back("Содержимое EPROM:");
      unsigned address = e->address;
      for (uint8_t b : e->bytes) {
        eprom_lines_.push_back(foundation::CFormat("EPROM[%u]=0x%02X (%u)", address, b, b));
        ++address;
      }
      break;
    }
    default: break;
  }
}

void GduRadioSession::ListDates(const GduEpromBytes& answer) {
  for (const auto& rec : GduValidDateRecords(answer.bytes)) date_lines_.push_back("Поверка: " + GduDateRecordText(rec));
  state = 0;
}

void GduRadioSession::SecondTick() {
  if (forbid_search || state != 0) return;
  // The fifth permitted call sends the request. The counter keeps its value while the search is
  // held back.
  if (++search_counter_ < kSearchEverySeconds) return;
  search_counter_ = 0;
  if (workbench_) workbench_->SendDynamentRequest(BLOCK_ID{0, 0}, GduCommand::Search);
}

std::string GduRadioSession::ChangeThreshold(BLOCK_ID id, const std::string& text) {
  if (!workbench_) return "";
  const GduThresholdEntry entry = ReadGduThreshold(text);
  if (entry.outcome == GduThresholdEntry::Refuse) return entry.message;
  if (entry.outcome == GduThresholdEntry::Ignore) return "";
  const uint8_t data[] = {entry.byte};
  // The zero identifier at the end means that no packet from a new identifier completes this task.
  workbench_->QueueEpromWrite(id, kGduThresholdAddress, data, "Изменение порога ДГ", BLOCK_ID{});
  return "";
}

bool GduRadioSession::ChangeIdentifier(BLOCK_ID old_id, BLOCK_ID new_id) {
  if (!workbench_ || old_id.Value() == new_id.Value()) return false;
  const auto record = GduIdRecord(new_id);
  workbench_->QueueEpromWrite(old_id, kGduIdRecordAddress, record, "Изменение серийного номера ЗУТ или КИО", new_id);
  if (GduSensorModule* m = FindSensor(old_id)) m->pending = new_id;
  if (GduKioModule* m = FindKio(old_id)) m->pending = new_id;
  return true;
}

bool GduRadioSession::AddVerificationDate(int day, int month, int year) {
  if (!workbench_ || !has_current_) return false;
  return workbench_->QueueParamWrite(current_, kGduDateParam, GduDateParamValue(GduDateRecord(day, month, year)));
}

bool GduRadioSession::ReadVerificationDates() {
  if (!workbench_ || !has_current_) return false;
  workbench_->QueueEpromRead(current_, kGduDateTableAddress, kDateBlockBytes);
  // ListDates only appends, so the lines of an earlier read must go first.
  date_lines_.clear();
  state = kDateReadFirst;
  return true;
}

}  // namespace gas

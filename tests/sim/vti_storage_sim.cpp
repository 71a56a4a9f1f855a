/*
 * Answers the storage commands of a simulated ВТИ from plain in-memory containers. Answer takes
 * one whole request, switches on its first byte and returns a sealed frame, or nothing when the
 * request stays unanswered. Line does the same job for units behind the controller, with a
 * separate memory, pointer and loader log per address. Two exchanges depend on order: 0xFE must
 * arm a sector before 0xFF can write it, and 0xF6 must come before 0xF7 blocks are taken.
 */
#include "sim/vti_storage_sim.h"

#include <algorithm>

namespace sim {

namespace {

// The added byte brings the sum of the whole frame to 0 modulo 256: {0xFF, 0} gets 0x01, {0xF6}
// gets 0x0A.
std::vector<uint8_t> StorageFrame(std::vector<uint8_t> bytes) {
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  bytes.push_back(static_cast<uint8_t>(0x100 - sum));
  return bytes;
}

// Bytes 1 to 4, least significant first: 00 02 00 00 is sector 512. The top byte is widened before
// its shift, since shifting it as an int could reach the sign bit.
uint32_t Sector32(const std::vector<uint8_t>& r) {
  return static_cast<uint32_t>(r[1] | r[2] << 8 | r[3] << 16) | static_cast<uint32_t>(r[4]) << 24;
}

}  // namespace

VtiStorageSim::VtiStorageSim() : eeprom(65536, 0xFF) {
  // An empty panel list: the end mark at entry 0.
  eeprom[256] = 0xFF;
}

// Entries are 8 bytes each from address 256, so entry 255, the last a request byte can name, ends
// at 2303.
std::array<uint8_t, 8> VtiStorageSim::Entry(int index) const {
  std::array<uint8_t, 8> e{};
  std::copy_n(eeprom.begin() + 256 + 8 * index, 8, e.begin());
  return e;
}

// Pads with zeros or cuts to exactly 512 bytes; the 0xFD answer copies a stored sector as it is
// and needs that size.
void VtiStorageSim::PutSector(uint32_t n, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> sector(512, 0);
  std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), 512), sector.begin());
  sectors[n] = sector;
}

// Indexes the request without checking its length, so the caller must pass a whole one: 0xFF reads
// up to byte 512, 0xF7 up to byte 64.
std::vector<uint8_t> VtiStorageSim::Answer(const std::vector<uint8_t>& r) {
  switch (r[0]) {
    case 0xEE: {
      const uint16_t a = static_cast<uint16_t>(r[1] | r[2] << 8);
      std::vector<uint8_t> out{0xEE, r[1], r[2]};
      // The cast wraps the address at 64 KiB: a read at 0xFFF0 takes its last 16 bytes from
      // address 0 on.
      for (int i = 0; i < 32; ++i) out.push_back(eeprom[static_cast<uint16_t>(a + i)]);
      return StorageFrame(out);
    }
    case 0xEF: {
      const uint16_t a = static_cast<uint16_t>(r[1] | r[2] << 8);
      for (int i = 0; i < 32; ++i) eeprom[static_cast<uint16_t>(a + i)] = r[3 + static_cast<size_t>(i)];
      return StorageFrame({0xEF, r[1], r[2]});
    }
    case 0xDC: {
      if (entries_unanswered.count(r[1])) return {};
      std::vector<uint8_t> out{0xDC, r[1]};
      const auto e = Entry(r[1]);
      out.insert(out.end(), e.begin(), e.end());
      return StorageFrame(out);
    }
    case 0xDD:
      std::copy_n(r.begin() + 2, 8, eeprom.begin() + 256 + 8 * r[1]);
      return StorageFrame({0xDD, r[1], 1});
    case 0xFB:
      return StorageFrame({0xFB, static_cast<uint8_t>(sector_count), static_cast<uint8_t>(sector_count >> 8),
                           static_cast<uint8_t>(sector_count >> 16), static_cast<uint8_t>(sector_count >> 24)});
    case 0xFC:
      return StorageFrame({0xFC, static_cast<uint8_t>(write_pointer), static_cast<uint8_t>(write_pointer >> 8), 0, 0});
    case 0xFD: {
      const uint32_t n = Sector32(r);
      reads.push_back(n);
      std::vector<uint8_t> out{0xFD, r[1], r[2], r[3], r[4]};
      const auto found = sectors.find(n);
      // A failed read or an unwritten sector still carries 512 zero bytes, so the answer keeps its
      // 519 bytes and the status stays next to last.
      if (read_status == 0 && found != sectors.end())
        out.insert(out.end(), found->second.begin(), found->second.end());
      else
        out.resize(out.size() + 512, 0);
      out.push_back(read_status);
      return StorageFrame(out);
    }
    case 0xFE:
      // A refused 0xFE also cancels a sector armed earlier.
      armed_ = write_status == 0;
      armed_sector_ = Sector32(r);
      return StorageFrame({0xFE, write_status});
    case 0xFF: {
      if (!armed_) return StorageFrame({0xFF, 1});
      // One 0xFE pays for one data frame; a second 0xFF without a new 0xFE gets status 1.
      armed_ = false;
      std::vector<uint8_t> sector(r.begin() + 1, r.begin() + 513);
      // The answer still reports success, so only reading the sector back shows the changed bit.
      if (write_flips > 0) {
        --write_flips;
        sector[100] = static_cast<uint8_t>(sector[100] ^ 0x01);
      }
      sectors[armed_sector_] = sector;
      written.push_back(armed_sector_);
      return StorageFrame({0xFF, 0});
    }
    case 0xF6:
      firmware_started = true;
      // Blocks start at image address 512, so the space before them is filled and block k lands at
      // 512 + 64 * k.
      firmware.assign(512, 0xFF);
      return StorageFrame({0xF6});
    case 0xF7:
      if (!firmware_started) return {};
      firmware.insert(firmware.end(), r.begin() + 1, r.begin() + 65);
      ++firmware_blocks;
      return StorageFrame({0xF7, 0, 0, 0});
    case 0xFA:
      firmware_ended = firmware_started;
      return StorageFrame({0xFA});
    default: return {};
  }
}

// Returns whether the sub-command was carried out. Only 0x67 and 0x0D set result2; otherwise the
// caller's value stays.
bool VtiStorageSim::Line(uint8_t address, uint8_t sub, uint8_t data, uint8_t& result2) {
  std::vector<uint8_t>& memory = slave[address];
  if (memory.empty()) memory.assign(65536, 0xFF);
  uint16_t& pointer = slave_pointer[address];
  switch (sub) {
    // 0x66 with 0x12 sets 0x1200, then 0x67 with 0x34 makes it 0x1234 and reads that byte. 0x68
    // writes there and does not advance the pointer.
    case 0x66: pointer = static_cast<uint16_t>(data << 8); return true;
    case 0x67:
      pointer = static_cast<uint16_t>((pointer & 0xFF00) | data);
      result2 = memory[pointer];
      return true;
    case 0x68: memory[pointer] = data; return true;
    case 0x0D: result2 = tk_result; return true;
    case 0x81:
      loaded[address].clear();
      loader_subs[address].push_back(sub);
      return true;
    case 0x82:
    case 0x83:
      loader_subs[address].push_back(sub);
      // A refused byte is logged as heard but not stored, so a repeat of it does not leave a
      // double in the image.
      if (byte_refusals > 0) {
        --byte_refusals;
        return false;
      }
      loaded[address].push_back(data);
      return true;
    case 0xF7:
      loader_subs[address].push_back(sub);
      loader_ended[address] = true;
      return true;
    default: return false;
  }
}

}  // namespace sim

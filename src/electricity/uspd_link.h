#pragma once
// The USPD data concentrator's frames, in which every request to a CE6827M1
// or CE6828 meter travels and every answer comes back: a record of the
// payload's length, the frame type and six header bytes, the payload and a
// CRC-8 (polynomial 0xB5), sent after seven 0x00 bytes and 02 02 with the
// bytes 02, 03 and 16 escaped by a 16, and ended by 03. TUspdConnection
// builds and checks the frames over an abstract byte channel and hands the
// meter protocol the bare bytes; TUspdZvdConnection is that channel over
// the byte channel of a controller connection. Failures are thrown as
// UspdException and remembered as a one-byte code with its text.

#include <cstddef>
#include <cstdint>
#include <string>

class TZVDConnection;

namespace electricity {

// CRC-8, polynomial 0xB5, most significant bit first, from 0, no
// reflection, no final XOR ("123456789" gives 0x57).
uint8_t UspdCrc8(const uint8_t* bytes, size_t count);

// The failure codes: 0 none, 1 a frame of the wrong form (or beyond the
// buffers), 2 the receive count failed, 3 reading failed, 4 writing failed,
// 5 no answer within the time-out, 6 a CRC error.
class UspdException {
 public:
  explicit UspdException(uint8_t code) : code_(code) {}
  uint8_t code() const { return code_; }
  const std::string& text() const { return text_; }

 private:
  uint8_t code_;
  std::string text_;
};

inline constexpr size_t kUspdBufferSize = 100;

class TUspdConnection {
 public:
  // The request header: byte 2, the frame type (5 bits), bytes 4..7 (byte
  // 3 is always 0).
  TUspdConnection(uint8_t byte2, uint8_t frameType, uint8_t byte4, uint8_t byte5, uint8_t byte6, uint8_t byte7);
  virtual ~TUspdConnection() = default;
  TUspdConnection(const TUspdConnection&) = delete;
  TUspdConnection& operator=(const TUspdConnection&) = delete;

  void SetHeader(uint8_t byte2, uint8_t frameType, uint8_t byte4, uint8_t byte5, uint8_t byte6, uint8_t byte7);
  // Sends the payload in one frame (an unread rest of the last reply is
  // dropped); returns n. Throws UspdException (LastError set).
  size_t Write(const uint8_t* payload, size_t n);
  // Takes up to n bytes of the reply, receiving a new frame when the last
  // one was taken completely; returns the reply bytes still unread.
  // Throws UspdException (LastError set).
  size_t Read(uint8_t* buffer, size_t n);
  // Takes the unread rest of the reply (receiving a new frame when the last
  // one was taken completely) into `buffer`, at most `room` bytes; the
  // count taken. Throws UspdException (LastError set).
  size_t ReadReply(uint8_t* buffer, size_t room);
  // The text of LastError; for codes 2..4 followed by "; " and the
  // channel's detail.
  std::string ErrorText();
  // The channel's port has gone from the system since it was opened (a
  // pulled adapter, a converter that closed): asking again is of no use
  // until the port is opened afresh.
  virtual bool ChannelLost() { return false; }

  uint8_t LastError = 0;
  uint32_t TimeOut = 300;
  uint8_t HeaderByte6 = 0;
  uint8_t HeaderByte7 = 0;
  // The last reply's header (kept, never compared with the request).
  uint8_t ReplyFrameType = 0;
  size_t ReplyHeaderLength = 0;
  uint8_t ReplyHeader[8] = {};

 protected:
  virtual bool WriteBytes(const uint8_t* bytes, size_t n) = 0;
  virtual bool ReadBytes(uint8_t* buffer, size_t n) = 0;
  virtual bool GetInCount(size_t* n) = 0;
  virtual std::string GetLinkErrorText() = 0;

 private:
  void SendFrame();
  void ReceiveFrame();

  uint8_t header_[8] = {};  // bytes 2..5 used; 6 and 7 are the public fields
  uint8_t frame_type_ = 0;
  uint8_t send_[kUspdBufferSize] = {};
  size_t send_length_ = 0;
  uint8_t data_[kUspdBufferSize] = {};
  size_t data_length_ = 0;
  size_t read_position_ = 0;
};

// The channel over the byte channel of a controller connection (a raw
// serial connection, or a controller whose line adapter passes the bytes
// on).
class TUspdZvdConnection final : public TUspdConnection {
 public:
  TUspdZvdConnection(TZVDConnection* connection, uint8_t byte2, uint8_t frameType, uint8_t byte4, uint8_t byte5,
                     uint8_t byte6, uint8_t byte7);
  bool ChannelLost() override;

 protected:
  bool WriteBytes(const uint8_t* bytes, size_t n) override;
  bool ReadBytes(uint8_t* buffer, size_t n) override;
  bool GetInCount(size_t* n) override;
  std::string GetLinkErrorText() override;

 private:
  TZVDConnection* connection_;
};

}  // namespace electricity

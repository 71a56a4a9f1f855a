#pragma once
// SERIAL_LOG: the exchange journal of a device window. A text file to which
// the window appends one time-stamped line per event and one per byte sent to
// or received from its device, so that a request and its answer read as two
// columns:
//
//   12:03:07:0045:  Передача блока...
//   12:03:07:0046:   01   >
//   12:03:07:0046:   03   >
//   12:03:07:0071:        <  01
//
// Every line starts with the local time "hh:mm:ss:mmmm:  " and ends with
// CR LF; each line (or each run of byte lines) goes into the file at once.
// Past its bound the journal turns over to "<name>.1" (sys::LogFile). Writes
// do nothing while the journal is off or its file is not open; write errors
// are not reported.
// One thread (the one that drives the device) writes a journal.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/record_file.h"

class QWidget;

class SERIAL_LOG {
 public:
  // Stores the name; the file is not opened.
  explicit SERIAL_LOG(const std::string& file_name);
  ~SERIAL_LOG();
  SERIAL_LOG(const SERIAL_LOG&) = delete;
  SERIAL_LOG& operator=(const SERIAL_LOG&) = delete;

  // Closes the stream, then opens the file for appending (created when
  // missing, readable and writable by all) unless the name is empty. The
  // journal is on exactly when the file opened. Returns on.
  bool open();
  // Closes the stream; off.
  void close();
  // open() for true, close() for false.
  void enable(bool flag);
  // Deletes the file: remembers on, closes, deletes, waits 1000 ms and opens
  // again when the journal was on.
  void clear();
  // When the file exists: opens the text viewer window on it (modeless)
  // when the main window has one (services::MainWindow), otherwise hands the file to
  // the desktop's program (sys::OpenDocument: xdg-open or $ORMIX_OPENER).
  void show(QWidget* owner, const std::string& caption);

  // One line with the text (which may be empty: a line with the time only).
  void write_line(const char* text);
  void write_text(const std::string& text);
  // One line for one byte sent (left column) or received (right column).
  void write_out_byte(uint8_t byte);
  void write_in_byte(uint8_t byte);
  // One line per byte, in order.
  void write_out_bytes(const uint8_t* bytes, size_t count);
  void write_in_bytes(const uint8_t* bytes, size_t count);

  const std::string& file_name() const { return file_name_; }
  bool on() const { return on_ != 0; }

  // Byte lines also show the byte as a character (bytes below 0x20 as a
  // blank). Set directly by the owner; off: hex only.
  uint8_t show_characters = 0;

  // The items of the byte lines (without the time prefix), for the formats
  // above.
  static std::string OutByteItem(uint8_t byte, bool characters);
  static std::string InByteItem(uint8_t byte, bool characters);
  // "hh:mm:ss:mmmm:  " of the current local time.
  static std::string TimePrefix();

 private:
  bool writable() const;
  void put_line(const std::string& item);
  void put_text(const std::string& text);

  std::string file_name_;
  uint8_t on_ = 0;
  sys::LogFile file_;
};


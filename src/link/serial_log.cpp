/*
 * Turns the events and bytes of a device exchange into time-stamped text lines and appends them to
 * a file its owner switches on and off. The public writers test writable() first and drop their
 * data when it fails; they then build the lines from TimePrefix and the item formatters and pass
 * them to put_text, the one place that appends. put_line and put_text test nothing themselves, so
 * a new caller has to do it.
 */
#include "link/serial_log.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdio>
#include <ctime>
#include <utility>

#include "platform/process.h"
#include "platform/ticks.h"
#include "services/main_window_services.h"

SERIAL_LOG::SERIAL_LOG(const std::string& file_name) : file_name_(file_name), file_(file_name) {}

SERIAL_LOG::~SERIAL_LOG() = default;

bool SERIAL_LOG::open() {
  // Closing and clearing the flag come before the name test, so a journal without a name ends up
  // off.
  file_.Close();
  on_ = 0;
  if (file_name_.empty()) return false;
  // A missing file is made with mode 0666 less the umask: readable and
  // writable by all, as the journal should be.
  on_ = file_.Open() ? 1 : 0;
  return on_ != 0;
}

void SERIAL_LOG::close() {
  file_.Close();
  on_ = 0;
}

void SERIAL_LOG::enable(bool flag) {
  if (flag) {
    open();
  } else {
    close();
  }
}

void SERIAL_LOG::clear() {
  // Read before close(), which resets the flag.
  const bool was_on = on_ != 0;
  close();
  if (!file_name_.empty()) {
    std::remove(file_name_.c_str());
    // The turned-over copy goes too, or older lines would outlive the clearing.
    std::remove(sys::RotatedLogName(file_name_).c_str());
  }
  // Blocks the calling thread for the full second, even when the journal was off.
  sys::Sleep(1000);
  if (was_on) open();
}

void SERIAL_LOG::show(QWidget* owner, const std::string& caption) {
  struct stat info {};
  // The on flag is not asked: a journal switched off can still be shown.
  if (file_name_.empty() || ::stat(file_name_.c_str(), &info) != 0) return;
  if (!services::MainWindow().ShowTextFile(owner, file_name_, caption)) {
    // No viewer window in this program: the desktop's program for text
    // files shows the journal.
    sys::OpenDocument(file_name_);
  }
}

std::string SERIAL_LOG::TimePrefix() {
  struct timeval now {};
  gettimeofday(&now, nullptr);
  struct tm local {};
  time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  char text[32];
  // Milliseconds fill a four-digit field: 45678 us gives 45, written "0045".
  std::snprintf(text, sizeof text, "%02d:%02d:%02d:%04d:  ", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(now.tv_usec / 1000));
  return text;
}

std::string SERIAL_LOG::OutByteItem(uint8_t byte, bool characters) {
  char text[32];
  if (characters) {
    // A control byte such as CR would break the line, so a blank stands in: 0x0D gives " 0D   >
    // ", the same as the hex-only form.
    std::snprintf(text, sizeof text, " %02X %c >  ", byte, byte < 0x20 ? ' ' : static_cast<char>(byte));
  } else {
    std::snprintf(text, sizeof text, " %02X   >  ", byte);
  }
  return text;
}

std::string SERIAL_LOG::InByteItem(uint8_t byte, bool characters) {
  char text[32];
  if (characters) {
    // Six leading blanks put "<" in the column where sent bytes have ">".
    std::snprintf(text, sizeof text, "      <  %02X %c", byte, byte < 0x20 ? ' ' : static_cast<char>(byte));
  } else {
    std::snprintf(text, sizeof text, "      <  %02X", byte);
  }
  return text;
}

bool SERIAL_LOG::writable() const { return on_ != 0 && file_.IsOpen(); }

void SERIAL_LOG::put_text(const std::string& text) {
  [[maybe_unused]] const bool written = file_.Append(text);
}

void SERIAL_LOG::put_line(const std::string& item) {
  std::string line = TimePrefix();
  line += item;
  line += "\r\n";
  put_text(line);
}

void SERIAL_LOG::write_line(const char* text) {
  if (!writable()) return;
  // Building a std::string from a null pointer is undefined, so null becomes an empty item.
  put_line(text != nullptr ? std::string(text) : std::string());
}

void SERIAL_LOG::write_text(const std::string& text) {
  if (!writable()) return;
  put_line(text);
}

void SERIAL_LOG::write_out_byte(uint8_t byte) {
  if (!writable()) return;
  put_line(OutByteItem(byte, show_characters != 0));
}

void SERIAL_LOG::write_in_byte(uint8_t byte) {
  if (!writable()) return;
  put_line(InByteItem(byte, show_characters != 0));
}

void SERIAL_LOG::write_out_bytes(const uint8_t* bytes, size_t count) {
  if (!writable() || bytes == nullptr) return;
  std::string text;
  // Each byte is stamped as its line is built, so the times are those of logging, not of the
  // transfer.
  for (size_t i = 0; i < count; ++i) text += TimePrefix() + OutByteItem(bytes[i], show_characters != 0) + "\r\n";
  put_text(text);
}

void SERIAL_LOG::write_in_bytes(const uint8_t* bytes, size_t count) {
  if (!writable() || bytes == nullptr) return;
  std::string text;
  for (size_t i = 0; i < count; ++i) text += TimePrefix() + InByteItem(bytes[i], show_characters != 0) + "\r\n";
  put_text(text);
}

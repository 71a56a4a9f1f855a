#pragma once
// The instrument classes whose address rules live with the registry: the
// meters, heat calculators and panels of types 1..14, 20 and 23..25. Each
// checks its address text when it is set, parses it into the numbers that its
// window and link test use, and gives the search range and stepping.
//
// A refused text is kept as the address (the property dialog shows what the
// operator typed and the registry keeps it), marked invalid with the rule's
// message; the parsed numbers change only when a text is accepted, so they
// always hold the last valid address.

#include <cstdint>
#include <string>

#include "instruments/device.h"

// One decimal or hexadecimal number as the whole address.
struct number_address_rule {
  const char* pattern;
  int base;  // 10 or 16
  int64_t min, max;
  const char* message;
  const char* range_first;
  const char* range_last;
};

class number_address_device : public rs_device {
 public:
  explicit number_address_device(const number_address_rule& rule) : rule_(rule) {}
  void set_addr(const std::string& text) override;
  void addr_range(std::string* first, std::string* last) const override;
  void step_addr(int n) override;
  int64_t addr_number() const override { return number; }

  int64_t number = 0;

 private:
  const number_address_rule& rule_;
};

class device_TEM_106 : public number_address_device {
 public:
  device_TEM_106();
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
  bool read_serial(device_transceiver* transceiver, std::string* text) override;
};
class device_KM5 : public number_address_device {
 public:
  device_KM5();
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
  bool read_serial(device_transceiver* transceiver, std::string* text) override;
};
class device_VKT : public number_address_device {
 public:
  device_VKT();
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
  bool read_serial(device_transceiver* transceiver, std::string* text) override;
  // The window works on a connection opened for it alone, marked in use
  // while the window is open and closed with it: the program's current
  // connection (a site's, say) stays as it was.
  void show_window() override;
  // The connection of the window while it is open; null otherwise.
  TZVDConnection* window_connection = nullptr;
};
class device_MERC200 : public number_address_device {
 public:
  device_MERC200();
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
  bool read_serial(device_transceiver* transceiver, std::string* text) override;

 protected:
  // The Mercury 200 sends its number modulo 1000000; the Mercury 203 the
  // whole number.
  virtual uint32_t frame_address() const { return static_cast<uint32_t>(number % 1000000); }
};
class device_MERC203 : public device_MERC200 {
 protected:
  uint32_t frame_address() const override { return static_cast<uint32_t>(number); }
};
class device_SKU02 : public number_address_device {
 public:
  device_SKU02();
  bool read_serial(device_transceiver* transceiver, std::string* text) override;
};
class device_SA94 : public number_address_device {
 public:
  device_SA94();
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
  bool read_serial(device_transceiver* transceiver, std::string* text) override;
};
class device_SPT943 : public number_address_device {
 public:
  device_SPT943();
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
  bool read_serial(device_transceiver* transceiver, std::string* text) override;
};
class device_SPT9411X : public number_address_device {
 public:
  device_SPT9411X();
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
};
class device_CC101 : public number_address_device {
 public:
  device_CC101();
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
};

// "network:virtual" numbers, checked but not parsed.
class device_VIST : public rs_device {
 public:
  void set_addr(const std::string& text) override;
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
  bool read_serial(device_transceiver* transceiver, std::string* text) override;
};

// Every text is a valid (empty) address.
class device_APCSUPS : public rs_device {
 public:
  void set_addr(const std::string& text) override;
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
  bool read_serial(device_transceiver* transceiver, std::string* text) override;
};

class device_UVL : public rs_device {
 public:
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
  // The panel window makes its own transceivers for each transfer: the
  // current connection is left alone, or the window's transceiver would
  // find the instrument's port taken.
  void show_window() override { show_registered_window(false); }
};
// The Ethernet I/O controller (types 13 and 14), reached over UDP only.
class device_LBNE : public rs_device {
 public:
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
  // Both probe the controller over the instrument's own transceiver (the
  // program's current connection is left alone): the test window, and the
  // settings window of the Ethernet blocks with the write of what changed.
  // The windows are the Ethernet blocks' family's, registered by type.
  void show_window() override { show_registered_window(false); }
  void configure() override;
};
// Its link test reports "not tested" without an exchange.
class device_KZA : public rs_device {
 public:
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
};

// Network address 1..240 with an optional six-character level-2 password.
class device_MERC230 : public rs_device {
 public:
  static const int32_t kDefaultPassword[6];
  device_MERC230();
  void set_addr(const std::string& text) override;
  void addr_range(std::string* first, std::string* last) const override;
  void step_addr(int n) override;
  int64_t addr_number() const override { return number; }
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
  bool read_serial(device_transceiver* transceiver, std::string* text) override;
  // The address text its window gets: "<number>,x<p1> x<p2> ... x<p6>" with
  // the password values in hexadecimal.
  std::string window_address_text() const;

  int32_t number = 0;
  int32_t password_values[6];

 private:
  // The meter's link test and the channel opening at access level 2.
  bool open_level2(device_transceiver* transceiver, std::string* text);
};

// "address, password", both 0..255.
class device_A6827 : public rs_device {
 public:
  void set_addr(const std::string& text) override;

  int32_t number = 0;
  int32_t password_number = 0;
};

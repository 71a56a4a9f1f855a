/*
 * Posts form commands to the serial number service over HTTPS and keeps the answer for the caller.
 * The public commands fill fields with "name=value" lines and call post, which clears the last
 * outcome, takes the times and runs Perform. Perform encodes the lines, sends them and replaces
 * fields with the reply's lines, or empties it and sets error_ on failure. One handle serves all
 * requests of an object, so its calls must not overlap.
 */
#include "foundation/https/serial_number_client.h"

#include <curl/curl.h>

#include <QSettings>
#include <QString>
#include <mutex>
#include <new>

#include "foundation/https/curl_defaults.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/ticks.h"

namespace {

// A reply larger than this is not a serial number: the request is ended.
constexpr size_t kMaxReplyBytes = 1 << 20;

// Global setup must happen once, before the first handle is made; call_once holds back other
// threads until it is done.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Returning 0 for a block that would pass the limit makes libcurl fail the request, and Perform
// then drops the part already held.
size_t AppendReply(char* data, size_t size, size_t count, void* user) {
  auto* reply = static_cast<std::string*>(user);
  const size_t bytes = size * count;
  if (reply->size() + bytes > kMaxReplyBytes) return 0;
  reply->append(data, bytes);
  return bytes;
}

// The reply body as lines, CR LF, LF or CR ending a line; a line end at the
// very end opens no further line.
void LoadLines(const std::string& body, TStringList& lines) {
  // Empty lines in the middle are kept: "a\r\n\r\nb\n" gives "a", "" and "b".
  lines.Clear();
  size_t start = 0;
  const size_t n = body.size();
  while (start < n) {
    size_t end = start;
    while (end < n && body[end] != '\r' && body[end] != '\n') ++end;
    lines.Add(body.substr(start, end - start));
    // Steps over the LF of a CR LF pair, which would otherwise add an empty line.
    if (end < n && body[end] == '\r' && end + 1 < n && body[end + 1] == '\n') ++end;
    start = end + 1;
  }
}

// The escaped text is libcurl's memory and goes back through curl_free. A failure throws rather
// than sending a form with a piece missing; post catches it.
std::string Escape(CURL* curl, const std::string& text) {
  char* escaped = curl_easy_escape(curl, text.data(), static_cast<int>(text.size()));
  if (!escaped) throw std::bad_alloc();
  std::string out(escaped);
  curl_free(escaped);
  return out;
}

}  // namespace

// A key absent from the file keeps the default that SerialNumberServiceSettings starts with.
SerialNumberServiceSettings foundation::LoadSerialNumberServiceSettings(const std::string& ini_path) {
  SerialNumberServiceSettings s;
  QSettings ini(QString::fromStdString(ini_path), QSettings::IniFormat);
  ini.beginGroup(QStringLiteral("SerialNumberService"));
  s.host = ini.value(QStringLiteral("Host"), QString::fromStdString(s.host)).toString().toStdString();
  s.account =
      ini.value(QStringLiteral("Account"), QString::fromStdString(s.account)).toString().toStdString();
  s.password = ini.value(QStringLiteral("Password"), QString::fromStdString(s.password))
                   .toString()
                   .toStdString();
  s.ca_file =
      ini.value(QStringLiteral("CaFile"), QString::fromStdString(s.ca_file)).toString().toStdString();
  ini.endGroup();
  return s;
}

SERVER_SER_NUM::SERVER_SER_NUM()
    : SERVER_SER_NUM(foundation::LoadSerialNumberServiceSettings(sys::XdgConfigFolder() + "registry.ini")) {}

// A handle that could not be made is not reported here: curl_ stays null and each request then
// fails in Perform.
SERVER_SER_NUM::SERVER_SER_NUM(const SerialNumberServiceSettings& settings) : settings_(settings) {
  GlobalInit();
  curl_ = curl_easy_init();
}

SERVER_SER_NUM::~SERVER_SER_NUM() {
  if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

// On return fields no longer holds the request: it has the reply's lines, or nothing after a
// failure.
bool SERVER_SER_NUM::get_number(const std::string& device_type, const std::string& operator_name,
                                int test_device) {
  fields.Clear();
  fields.Add("cmd=get");
  fields.Add("devtype=" + device_type);
  fields.Add("testdevice=" + std::to_string(test_device));
  fields.Add("fio=" + operator_name);
  return post();
}

bool SERVER_SER_NUM::set_cert(const std::string& device_type, const std::string& address,
                              const std::string& password) {
  fields.Clear();
  fields.Add("cmd=setcert");
  fields.Add("devtype=" + device_type);
  fields.Add("ip=" + address);
  fields.Add("pass=" + password);
  return post();
}

// "name=value&..." with both sides form-encoded.
std::string SERVER_SER_NUM::FormBody() const {
  CURL* curl = static_cast<CURL*>(curl_);
  std::string body;
  for (const TStringList::Item& item : fields.Items()) {
    if (!body.empty()) body.push_back('&');
    const std::string& line = item.text;
    // Only the first '=' separates, so a value may contain more: "fio=a=b" is sent as "fio=a%3Db".
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      body += Escape(curl, line);
    } else {
      body += Escape(curl, line.substr(0, eq));
      body.push_back('=');
      body += Escape(curl, line.substr(eq + 1));
    }
  }
  return body;
}

// Clears the previous outcome first, so a request that gets no answer reports code 0. Exceptions
// end here as an error text and false, and the end time is taken either way.
bool SERVER_SER_NUM::post() {
  start_time_ = sys::GetTickCount();
  reply_.clear();
  error_.clear();
  response_code_ = 0;
  bool ok = false;
  try {
    ok = Perform();
  } catch (...) {
    error_ = "Ошибка выполнения HTTP запроса ...";
    fields.Clear();
    ok = false;
  }
  end_time_ = sys::GetTickCount();
  return ok;
}

bool SERVER_SER_NUM::Perform() {
  CURL* curl = static_cast<CURL*>(curl_);
  if (!curl) {
    error_ = "Ошибка выполнения HTTP запроса ...";
    fields.Clear();
    return false;
  }
  // Drops options left from an earlier request but keeps the handle and its open connections for
  // reuse.
  curl_easy_reset(curl);
  const std::string body = FormBody();
  const std::string url = "https://" + settings_.host + kSerialNumberPage;
  // The handle outlives this buffer, so the reset after the transfer must also make it forget the
  // address.
  char error_buffer[CURL_ERROR_SIZE] = {0};

  // Only HTTPS, also after a redirect.
  https::SetSecureDefaults(curl, error_buffer, url, "https");
  // Verifies the server against this file's certificates instead of libcurl's default set.
  if (!settings_.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings_.ca_file.c_str());
  if (!settings_.account.empty()) {
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(curl, CURLOPT_USERNAME, settings_.account.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, settings_.password.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // The size must be set before COPYPOSTFIELDS, which copies that many bytes at once.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendReply);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply_);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, settings_.connect_timeout_ms);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, settings_.timeout_ms);

  const CURLcode rc = curl_easy_perform(curl);
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  response_code_ = static_cast<int>(code);
  // The password and the form (a certificate password) live only in this
  // request's options.
  curl_easy_reset(curl);

  if (rc != CURLE_OK) {
    // The client's own failure: no connection, refused certificate, ...
    error_ = error_buffer[0] ? std::string(error_buffer) : std::string(curl_easy_strerror(rc));
    reply_.clear();
    fields.Clear();
    return false;
  }
  if (code < 200 || code > 299) {
    // An HTTP protocol error: the server's error reply is the error text
    // and no reply lines remain.
    error_ = reply_;
    reply_.clear();
    fields.Clear();
    return false;
  }
  LoadLines(reply_, fields);
  // Other 2xx codes also leave their reply in fields, but the call returns false and error_ stays
  // empty.
  return code == 200;
}

std::string SERVER_SER_NUM::reply_line() const {
  return fields.Empty() ? std::string() : fields.Strings(0);
}

// The code is 0 when no HTTP answer came, so the first line then reads "Ошибка 0".
std::string SERVER_SER_NUM::error_text() const {
  // The server writes UTF-8; a reply in another encoding is read as the
  // Windows Cyrillic code page rather than shown as broken characters.
  const std::string text = cp::IsValidUtf8(error_) ? error_ : cp::Cp1251ToUtf8(error_);
  return "Ошибка " + std::to_string(response_code_) + "\n" + text;
}

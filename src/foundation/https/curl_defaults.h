/*
 * Gives an HTTP client its common handle options before a transfer and puts the transfer's result
 * code into Russian words after it. The caller makes the handle, applies SetSecureDefaults, adds
 * its own options and performs the request; a code other than CURLE_OK then goes to
 * CurlReasonText. Neither function keeps state, and the handle and error buffer stay the caller's.
 */
#pragma once
// The options every request of the program sets on a libcurl handle: the
// error buffer, no signals, the address, only the given protocols (also
// after a redirect, at most 10), TLS 1.2 at least and verified certificates.

#include <curl/curl.h>

#include <string>

namespace https {

// libcurl copies the url and protocols strings but keeps only the address of error_buffer. The
// buffer needs CURL_ERROR_SIZE bytes and must live until the transfer is over and the handle is
// reset or cleaned up.
inline void SetSecureDefaults(CURL* curl, char* error_buffer, const std::string& url, const char* protocols) {
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // This constant sets the lowest version, so TLS 1.3 can still be agreed on. The cast matters
  // because the argument is read as a long.
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 demands that the certificate names the host asked for; the peer check above covers
  // only its chain of trust.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
}

// What a libcurl result code means, in the operator's words: the reason a box
// gives (libcurl's own English text goes to the log).
inline std::string CurlReasonText(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL: return "адрес с протоколом, который здесь не поддерживается";
    case CURLE_URL_MALFORMAT: return "неверный адрес";
    case CURLE_COULDNT_RESOLVE_PROXY: return "прокси-сервер не найден";
    case CURLE_COULDNT_RESOLVE_HOST: return "сервер не найден (имя не удалось разрешить)";
    case CURLE_COULDNT_CONNECT: return "сервер не принимает соединение";
    case CURLE_WEIRD_SERVER_REPLY: return "непонятный ответ сервера";
    case CURLE_REMOTE_ACCESS_DENIED: return "сервер отказал в доступе";
    case CURLE_HTTP_RETURNED_ERROR: return "сервер ответил ошибкой";
    case CURLE_WRITE_ERROR: return "ошибка записи принятых данных";
    case CURLE_UPLOAD_FAILED: return "сервер не принял передаваемый файл";
    case CURLE_READ_ERROR: return "ошибка чтения передаваемых данных";
    case CURLE_OUT_OF_MEMORY: return "не хватило памяти";
    case CURLE_OPERATION_TIMEDOUT: return "сервер не ответил за отведённое время";
    case CURLE_RANGE_ERROR: return "сервер не выдал часть файла";
    case CURLE_SSL_CONNECT_ERROR: return "ошибка установления защищённого соединения";
    case CURLE_TOO_MANY_REDIRECTS: return "слишком много перенаправлений";
    case CURLE_GOT_NOTHING: return "сервер закрыл соединение, ничего не ответив";
    case CURLE_SEND_ERROR: return "ошибка передачи данных по сети";
    case CURLE_RECV_ERROR: return "ошибка приёма данных из сети";
    case CURLE_PEER_FAILED_VERIFICATION: return "сертификат сервера не прошёл проверку";
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: return "ошибка настройки защищённого соединения";
    case CURLE_LOGIN_DENIED: return "сервер не принял имя пользователя или пароль";
    case CURLE_REMOTE_FILE_NOT_FOUND: return "файл на сервере не найден";
    case CURLE_REMOTE_DISK_FULL: return "на сервере нет места";
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_COULDNT_USE_REST:
    case CURLE_QUOTE_ERROR: return "файловый сервер не выполнил команду";
    // The number keeps an unlisted failure traceable: CURLE_FAILED_INIT, which is 2, ends in "(код
    // 2)". CURLE_OK would land here too, so ask only after a failure.
    default: return "ошибка обмена с сервером (код " + std::to_string(static_cast<int>(code)) + ")";
  }
}

}  // namespace https

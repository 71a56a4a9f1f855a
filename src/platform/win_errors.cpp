/*
 * Turns Linux error numbers into Win32 or Winsock codes, and those codes into Russian message
 * text. The caller picks the mapper by the kind of call that failed, because one errno can give
 * different codes: EBADF becomes 6 for a file and 10009 for a socket. A getaddrinfo result has its
 * own mapper, which hands EAI_SYSTEM on to the socket one. One text table serves both numberings,
 * which works because their ranges do not overlap.
 */
#include "platform/win_errors.h"

#include <cerrno>
#include <netdb.h>

namespace win {

// Zero stays 0 and any other errno gives a nonzero code, so the result can be tested as a success
// flag. Several errnos share a code, so the errno cannot be recovered from it: ENOENT, ENXIO and
// ENODEV all become 2.
uint32_t ErrnoToWin32(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    // Opening a device node with no device behind it fails with ENXIO or ENODEV, and is reported
    // like a missing file.
    case ENXIO: return ERROR_FILE_NOT_FOUND;
    case ENODEV: return ERROR_FILE_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EBUSY: return ERROR_ACCESS_DENIED;  // port held by another program
    // Linux gives EAGAIN the same value, so this case covers both and a separate EAGAIN label
    // would not compile. A non-blocking flock on a file locked elsewhere fails this way.
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    case ETXTBSY: return ERROR_SHARING_VIOLATION;  // program file open for writing
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENOSPC: return ERROR_DISK_FULL;
    // A device time-out becomes 121, not ERROR_TIMEOUT (1460), which no errno maps to here; the
    // socket mapper gives 10060 for the same errno.
    case ETIMEDOUT: return ERROR_SEM_TIMEOUT;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EIO: return ERROR_IO_DEVICE;
    case ENOTTY:
    // ENOTSUP has the same value on Linux and lands here too; ENOTTY is what an ioctl gives on a
    // descriptor of the wrong kind.
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case EINTR: return ERROR_OPERATION_ABORTED;
    default: return ERROR_GEN_FAILURE;
  }
}

// Keeps the same zero rule as ErrnoToWin32, but the default is a code that a real EINVAL gives
// too, so 10022 alone does not prove a bad argument.
uint32_t ErrnoToWsa(int err) {
  switch (err) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    // EMFILE is the process limit and ENFILE the system-wide one; both give 10024.
    case ENFILE: return WSAEMFILE;
    case EWOULDBLOCK: return WSAEWOULDBLOCK;
    // A non-blocking connect that has started reports EINPROGRESS on Linux, where Winsock gives
    // WSAEWOULDBLOCK; code testing the mapped value must look for 10036, not 10035.
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET:
    // Sending on a connection that is already shut gives EPIPE, which the Winsock numbering lacks,
    // so it is reported as a reset, 10054. The file mapper gives 109 for it instead.
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
  }
}

// Takes the return value of getaddrinfo, not errno: EAI codes are a numbering of their own,
// negative in glibc, so passing one to ErrnoToWsa would end in its default.
uint32_t GaiErrorToWsa(int gai_error) {
  switch (gai_error) {
    case 0: return 0;
    case EAI_NONAME: return WSAHOST_NOT_FOUND;
    case EAI_AGAIN: return WSATRY_AGAIN;
    case EAI_FAIL: return WSANO_RECOVERY;
#ifdef EAI_NODATA
    // Some C libraries do not declare EAI_NODATA, hence the guard; 11004 means the name exists but
    // has no address of the wanted kind, unlike 11001.
    case EAI_NODATA: return WSANO_DATA;
#endif
    case EAI_MEMORY: return WSAENOBUFS;
    case EAI_FAMILY: return WSAEAFNOSUPPORT;
    // Here the reason is in errno, so call this right after getaddrinfo, before anything else can
    // change it; EMFILE then gives 10024.
    case EAI_SYSTEM: return ErrnoToWsa(errno);
    // Unlisted results such as EAI_SERVICE share 11003 with EAI_FAIL.
    default: return WSANO_RECOVERY;
  }
}

// Each code declared in the header has a text; a new constant needs a case here, or its text comes
// back empty. Some codes have a text though no mapper gives them, such as 33 and 38.
std::string SystemMessageText(uint32_t code) {
  switch (code) {
    case 0: return "Операция успешно завершена.";
    case ERROR_INVALID_FUNCTION: return "Неверная функция.";
    case ERROR_FILE_NOT_FOUND: return "Не удается найти указанный файл.";
    case ERROR_PATH_NOT_FOUND: return "Системе не удается найти указанный путь.";
    case ERROR_TOO_MANY_OPEN_FILES: return "Системе не удается открыть файл.";
    case ERROR_ACCESS_DENIED: return "Отказано в доступе.";
    case ERROR_INVALID_HANDLE: return "Неверный дескриптор.";
    case ERROR_NOT_ENOUGH_MEMORY: return "Недостаточно памяти для обработки команды.";
    case ERROR_WRITE_PROTECT: return "Носитель защищен от записи.";
    case ERROR_GEN_FAILURE: return "Присоединенное к системе устройство не работает.";
    case ERROR_SHARING_VIOLATION: return "Процесс не может получить доступ к файлу, так как этот файл занят другим процессом.";
    case ERROR_LOCK_VIOLATION: return "Процесс не может получить доступ к файлу, так как часть этого файла заблокирована другим процессом.";
    case ERROR_HANDLE_EOF: return "Достигнут конец файла.";
    case ERROR_NOT_SUPPORTED: return "Запрос не поддерживается.";
    case ERROR_FILE_EXISTS: return "Файл существует.";
    case ERROR_INVALID_PARAMETER: return "Параметр задан неверно.";
    case ERROR_BROKEN_PIPE: return "Канал был закрыт.";
    case ERROR_DISK_FULL: return "Недостаточно места на диске.";
    case ERROR_SEM_TIMEOUT: return "Превышен таймаут семафора.";
    case ERROR_INVALID_NAME: return "Синтаксическая ошибка в имени файла, имени папки или метке тома.";
    case ERROR_DIR_NOT_EMPTY: return "Папка не пуста.";
    // EBUSY is mapped to 5, so it gets the access-denied text and not this one; likewise EEXIST
    // goes to 80, not to 183 below.
    case ERROR_BUSY: return "Требуемый ресурс занят.";
    case ERROR_ALREADY_EXISTS: return "Невозможно создать файл, так как он уже существует.";
    // The %1 is returned as it stands; no name is put in its place.
    case ERROR_BAD_EXE_FORMAT: return "%1 не является приложением Win32.";
    case ERROR_FILENAME_EXCED_RANGE: return "Имя файла или его расширение имеет слишком большую длину.";
    case ERROR_OPERATION_ABORTED: return "Операция ввода/вывода была прервана из-за завершения потока команд или по запросу приложения.";
    case ERROR_IO_DEVICE: return "Запрос не был выполнен из-за ошибки ввода/вывода на устройстве.";
    case ERROR_TIMEOUT: return "Операция возвратила результат из-за истечения периода ожидания.";
    case WSAEINTR: return "Операция блокирования прервана вызовом WSACancelBlockingCall.";
    case WSAEBADF: return "Указанный дескриптор файла недействителен.";
    case WSAEACCES: return "Сделана попытка доступа к сокету методом, запрещенным правами доступа.";
    case WSAEFAULT: return "Система обнаружила недопустимый указатель при попытке использования в вызове аргумента-указателя.";
    case WSAEINVAL: return "Предоставлен недопустимый аргумент.";
    case WSAEMFILE: return "Слишком много открытых сокетов.";
    case WSAEWOULDBLOCK: return "Операция на незаблокированном сокете не может быть выполнена немедленно.";
    case WSAEINPROGRESS: return "Операция блокирования выполняется в настоящее время.";
    case WSAEALREADY: return "Операция была предпринята для незаблокированного сокета, который уже выполняет операцию.";
    case WSAENOTSOCK: return "Операция была предпринята для объекта, не являющегося сокетом.";
    case WSAEDESTADDRREQ: return "Требуемый адрес был пропущен в операции на сокете.";
    case WSAEMSGSIZE: return "Сообщение, отправленное на сокет датаграммы, было больше, чем внутренний буфер сообщений или какое-то другое ограничение сети, или буфер, использовавшийся для получения датаграммы, был меньше самой датаграммы.";
    case WSAEPROTOTYPE: return "Для сокета указан протокол, не поддерживающий семантику данного типа сокета.";
    case WSAENOPROTOOPT: return "В вызове getsockopt или setsockopt указан неизвестный, недопустимый или неподдерживаемый параметр или уровень.";
    case WSAEPROTONOSUPPORT: return "Требуемый протокол не был настроен в системе, или для него не существует реализации.";
    case WSAEOPNOTSUPP: return "Предпринятая операция не поддерживается для объекта данного типа.";
    case WSAEAFNOSUPPORT: return "Использован адрес, несовместимый с требуемым протоколом.";
    case WSAEADDRINUSE: return "Обычно разрешается только одно использование адреса сокета (протокол/сетевой адрес/порт).";
    case WSAEADDRNOTAVAIL: return "Требуемый адрес для своего контекста неверен.";
    case WSAENETDOWN: return "Сокет обнаружил неработоспособную сеть.";
    case WSAENETUNREACH: return "Была сделана попытка выполнить операцию на сокете при отключенной сети.";
    case WSAENETRESET: return "Подключение было разорвано из-за активности проверки поддержания связи при выполнении операции.";
    case WSAECONNABORTED: return "Программа на вашем хост-компьютере разорвала установленное подключение.";
    case WSAECONNRESET: return "Удаленный хост принудительно разорвал существующее подключение.";
    case WSAENOBUFS: return "Операция на сокете не может быть выполнена, так как в системе недостаточно места в буфере или переполнена очередь.";
    case WSAEISCONN: return "Запрос на подключение сделан для уже подключенного сокета.";
    case WSAENOTCONN: return "Запрос на отправку или получение данных был запрещен, так как сокет не подключен и (при отправке через сокет датаграммы вызовом sendto) не был предоставлен адрес.";
    case WSAESHUTDOWN: return "Запрос на отправку или получение данных был запрещен, так как сокет уже был отключен в этом направлении предыдущим вызовом завершения работы.";
    case WSAETIMEDOUT: return "Попытка установить соединение была безуспешной, т.к. от другого компьютера за требуемое время не получен нужный отклик, или было разорвано уже установленное соединение из-за неверного отклика уже подключенного компьютера.";
    case WSAECONNREFUSED: return "Подключение не установлено, т.к. конечный компьютер отверг запрос на подключение.";
    case WSAEHOSTDOWN: return "Операция на сокете не выполнена, так как конечный узел недоступен.";
    case WSAEHOSTUNREACH: return "Сделана попытка выполнить операцию на сокете для недоступного узла.";
    case WSAHOST_NOT_FOUND: return "Этот хост неизвестен.";
    case WSATRY_AGAIN: return "Обычно это временная ошибка, возникающая при разрешении имени узла и означающая, что локальный сервер не получил ответа от заслуживающего доверия сервера.";
    case WSANO_RECOVERY: return "При поиске в базе данных возникла неисправимая ошибка.";
    case WSANO_DATA: return "Запрошенное имя верно, но данные запрошенного типа не найдены.";
    // Empty marks an unknown code; 0 is known and has the success text, so the two can be told
    // apart.
    default: return std::string();
  }
}

}  // namespace win

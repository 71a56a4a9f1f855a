// Russian texts of the socket classes' error codes: one table, three classes
// whose tables differ in a few codes.

#include <gtest/gtest.h>

#include <string>

#include "foundation/tcp_client.h"
#include "foundation/tcp_server.h"
#include "foundation/udp_socket.h"

namespace {

// One code with the text expected from each class. The texts are kept separately because a code
// known to one class may be unknown to another.
struct TextCase {
  uint32_t code;
  const char* udp;
  const char* client;
  const char* server;
};

// A code missing from a class's table gives the fallback text with its number: 10040 has a text
// for UDP, while both TCP classes answer "Код ошибки: 10040". The columns also differ at 10060,
// where UDP is worded differently, at 10065, which the server lacks, and at 50000 to 50002, which
// UDP alone knows. The last two rows are unknown to all three, and code 0 gives an empty text, not
// the fallback.
const TextCase kCases[] = {
    {0, "", "", ""},
    {10035, "Неблокирующая операция выполняется", "Неблокирующая операция выполняется",
     "Неблокирующая операция выполняется"},
    {10038, "Неверный идентификатор сокета", "Неверный идентификатор сокета", "Неверный идентификатор сокета"},
    {10040, "Сообщение слишком большое", "Код ошибки: 10040", "Код ошибки: 10040"},
    {10048, "Адрес или порт уже используется в системе", "Адрес или порт уже используется в системе",
     "Адрес или порт уже используется в системе"},
    {10050, "Сеть умерла", "Сеть умерла", "Сеть умерла"},
    {10051, "Сеть недоступна", "Сеть недоступна", "Сеть недоступна"},
    {10053, "Соединение закрыто из-за ошибки", "Соединение закрыто из-за ошибки", "Соединение закрыто из-за ошибки"},
    {10054, "Соединение закрыто удаленной стороной", "Соединение закрыто удаленной стороной",
     "Соединение закрыто удаленной стороной"},
    {10055, "Сетевой буфер переполнен", "Сетевой буфер переполнен", "Сетевой буфер переполнен"},
    {10058, "Обмен невозможен - соединение закрывается", "Обмен невозможен - соединение закрывается",
     "Обмен невозможен - соединение закрывается"},
    {10060, "Таймаут подключения по TCP/IP", "Таймаут подключения", "Таймаут подключения"},
    {10061, "Удаленный узел отклонил соединение", "Удаленный узел отклонил соединение",
     "Удаленный узел отклонил соединение"},
    {10064, "Удаленный узел не существует", "Удаленный узел не существует", "Удаленный узел не существует"},
    {10065, "Сеть недоступна", "Сеть недоступна", "Код ошибки: 10065"},
    {11001, "Имя узла не найдено", "Имя узла не найдено", "Имя узла не найдено"},
    {11004, "Не удается получить IP адрес по имени узла", "Не удается получить IP адрес по имени узла",
     "Не удается получить IP адрес по имени узла"},
    {50000, "Неверные параметры", "Код ошибки: 50000", "Код ошибки: 50000"},
    {50001, "В приемном буфере еще остались UDP пакеты", "Код ошибки: 50001", "Код ошибки: 50001"},
    {50002, "В приемном буфере данных меньше чем запрошено", "Код ошибки: 50002", "Код ошибки: 50002"},
    {10013, "Код ошибки: 10013", "Код ошибки: 10013", "Код ошибки: 10013"},
    {11002, "Код ошибки: 11002", "Код ошибки: 11002", "Код ошибки: 11002"},
};

TEST(SocketErrorTextTest, EachClassGivesItsOwnTable) {
  for (const TextCase& c : kCases) {
    // Names the code in a failure message, since the loop runs the same three checks for each row.
    SCOPED_TRACE(c.code);
    EXPECT_EQ(TUDP::ErrorText(c.code), c.udp);
    EXPECT_EQ(TTCPClient::ErrorText(c.code), c.client);
    EXPECT_EQ(MSocket::ErrorText(c.code), c.server);
  }
}

// No socket is opened here, so the values come from construction alone. A caller may therefore ask
// for the error state before the first operation and get zero and an empty text.
TEST(SocketErrorTextTest, FreshObjectsHaveNoErrorAndNoText) {
  TUDP udp(false, false);
  TBufferedUDP buffered(false, true);
  TTCPClient client(false);
  MTCPServer server(false);
  EXPECT_EQ(udp.GetErrorCode(), 0u);
  EXPECT_EQ(udp.GetErrorKind(), 0u);
  EXPECT_EQ(udp.GetErrorText(), "");
  // The second constructor argument was true for this object.
  EXPECT_TRUE(buffered.ChecksBeforeRead());
  // Capacity and limit are separate values: a new queue has room for 3000 while its limit is still
  // 0.
  EXPECT_EQ(buffered.Queue().GetCapacity(), 3000u);
  EXPECT_EQ(buffered.Queue().GetLimit(), 0u);
  EXPECT_EQ(client.GetResult(), 0);
  EXPECT_EQ(client.GetErrorText(), "");
  EXPECT_EQ(server.GetResult(), 0);
  EXPECT_FALSE(server.IsOpen());
}

}  // namespace

/*
 * Checks the system error texts and the adapter functions on the host's own network, without
 * namespaces. As the host's adapters are not known in advance, the list test relies on loopback
 * and on the order of the entries.
 */
#include "foundation/network_adapters.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/net_adapters.h"
#include "support/scoped_locale.h"

namespace {

TEST(FormatSystemError, TextsWithoutLineBreak) {
  EXPECT_EQ(FormatSystemError(2, ""), "Не удается найти указанный файл.");
  EXPECT_EQ(FormatSystemError(10060, "iphlpapi.dll"),
            "Попытка установить соединение была безуспешной, т.к. от другого компьютера за требуемое время не "
            "получен нужный отклик, или было разорвано уже установленное соединение из-за неверного отклика уже "
            "подключенного компьютера.");
  // Codes without a text give an empty string; of the negative ones tried here, just -1 has a
  // special meaning.
  EXPECT_EQ(FormatSystemError(0xBEEF, ""), "");
  EXPECT_EQ(FormatSystemError(-2, ""), "");
}

TEST(FormatSystemError, MinusOneIsTheThreadsLastError) {
  // errno belongs to the thread and other calls may overwrite it, so it is set right before the
  // call that reads it.
  errno = ENOENT;
  EXPECT_EQ(FormatSystemError(-1, ""), "Не удается найти указанный файл.");
  errno = ECONNREFUSED;
  EXPECT_EQ(FormatSystemError(-1, ""), "Подключение не установлено, т.к. конечный компьютер отверг запрос на подключение.");
  // Known to neither table: the C library's text (in the locale's language;
  // here the C locale's).
  testsupport::ScopedLocale c_messages(LC_MESSAGES, "C.UTF-8");
  // Set after the locale switch, which may itself change errno.
  errno = EDOM;
  EXPECT_EQ(FormatSystemError(-1, ""), "Numerical argument out of domain");
}

TEST(NetworkInterfaces, LoadListsLoopbackAndAppends) {
  List<NetworkInterfaceId> list;
  list.Add(nullptr);  // existing entries stay
  std::string error = "untouched";
  ASSERT_TRUE(Load(list, &error));
  EXPECT_EQ(error, "untouched");
  ASSERT_GE(list.Count(), 2);
  EXPECT_EQ(list[0], nullptr);
  bool found = false;
  for (int i = 1; i < list.Count(); ++i) {
    ASSERT_NE(list[i], nullptr);
    // Linux numbers interfaces from 1; 0 stands for none.
    EXPECT_GT(list[i]->InterfaceIndex, 0u);
    if (list[i]->AdapterName == "lo") {
      found = true;
      EXPECT_EQ(list[i]->DisplayText, "lo (127.0.0.1/8)");
    }
    // Starts at the second loaded entry, since entry 0 is the null pointer added above.
    if (i > 1) EXPECT_LT(list[i - 1]->InterfaceIndex, list[i]->InterfaceIndex);
  }
  EXPECT_TRUE(found);
}

TEST(SetBroadcastRouteInterface, UnknownEmptyOrWrongCaseNameFails) {
  // Clears a choice left by an earlier test, so the checks in the loop show that a refused name
  // sets nothing.
  sys::SetBroadcastInterface("");
  for (const std::string name : {"ormix-none0", "", "LO"}) {
    std::string error;
    EXPECT_FALSE(SetBroadcastRouteInterface(name, &error));
    EXPECT_EQ(error, "Интерфейс на найден: " + name);
    EXPECT_EQ(sys::BroadcastInterface(), "");
  }
  // The error text is optional: a null pointer is accepted.
  EXPECT_FALSE(SetBroadcastRouteInterface("ormix-none0", nullptr));
}

}  // namespace

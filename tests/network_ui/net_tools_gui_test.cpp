// The adapter window inside a network namespace with a veth pair, and the
// terminal connection dialog's first start and history.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <algorithm>

#include "foundation/fast_ini_file.h"
#include "network/ui/net_interfaces_form.h"
#include "network/ui/telnet_param_form.h"
#include "support/net_namespaces.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

// The calling (main) thread inside a namespace until the object goes.
class NetToolsInNamespace {
 public:
  // setns moves only the calling thread, so a handle on its present namespace is opened first as
  // the way back. The && chain calls setns only when both opens worked. The target's descriptor
  // can be closed at once, since the thread's membership does not depend on it.
  explicit NetToolsInNamespace(const std::string& name) {
    home_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    entered_ = home_ >= 0 && fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0) ::close(fd);
  }
  // Goes back only if the constructor got in; home_ is closed separately because it may be open
  // although entering failed.
  ~NetToolsInNamespace() {
    if (entered_) ::setns(home_, CLONE_NEWNET);
    if (home_ >= 0) ::close(home_);
  }
  bool entered() const { return entered_; }

 private:
  int home_ = -1;
  bool entered_ = false;
};

std::vector<std::string> NetToolsLines(const QListWidget& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.count(); ++i) out.push_back(list.item(i)->text().toStdString());
  return out;
}

TEST(NetInterfacesWindow, ListsTheVethOfItsNamespace) {
  testsupport::EnsureApp();
  testsupport::NetNamespaces ns("nif");
  std::string error;
  if (!ns.Create("a", &error) || !ns.Create("b", &error))
    GTEST_SKIP() << "network namespaces cannot be made here (not root?): " << error;
  const std::string a = ns.Name("a"), b = ns.Name("b");
  // One command makes both ends, nifa in a and nifb straight in b. The address and the up state
  // need the link to exist, and && stops at the first command that fails.
  ASSERT_TRUE(testsupport::NetNamespaces::Ip({"-n", a, "link", "add", "nifa", "type", "veth", "peer", "name", "nifb",
                                              "netns", b},
                                             &error) &&
              testsupport::NetNamespaces::Ip({"-n", a, "addr", "add", "10.86.3.1/24", "dev", "nifa"}, &error) &&
              testsupport::NetNamespaces::Ip({"-n", a, "link", "set", "nifa", "up"}, &error))
      << error;
  // Kept outside the block so that the checks run on copied text after the thread is back home.
  std::vector<std::string> lines;
  {
    NetToolsInNamespace inside(a);
    ASSERT_TRUE(inside.entered());
    TFormNetInterfaces* form = network::ShowNetInterfacesWindow(nullptr);
    EXPECT_EQ(network::ShowNetInterfacesWindow(nullptr), form) << "one window at a time";
    lines = NetToolsLines(*form->ListBox1);
    testsupport::Screenshot(*form, "net_interfaces_form");
    form->close();
  }
  // Other interfaces may be listed too, so the entry is found by its name line and read at fixed
  // offsets from it.
  const auto at = std::find(lines.begin(), lines.end(), "Название: nifa");
  ASSERT_NE(at, lines.end()) << testing::PrintToString(lines);
  ASSERT_GE(lines.end() - at, 8);
  EXPECT_EQ(at[2], "Тип:         Ethernet");
  EXPECT_EQ(at[3], "IP адрес:  10.86.3.1");
  EXPECT_EQ(at[4], "IP маска:   255.255.255.0");
  // The hardware address is not fixed by the test, so only its title and length are checked: six
  // two-digit groups and five separators make 6 * 2 + 5 = 17 characters.
  EXPECT_EQ(at[1].rfind("Адрес:      ", 0), 0u);
  EXPECT_EQ(at[1].size(), std::string("Адрес:      ").size() + 17);
}

TEST(TelnetParamDialog, FirstStartAndTheHistory) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile* saved = ParamsIni;
  TFastIniFile ini(dir.File("params.ini"));
  ParamsIni = &ini;
  {
    // This dialog is destroyed at the end of the block, so what the second one shows must have
    // been kept outside it.
    TFormTelnetParam dialog(nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Telnet подключение ...");
    EXPECT_EQ(dialog.ComboBoxAdr->currentText().toStdString(), "192.168.1.200");
    ASSERT_EQ(dialog.ComboBoxPort->count(), 3);
    EXPECT_EQ(dialog.ComboBoxPort->itemText(1).toStdString(), "4001");
    EXPECT_EQ(dialog.GetPort(), 23);
    EXPECT_FALSE(dialog.IsTelnet());
    testsupport::Screenshot(dialog, "telnet_param_form");
    dialog.ComboBoxAdr->setEditText(" 10.2.3.4 ");
    dialog.ComboBoxPort->setEditText("4002");
    dialog.RadioTelnet->setChecked(true);
    dialog.OKButtonClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetAddress(), "10.2.3.4");
  }
  TFormTelnetParam again(nullptr);
  again.show();
  EXPECT_EQ(again.ComboBoxAdr->currentText().toStdString(), "10.2.3.4");
  EXPECT_EQ(again.ComboBoxPort->itemText(0).toStdString(), "4002");
  EXPECT_EQ(again.GetPort(), 4002);
  EXPECT_TRUE(again.IsTelnet());
  again.reject();
  // ini is a local, so the global pointer is put back before it is destroyed.
  ParamsIni = saved;
}

}  // namespace

#include "foundation/secrets/keyring.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <memory>

#include "foundation/secret_store.h"

namespace foundation {

namespace {

// Runs a job to its end on this thread. False (with `why`) when there is no
// application object to run it on, or it is not the window thread.
bool RunJob(QKeychain::Job& job, std::string* why) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) {
    if (why) *why = "keyring asked outside the window thread";
    return false;
  }
  job.setAutoDelete(false);
  // Never the plain settings file in the keyring's place.
  job.setInsecureFallback(false);
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  return true;
}

std::string ErrorText(const QKeychain::Job& job) {
  const std::string text = job.errorString().toStdString();
  return text.empty() ? "keyring error " + std::to_string(static_cast<int>(job.error())) : text;
}

const char* kServiceName = "ORMIX";


SecretLookup ReadFromKeyring(const std::string& name) {
  SecretLookup lookup;
  QKeychain::ReadPasswordJob job(QString::fromLatin1(kServiceName));
  job.setKey(QString::fromStdString(name));
  if (!RunJob(job, &lookup.why)) {
    lookup.found = SecretFound::kNoKeyring;
    return lookup;
  }
  switch (job.error()) {
    case QKeychain::NoError:
      lookup.found = SecretFound::kYes;
      lookup.secret = job.textData().toStdString();
      break;
    case QKeychain::EntryNotFound:
      lookup.found = SecretFound::kNo;
      break;
    default:
      lookup.found = SecretFound::kNoKeyring;
      lookup.why = ErrorText(job);
      break;
  }
  return lookup;
}

bool StoreInKeyring(const std::string& name, const std::string& secret, std::string* why) {
  QKeychain::WritePasswordJob job(QString::fromLatin1(kServiceName));
  job.setKey(QString::fromStdString(name));
  job.setTextData(QString::fromStdString(secret));
  if (!RunJob(job, why)) return false;
  if (job.error() == QKeychain::NoError) return true;
  if (why) *why = ErrorText(job);
  return false;
}

bool ForgetInKeyring(const std::string& name, std::string* why) {
  QKeychain::DeletePasswordJob job(QString::fromLatin1(kServiceName));
  job.setKey(QString::fromStdString(name));
  if (!RunJob(job, why)) return false;
  if (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound) return true;
  if (why) *why = ErrorText(job);
  return false;
}

class DesktopKeyring : public SecretBackend {
 public:
  SecretLookup Read(const std::string& name) override { return ReadFromKeyring(name); }
  bool Store(const std::string& name, const std::string& secret, std::string* why) override {
    return StoreInKeyring(name, secret, why);
  }
  bool Forget(const std::string& name, std::string* why) override { return ForgetInKeyring(name, why); }
};

}  // namespace

const char* KeyringService() { return kServiceName; }

void InstallDesktopKeyring() { SetSecretBackend(std::make_unique<DesktopKeyring>()); }

}  // namespace foundation

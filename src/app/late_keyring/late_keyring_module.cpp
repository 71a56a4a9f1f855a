// The program's module of the late keyring (ormix_late_keyring.so): the
// QtKeychain jobs behind foundation/secrets/keyring.cpp, which opens it with
// the first password asked for and calls it on the window thread only. Each
// job runs to its end in a local event loop (the keyring may first ask the
// user to unlock it); user input waits meanwhile.

#include <qt6keychain/keychain.h>

#include <QByteArray>
#include <QEventLoop>
#include <QString>

#include "foundation/secrets/late_keyring.h"

#define ORMIX_MODULE_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

void RunJob(QKeychain::Job& job) {
  job.setAutoDelete(false);
  // Never the plain settings file in the keyring's place.
  job.setInsecureFallback(false);
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void GiveText(foundation::KeyringTextFunction text, void* context, const QString& value) {
  if (!text) return;
  const QByteArray bytes = value.toUtf8();
  text(context, bytes.constData(), static_cast<size_t>(bytes.size()));
}

void GiveError(foundation::KeyringTextFunction why, void* context, const QKeychain::Job& job) {
  const QString text = job.errorString();
  GiveText(why, context,
           text.isEmpty() ? QStringLiteral("keyring error %1").arg(static_cast<int>(job.error())) : text);
}

}  // namespace

ORMIX_MODULE_ENTRY int ormix_keyring_read(const char* service, const char* name, foundation::KeyringTextFunction text,
                                          void* context) {
  QKeychain::ReadPasswordJob job(QString::fromUtf8(service));
  job.setKey(QString::fromUtf8(name));
  RunJob(job);
  switch (job.error()) {
    case QKeychain::NoError:
      GiveText(text, context, job.textData());
      return foundation::kLateKeyringDone;
    case QKeychain::EntryNotFound:
      return foundation::kLateKeyringNotFound;
    default:
      GiveError(text, context, job);
      return foundation::kLateKeyringFailed;
  }
}

ORMIX_MODULE_ENTRY int ormix_keyring_store(const char* service, const char* name, const char* secret,
                                           size_t secret_size, foundation::KeyringTextFunction why, void* context) {
  QKeychain::WritePasswordJob job(QString::fromUtf8(service));
  job.setKey(QString::fromUtf8(name));
  job.setTextData(QString::fromUtf8(secret, static_cast<qsizetype>(secret_size)));
  RunJob(job);
  if (job.error() == QKeychain::NoError) return foundation::kLateKeyringDone;
  GiveError(why, context, job);
  return foundation::kLateKeyringFailed;
}

ORMIX_MODULE_ENTRY int ormix_keyring_forget(const char* service, const char* name, foundation::KeyringTextFunction why,
                                            void* context) {
  QKeychain::DeletePasswordJob job(QString::fromUtf8(service));
  job.setKey(QString::fromUtf8(name));
  RunJob(job);
  if (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound)
    return foundation::kLateKeyringDone;
  GiveError(why, context, job);
  return foundation::kLateKeyringFailed;
}

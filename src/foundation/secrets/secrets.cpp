/*
 * Runs each read, store or forget of a password as one QtKeychain job that ends before the call
 * returns. A call builds its job on the stack, gives it the service and entry name, passes it to
 * RunJob and then turns the job's error code into its own answer. When RunJob gives false the job
 * was never started, so its error code is not looked at and the reason is already in `why`.
 */
#include "foundation/secrets/secrets.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <memory>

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
  // The jobs are stack objects of the callers, and a finished job would otherwise delete itself.
  job.setAutoDelete(false);
  // Never the plain settings file in the keyring's place.
  job.setInsecureFallback(false);
  QEventLoop loop;
  // Connected before the start, so that the end of the job cannot be missed; the loop sets no time
  // limit.
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  // Keys and clicks are held back during the wait, while timers and other events still run.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  return true;
}

std::string ErrorText(const QKeychain::Job& job) {
  const std::string text = job.errorString().toStdString();
  // Keeps the reason from being empty: error code 3 without a text gives "keyring error 3".
  return text.empty() ? "keyring error " + std::to_string(static_cast<int>(job.error())) : text;
}

}  // namespace

const char* SecretService() { return "ORMIX"; }

SecretLookup ReadSecret(const std::string& name) {
  SecretLookup lookup;
  QKeychain::ReadPasswordJob job(QString::fromLatin1(SecretService()));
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
      // Other errors must not pass for a missing entry: ReadSettingSecret tries to store the
      // file's value only after kNo.
      lookup.found = SecretFound::kNoKeyring;
      lookup.why = ErrorText(job);
      break;
  }
  return lookup;
}

bool StoreSecret(const std::string& name, const std::string& secret, std::string* why) {
  QKeychain::WritePasswordJob job(QString::fromLatin1(SecretService()));
  job.setKey(QString::fromStdString(name));
  job.setTextData(QString::fromStdString(secret));
  if (!RunJob(job, why)) return false;
  if (job.error() == QKeychain::NoError) return true;
  if (why) *why = ErrorText(job);
  return false;
}

bool ForgetSecret(const std::string& name, std::string* why) {
  QKeychain::DeletePasswordJob job(QString::fromLatin1(SecretService()));
  job.setKey(QString::fromStdString(name));
  if (!RunJob(job, why)) return false;
  if (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound) return true;
  if (why) *why = ErrorText(job);
  return false;
}

}  // namespace foundation

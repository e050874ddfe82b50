#pragma once

// The values, errors and raw lines meant for the Plumox command server, which lives in a
// thread of its own. The outputs added by one piece of work of the adding thread (one
// chunk of requests, say) leave in one queued call, posted once that work is done, instead
// of one queued call (and one wake of the server's thread) per answer: under a steady flow
// of KYP requests those wakes, not the answers, were the main thread's largest cost.
//
// Order is kept: the outputs reach the server in the order they were added, and a Seal
// before any other queued call to the server (its protocol map, its closing) posts what
// is waiting and makes the outputs added afterwards travel after that call.
//
// Locking: m_lock guards m_open only. The adding thread (the main thread) adds, posts and
// seals, and alone touches m_unposted; the server's thread takes a batch out under the
// lock and delivers it without the lock.

#include "utils/short_types.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER;

class PlumoxOutbox : public QObject
{
public:
  explicit PlumoxOutbox(CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER* server) : m_server(server) {}

  void AddValue(QString const& variableName, std::vector<DWord> const& index, QVariant const& value);
  void AddError(QString const& error);
  void AddRaw(QString const& message);
  // Posts what waits; the outputs added from now on go in a new queued call.
  void Seal();
  // Posts what waits (a queued call of the adding thread's, see Add).
  void Flush();

private:
  enum class Kind { Value, Error, Raw };
  struct Output {
    Kind kind;
    QString text; // variable name, error or raw line
    std::vector<DWord> index;
    QVariant value;
  };
  using Batch = std::vector<Output>;

  void Add(Output&& output);
  void Deliver(std::shared_ptr<Batch> const& batch);

  CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER* m_server;
  QMutex m_lock;
  std::shared_ptr<Batch> m_open;     // the batch that takes new outputs; null after Seal
  std::shared_ptr<Batch> m_unposted; // m_open, while its queued call is not posted
};

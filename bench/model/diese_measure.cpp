// Measures one complete '#' report on a synthetic model, from the report to the last line
// a reading KYP client receives: the time the event loop is held and the memory the queued
// report items take.
//   diese_measure <words|strings> <items> <items per variable>
// words: word variables holding 50000 over indexes from 100001 (16 characters an item);
// strings: variables holding 255-character texts over indexes from 1.
// 262144 words reach both loader limits at once: 469 a variable pause after every variable,
// 1 a variable gives the most variables. 16008 strings, 30 a variable, reach the character
// limit with a pause after every variable.

#include "model/model_variables_manager.h"
#include "model/var_hooks.h"
#include "model/variables_container.h"
#include "protocols/kyp_server.h"
#include "vars/vars_dim.h"
#include "vars/vars_index.h"
#include "vars/vars_kinds.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QThread>

#include <arpa/inet.h>
#include <atomic>
#include <memory>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
// Returns the number on the /proc/self/status line that starts with key, which Linux gives in kB:
// for "VmRSS:   123456 kB" the text after the key trims to "123456 kB" and its first word gives
// 123456.
qint64 StatusKiB(char const* key)
{
  QFile status("/proc/self/status");
  status.open(QIODevice::ReadOnly);
  for (QByteArray const& line : status.readAll().split('\n'))
    if (line.startsWith(key))
      return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
  // -1 when no line matches, which is also the result when the file could not be read and readAll
  // gave nothing.
  return -1;
}

// Resets the kernel's peak resident size, so the VmHWM read later counts only from this point; if
// the file cannot be opened, the peak stays that of the whole run.
void ResetPeak()
{
  QFile clear("/proc/self/clear_refs");
  if (clear.open(QIODevice::WriteOnly))
    clear.write("5");
}
} // namespace

int main(int argc, char** argv)
{
  QCoreApplication application(argc, argv);
  QTextStream out(stdout);
  // Any kind other than "strings" builds word variables; a missing or unparsable number becomes 0.
  QString const kind = application.arguments().value(1);
  quint64 const wanted = application.arguments().value(2).toULongLong();
  bool const strings = kind == "strings";
  unsigned int const perVariable = application.arguments().value(3).toUInt();
  // A zero count would divide by zero below, so the program ends with code 2 instead.
  if (perVariable == 0)
    return 2;
  // The division drops the remainder: 262144 words at 469 a variable give 558 variables and 261702
  // items, which is why the items are summed again before the report.
  unsigned int const variableCount = static_cast<unsigned int>(wanted / perVariable);

  CLASS_MODEL_VARIABLES_MANAGER model;
  unsigned int const lowest = strings ? 1u : 100001u;
  // Every variable shares this one dimension and index, so each has perVariable items numbered
  // from lowest: 30 words a variable run from 100001 to 100030.
  CLASS_VARS_DIM const dim("ITEMS", lowest, lowest + perVariable - 1, nullptr);
  CLASS_VARS_INDEX const index("BY_ITEM", {&dim});
  QByteArray const text(255, 'x');
  QMap<QString, ProtocolData> protocol;
  auto* variables = model.GetVariablesContainer()->GetVariables();
  for (unsigned int i = 0; i < variableCount; ++i) {
    // Zero-padded to seven digits, so variable 42 is VAR_0000042, with keyword K42.
    QString const name = QStringLiteral("VAR_%1").arg(i, 7, 10, QLatin1Char('0'));
    QByteArray const keyword = QStringLiteral("K%1").arg(i).toLatin1();
    CLASS_VARS* variable = nullptr;
    if (strings)
      variable = new CLASS_VARS_STRING(1, 1, "S255", "G", name, 0x7E, 255, QString(), ' ', '~', text.constData(), true,
                                       &index, nullptr, keyword.constData(), keyword.constData(), 0, 0, "", nullptr,
                                       nullptr, nullptr, nullptr, &VAR_EXT_InitStringDesc);
    else
      variable = new CLASS_VARS_WORD(1, 1, "16", "G", name, 0x7E, QString(), 0, 60000, quint16(50000), true, &index,
                                     nullptr, keyword.constData(), keyword.constData(), 0, 0, "", nullptr, nullptr,
                                     nullptr, nullptr, &VAR_EXT_InitWordDesc);
    // The container's shared pointer takes ownership of each variable.
    variables->append(QSharedPointer<CLASS_VARS>(variable));
    // The servers get one entry per variable, keyed by its name.
    protocol.insert(name, ProtocolData(QString::fromLatin1(keyword), QString::fromLatin1(keyword), false));
  }

  // As the core does: every item is also queued to the Plumox command server's thread.
  QThread plumoxThread;
  QObject plumox;
  // On its own thread, a call queued to this object runs in that thread's event loop; until it
  // runs, each queued call keeps its own name, position and value, part of the memory read after
  // the report.
  plumox.moveToThread(&plumoxThread);
  plumoxThread.start();
  // Atomic because it is incremented in the Plumox thread and read in the main one.
  std::atomic<quint64> plumoxItems{0};
  // Two servers as in a simulation, one reading client on the first.
  CLASS_SIMULATOR_KYP_TCP_SERVER first(0, PROT2CHAR_TERM_CR_LF, protocol, false);
  CLASS_SIMULATOR_KYP_TCP_SERVER second(0, PROT2CHAR_TERM_CR_LF, protocol, true);
  if (!first.InitAndOpenTCPServer() || !second.InitAndOpenTCPServer())
    return 1;
  // With no context object the lambda runs in the emitting thread, once per item: it queues the
  // item to the Plumox thread, then hands it straight to both servers.
  QObject::connect(&model,
                   QOverload<QString const&, std::vector<unsigned int> const&, QVariant const&>::of(
                       &CLASS_MODEL_VARIABLES_MANAGER::SIGNAL_SendDataToProtocols),
                   [&](QString const& name, std::vector<unsigned int> const& position, QVariant const& value) {
                     QMetaObject::invokeMethod(
                         &plumox,
                         [&plumoxItems, name, position, value] {
                           Q_UNUSED(name)
                           Q_UNUSED(position)
                           Q_UNUSED(value)
                           ++plumoxItems;
                         },
                         Qt::QueuedConnection);
                     first.SLOT_ValueGetSet(name, position, value);
                     second.SLOT_ValueGetSet(name, position, value);
                   });
  std::atomic<quint64> received{0};
  std::atomic<bool> stop{false};
  // A plain POSIX socket plays the reading client, so its reads happen on a thread of their own,
  // outside Qt's event loop.
  int const fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The client connects over loopback to the port the first server reports.
  address.sin_port = htons(first.GetListeningPort());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return 1;
  // Only the byte count is kept; the data itself is not checked.
  std::thread reader([&] {
    char buffer[1 << 16];
    while (!stop) {
      ssize_t const n = read(fd, buffer, sizeof buffer);
      // Zero means the connection was closed, as the shutdown at the end does, and a negative
      // value an error; either ends the thread.
      if (n <= 0)
        break;
      received += static_cast<quint64>(n);
    }
  });
  QElapsedTimer settle;
  settle.start();
  // 300 ms of event processing before any measurement, so work already pending, such as accepting
  // the client's connection, is not counted.
  while (settle.elapsed() < 300)
    application.processEvents();

  bool finished = false;
  // Connected before the report starts, so the finish signal cannot be missed.
  QObject::connect(model.GetVariablesContainer()->GetDieseClass(), &CLASS_DIESE::SIGNAL_DieseIsFinished,
                   [&] { finished = true; });
  // Summed from the variables themselves, so the per-item figures use what was actually built.
  quint64 items = 0;
  for (auto const& variable : *variables)
    items += variable->GetItemCount();
  ResetPeak();
  qint64 const before = StatusKiB("VmRSS:");
  QElapsedTimer timer;
  timer.start();
  // reportMs covers only the synchronous call; the rest runs from later events until
  // SIGNAL_DieseIsFinished.
  model.GetVariablesContainer()->SLOT_DieseAction(true);
  qint64 const reportMs = timer.elapsed();
  // Read right after the report returns, while its items still wait in the queues.
  qint64 const queued = StatusKiB("VmRSS:");
  while (!finished)
    application.processEvents();
  // One more pass for events posted while the finish signal was handled.
  application.processEvents();
  qint64 const heldMs = timer.elapsed();
  qint64 const peak = StatusKiB("VmHWM:");
  // The figures arrive in KiB: a rise of 51200 KiB over 262144 items prints 50 MiB and 51200 *
  // 1024 / 262144 = 200 bytes per item.
  out << kind << ": " << items << " items in " << variableCount << " variables\n"
      << "  report routine " << reportMs << " ms, event loop held " << heldMs << " ms in all\n"
      << "  memory after the report " << (queued - before) / 1024 << " MiB ("
      << (queued - before) * 1024.0 / double(items) << " bytes per item), peak rise " << (peak - before) / 1024
      << " MiB\n";
  out.flush();
  QElapsedTimer drain;
  drain.start();
  quint64 last = 0;
  // Runs until three seconds pass with no new bytes, each arrival restarting the clock, so the
  // count covers every line the client gets.
  while (drain.elapsed() < 3000) {
    application.processEvents();
    if (received != last) {
      last = received;
      drain.restart();
    }
  }
  out << "  client received " << received << " bytes; " << plumoxItems << " items reached the Plumox thread\n";
  // The Plumox thread stops first; shutdown then wakes the reader out of its blocking read, and
  // the descriptor is closed only after the reader has joined.
  plumoxThread.quit();
  plumoxThread.wait();
  stop = true;
  shutdown(fd, SHUT_RDWR);
  reader.join();
  close(fd);
  return 0;
}

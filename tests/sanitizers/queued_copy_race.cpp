// A race between our code and the copy Qt makes of our data for a queued call: a thread of
// ours rewrites a buffer while the main thread ships a QByteArray of it to an object of
// another thread. The copy is Qt's memcpy, inside libQt5Core: the suppressions must not
// hide it, and ctest expects the sanitizer's report on the buffer.

#include <QByteArray>
#include <QCoreApplication>
#include <QThread>

#include <thread>

namespace
{
char sharedBytes[64];
}

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  QThread worker;
  worker.start();
  QObject receiver;
  receiver.moveToThread(&worker);

  std::thread writer([] {
    for (int i = 0; i < 10000; ++i)
      sharedBytes[i % sizeof sharedBytes] = static_cast<char>(i);
  });
  QMetaObject::invokeMethod(
      &receiver, [copy = QByteArray(sharedBytes, sizeof sharedBytes)] { (void)copy.size(); }, Qt::QueuedConnection);
  writer.join();

  worker.quit();
  worker.wait();
  return 0;
}

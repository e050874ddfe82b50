/*
 * Helpers shared by the fuzz targets: one QCoreApplication and one temporary scratch folder per
 * process, whole-file writes, bounded reads from the input and the split of an input into parts. A
 * broken check prints its place and the name set by FuzzSetCurrentInputName, then aborts; in a
 * sanitized program the same name is printed when a sanitizer ends it.
 */
#include "fuzz_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

// Present only in a sanitized program; called when a sanitizer ends it.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace
{
QByteArray g_currentInput;

void PrintCurrentInput()
{
  if (!g_currentInput.isEmpty())
    std::fprintf(stderr, "input: %s\n", g_currentInput.constData());
}
} // namespace

void FuzzSetCurrentInputName(QString const& name)
{
  static bool const registered = [] {
    // The weak declaration leaves the address null when no sanitizer provides it; the static makes
    // the registration happen once.
    if (__sanitizer_set_death_callback != nullptr)
      __sanitizer_set_death_callback(PrintCurrentInput);
    return true;
  }();
  Q_UNUSED(registered);
  g_currentInput = name.toLocal8Bit();
}

void FuzzCheckFailed(char const* file, int line, char const* condition)
{
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, condition);
  PrintCurrentInput();
  std::abort();
}

void FuzzEnsureApplication()
{
  if (QCoreApplication::instance() != nullptr)
    return;
  // Static, because QCoreApplication keeps using argc and argv for its whole life.
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
  // The program's console notices ("KY Simulator is launched" once per gateway) would fill
  // the fuzzer's log; failures are caught by the checks and the sanitizers instead.
  qInstallMessageHandler([](QtMsgType, QMessageLogContext const&, QString const&) {});
}

QString FuzzScratchFolder()
{
  static std::unique_ptr<QTemporaryDir> const folder = [] {
    auto made = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/vdd_fuzz_XXXXXX");
    if (!made->isValid())
      FuzzCheckFailed(__FILE__, __LINE__, "a scratch folder can be made");
    return made;
  }();
  return folder->path();
}

bool FuzzWriteFile(QString const& path, QByteArray const& bytes)
{
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray FuzzInput::Bytes(size_t count)
{
  size_t const available = AtEnd() ? 0 : m_size - m_offset;
  // Takes at most what is left: 5 bytes asked with 2 left give 2, and at the end an empty array.
  size_t const taken = count < available ? count : available;
  QByteArray bytes(reinterpret_cast<char const*>(m_data + m_offset), static_cast<int>(taken));
  m_offset += taken;
  return bytes;
}

QList<QByteArray> FuzzSplitParts(uint8_t const* data, size_t size)
{
  QByteArray const whole = QByteArray::fromRawData(reinterpret_cast<char const*>(data), static_cast<int>(size));
  QList<QByteArray> parts;
  int start = 0;
  for (;;) {
    int const marker = whole.indexOf("\n%%\n", start);
    if (marker < 0)
      break;
    // Each part keeps the newline before its marker, and the next part starts after the four
    // marker characters: "a\n%%\nb" splits into "a\n" and "b", and input without a marker is one
    // part.
    parts.append(whole.mid(start, marker - start + 1));
    start = marker + 4;
  }
  parts.append(whole.mid(start));
  return parts;
}

// Under ThreadSanitizer, the program that an end-to-end test starts reports the races that
// Qt's uninstrumented libraries hide from the sanitizer (bench/README.md). Those reports
// must not turn the program's exit code into the sanitizer's (66) and fail a test that
// judges what the program does. The test program read its own options when it started, so
// what is set here reaches only the programs it starts: a race of the test's own still
// fails it.

#include <QByteArray>
#include <QtGlobal>

#if defined(__SANITIZE_THREAD__)
#define VDD_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VDD_THREAD_SANITIZER 1
#endif
#endif

namespace
{
#ifdef VDD_THREAD_SANITIZER
struct ProgramsKeepTheirExitCode {
  ProgramsKeepTheirExitCode()
  {
    QByteArray options = qgetenv("TSAN_OPTIONS");
    if (!options.isEmpty())
      options += ':';
    qputenv("TSAN_OPTIONS", options + "exitcode=0");
  }
} const kProgramsKeepTheirExitCode;
#endif
} // namespace

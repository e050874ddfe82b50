// The self-contained trace writer: its own file pair, first line, links and line format.

#include "traces/worker_deport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Returns the file's lines without the empty piece after the last newline; an unreadable file
// gives one marker line, which fails the callers' size checks.
QStringList Lines(QString const& path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {"<unreadable>"};
  QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
  EXPECT_EQ(lines.takeLast(), ""); // every line ends with "\n"
  return lines;
}

// Every line starts with a bracketed 13-digit stamp, checked here only for its shape.
QString const kTime = "\\[\\d{13}\\]";

TEST(WorkerDeport, WritesItsOwnPairWithLabelledLines)
{
  QTemporaryDir root;
  QString const folder = root.path() + "/import/logs"; // missing parents are made
  // The constructor makes the folder, opens an ERROR file and an INFO file numbered 00000000 and
  // points the CURRENT_ links at them.
  CLASS_WORKER_DEPORT writer(folder, "Importer");
  ASSERT_TRUE(writer.IsEnabled());

  QString const error = QFileInfo(folder + "/CURRENT_ERROR.log").symLinkTarget();
  QString const info = QFileInfo(folder + "/CURRENT_INFO.log").symLinkTarget();
  QString const stamp = "\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d";
  EXPECT_TRUE(QRegularExpression("/00000000_ERROR_" + stamp + "\\.log$").match(error).hasMatch())
      << error.toStdString();
  EXPECT_TRUE(QRegularExpression("/00000000_INFO_" + stamp + "\\.log$").match(info).hasMatch()) << info.toStdString();

  // The error line goes only to the ERROR file and the info line only to the INFO file, each after
  // that file's start line, so each file ends up with two lines.
  writer.WriteTraceError("x", "IMPORT");
  writer.WriteTraceInfo("two\nlines", "THREAD_LABEL");
  QStringList const errorLines = Lines(error);
  ASSERT_EQ(errorLines.size(), 2);
  EXPECT_TRUE(QRegularExpression("^" + kTime + "\\[TRACES_DEPORT\\]\\[M\\]Importer PROGRAM START$")
                  .match(errorLines[0])
                  .hasMatch())
      << errorLines[0].toStdString();
  EXPECT_TRUE(QRegularExpression("^" + kTime + "\\[IMPORT\\]\\[M\\]x$").match(errorLines[1]).hasMatch());
  QStringList const infoLines = Lines(info);
  ASSERT_EQ(infoLines.size(), 2);
  EXPECT_TRUE(infoLines[0].endsWith("[TRACES_DEPORT][M]Importer PROGRAM START"));
  // The label is the caller's, unchanged; a line break in the text stays inside one line.
  EXPECT_TRUE(
      QRegularExpression("^" + kTime + "\\[THREAD_LABEL\\]\\[M\\]two\\\\nlines$").match(infoLines[1]).hasMatch())
      << infoLines[1].toStdString();

  // A second writer in the same folder starts the next run and takes the links over.
  CLASS_WORKER_DEPORT second(folder, "Again");
  // The second writer takes run 00000001 and moves the link, while the first INFO file keeps its
  // two lines.
  EXPECT_TRUE(QFileInfo(folder + "/CURRENT_INFO.log").symLinkTarget().contains("/00000001_INFO_"));
  EXPECT_EQ(Lines(info).size(), 2);
}

TEST(WorkerDeport, FolderThatCannotBeMadeDropsEveryLine)
{
  QTemporaryDir root;
  // A plain file where a parent folder should be makes the log folder impossible to create.
  QFile blocker(root.path() + "/file");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  QString const folder = root.path() + "/file/logs";

  testing::internal::CaptureStderr();
  CLASS_WORKER_DEPORT writer(folder, "Lost");
  std::string const printed = testing::internal::GetCapturedStderr();
  // The only report of the failure is this exact line on stderr.
  EXPECT_EQ(printed, "Can't create directory " + folder.toStdString() + " for trace\n");
  EXPECT_FALSE(writer.IsEnabled());
  writer.WriteTraceError("x", "IMPORT");
  writer.WriteTraceInfo("y", "IMPORT");
  // Writes after the failed set-up create nothing: the root still holds only the blocking file,
  // which is still empty.
  EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"file"});
  EXPECT_EQ(QFileInfo(root.path() + "/file").size(), 0);
}

} // namespace

// The reader of the program's files: a regular file is read, followed through a link only
// where links are followed; a FIFO, a device or a folder is refused at once, never waited on.

#include "support/temp_folder.h"
#include "support/test_files.h"
#include "utils/regular_file.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using RegularFile::Failure;
using RegularFile::Links;

// Fixture whose folder holds a plain file, a FIFO, a folder and four links: to the plain file, to
// the FIFO, to /dev/zero and to a missing name. Every test reads against these.
class RegularFileTest : public TempFolderTest
{
protected:
  void SetUp() override
  {
    TempFolderTest::SetUp();
    ASSERT_TRUE(WriteFile(path("plain"), "plain content"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkdir(path("folder")));
    // An absolute target such as /dev/zero is linked as written, while a bare name is linked as a
    // path in the fixture's folder. "dangling" therefore points at a file that does not exist.
    for (auto const& link : {std::make_pair("plain", "to-plain"), std::make_pair("fifo", "to-fifo"),
                             std::make_pair("/dev/zero", "to-zero"), std::make_pair("missing", "dangling")})
      ASSERT_TRUE(QFile::link(QString(link.first).startsWith('/') ? link.first : path(link.first), path(link.second)));
  }

  // Runs the read aside, so that a read left waiting on a FIFO fails the test rather than
  // hanging it: the FIFO is then given a writer, which lets the read end.
  RegularFile::Outcome ReadBounded(QString const& name, Links links, QByteArray& content, qint64 limit = -1)
  {
    // The lambda captures name, links, content and limit by reference. They outlive the thread
    // because read.get() below waits for it before this method returns.
    auto read = std::async(std::launch::async, [&] { return RegularFile::Read(path(name), links, content, limit); });
    if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << name.toStdString() << " was waited on";
      // Opening the FIFO for writing without blocking succeeds only while a reader waits on it.
      // Closing it at once gives that reader end of file, which lets the read return. With no
      // reader the open fails, and nothing needs closing.
      int const writer = ::open(QFile::encodeName(path("fifo")).constData(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0)
        ::close(writer);
    }
    // Reached even after a failure, since the read must end before its captured references go.
    return read.get();
  }
};

TEST_F(RegularFileTest, OnlyRegularFilesAreRead)
{
  struct Row {
    char const* name;
    Links links;
    Failure failure;
    char const* reason; // for a refusal
  };
  // With links refused, any link fails as Link, whatever it points to, even a dangling one. With
  // links followed, the target decides: a FIFO, /dev/zero or a folder is NotRegular, and a missing
  // target is System with the system's error text.
  Row const rows[] = {
      {"plain", Links::Follow, Failure::None, ""},
      {"plain", Links::Refuse, Failure::None, ""},
      {"to-plain", Links::Follow, Failure::None, ""},
      {"to-plain", Links::Refuse, Failure::Link, "is a link"},
      {"fifo", Links::Follow, Failure::NotRegular, "is not a regular file"},
      {"fifo", Links::Refuse, Failure::NotRegular, "is not a regular file"},
      {"to-fifo", Links::Follow, Failure::NotRegular, "is not a regular file"},
      {"to-fifo", Links::Refuse, Failure::Link, "is a link"},
      {"to-zero", Links::Follow, Failure::NotRegular, "is not a regular file"},
      {"to-zero", Links::Refuse, Failure::Link, "is a link"},
      {"folder", Links::Follow, Failure::NotRegular, "is not a regular file"},
      {"missing", Links::Follow, Failure::System, "No such file or directory"},
      {"dangling", Links::Follow, Failure::System, "No such file or directory"},
      {"dangling", Links::Refuse, Failure::Link, "is a link"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(std::string(row.name) + (row.links == Links::Follow ? ", links followed" : ", links refused"));
    // The marker shows that a failed read leaves the caller's buffer as it was.
    QByteArray content = "untouched";
    RegularFile::Outcome const outcome = ReadBounded(row.name, row.links, content);
    EXPECT_EQ(outcome.failure, row.failure) << outcome.reason.toStdString();
    EXPECT_EQ(outcome.ok(), row.failure == Failure::None);
    // A refusal is Link, NotRegular or TooLarge; System is a failure but not a refusal.
    EXPECT_EQ(outcome.refused(),
              row.failure == Failure::Link || row.failure == Failure::NotRegular || row.failure == Failure::TooLarge);
    if (outcome.ok()) {
      EXPECT_EQ(content, "plain content");
    } else {
      EXPECT_EQ(outcome.reason, row.reason);
      EXPECT_EQ(content, "untouched");
    }
  }
}

TEST_F(RegularFileTest, ADeviceIsRefusedByItsOwnName)
{
  QFile file;
  // /dev/zero opened by its own name, not through a link, is still refused, and the QFile is left
  // closed.
  RegularFile::Outcome const outcome = RegularFile::Open("/dev/zero", Links::Follow, file);
  EXPECT_EQ(outcome.failure, Failure::NotRegular);
  EXPECT_FALSE(file.isOpen());
}

// The descriptor is handed to the QFile: it reads, knows its size, and Text mode turns line
// ends as a QFile opened by name would.
TEST_F(RegularFileTest, TheOpenedFileReadsAsAQFileOpenedByName)
{
  ASSERT_TRUE(WriteFile(path("lines"), "one\r\ntwo\r\n"));
  struct Row {
    QIODevice::OpenMode mode;
    QByteArray expected;
  };
  for (Row const& row :
       {Row{QIODevice::ReadOnly, "one\r\ntwo\r\n"}, Row{QIODevice::ReadOnly | QIODevice::Text, "one\ntwo\n"}}) {
    QFile file;
    ASSERT_TRUE(RegularFile::Open(path("lines"), Links::Refuse, file, row.mode).ok());
    // size() counts the 10 bytes on disk in both modes, while Text mode drops each "\r" from what
    // is read, giving 8 bytes.
    EXPECT_EQ(file.size(), 10);
    EXPECT_EQ(file.readAll(), row.expected);
  }
}

TEST_F(RegularFileTest, ALimitRefusesALargerFileUnread)
{
  struct Row {
    qint64 limit;
    Failure failure;
  };
  qint64 const size = QByteArray("plain content").size();
  // "plain content" is 13 bytes, so a limit of 13 reads it. A limit of 12 or 0 refuses it with,
  // for 12, "holds 13 bytes, more than 12".
  for (Row const& row : {Row{size, Failure::None}, Row{size - 1, Failure::TooLarge}, Row{0, Failure::TooLarge}}) {
    SCOPED_TRACE(row.limit);
    QByteArray content = "untouched";
    RegularFile::Outcome const outcome = ReadBounded("plain", Links::Refuse, content, row.limit);
    EXPECT_EQ(outcome.failure, row.failure);
    EXPECT_EQ(content, row.failure == Failure::None ? QByteArray("plain content") : QByteArray("untouched"));
    if (row.failure == Failure::TooLarge) {
      EXPECT_EQ(outcome.reason, QString("holds %1 bytes, more than %2").arg(size).arg(row.limit));
    }
  }
}

TEST_F(RegularFileTest, ABoundedReadOfAHugeSparseFileReadsNothingAndTellsItsSize)
{
  // 300 * 1024 * 1024 = 314572800 bytes, made by resizing, so the file takes little room on disk.
  // With a limit of 1048576 it must be refused from its size alone, without reading it, in either
  // mode.
  qint64 const huge = qint64(300) * 1024 * 1024;
  QFile sparse(path("sparse"));
  ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
  ASSERT_TRUE(sparse.resize(huge));
  sparse.close();
  for (QIODevice::OpenMode const mode :
       {QIODevice::OpenMode(QIODevice::ReadOnly), QIODevice::ReadOnly | QIODevice::Text}) {
    QByteArray content = "untouched";
    RegularFile::Outcome const outcome = RegularFile::Read(path("sparse"), Links::Refuse, content, 1024 * 1024, mode);
    EXPECT_EQ(outcome.failure, Failure::TooLarge);
    EXPECT_TRUE(outcome.refused());
    EXPECT_EQ(outcome.reason, QString("holds %1 bytes, more than 1048576").arg(huge));
    EXPECT_EQ(content, QByteArray("untouched"));
  }
  // A file under the limit is still read in Text mode, with each CRLF turned into LF.
  ASSERT_TRUE(WriteFile(path("lines"), "one\r\ntwo\r\n"));
  QByteArray lines;
  ASSERT_TRUE(RegularFile::Read(path("lines"), Links::Refuse, lines, 100, QIODevice::ReadOnly | QIODevice::Text).ok());
  EXPECT_EQ(lines, QByteArray("one\ntwo\n"));
}

} // namespace

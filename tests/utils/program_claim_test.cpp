#include "support/test_files.h"
#include "utils/program_claim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

constexpr uid_t kNobody = 65534;

// What another process gets when it asks for the claim on the file; its claim ends with it.
struct OtherProcessClaim {
  bool asked = false;
  ProgramClaim::Outcome outcome = ProgramClaim::Outcome::Unavailable;
  qint64 holderPid = -1;
};

OtherProcessClaim ClaimFromAnotherProcess(QString const& lockFile)
{
  OtherProcessClaim result;
  int channel[2];
  if (::pipe2(channel, O_CLOEXEC) != 0)
    return result;
  pid_t const child = ::fork();
  if (child == 0) {
    ProgramClaim claim(lockFile);
    qint64 const answer[2] = {static_cast<qint64>(claim.Take()), claim.HolderPid()};
    bool const written = ::write(channel[1], answer, sizeof answer) == static_cast<ssize_t>(sizeof answer);
    ::_exit(written ? 0 : 1);
  }
  ::close(channel[1]);
  qint64 answer[2] = {-1, -1};
  result.asked = child > 0 && ::read(channel[0], answer, sizeof answer) == static_cast<ssize_t>(sizeof answer);
  ::close(channel[0]);
  if (child > 0)
    ::waitpid(child, nullptr, 0);
  result.outcome = static_cast<ProgramClaim::Outcome>(answer[0]);
  result.holderPid = answer[1];
  return result;
}

} // namespace

// Another program holding the claim is shown with two real programs (tests/e2e); here, the
// lock file's own place.
TEST(ProgramClaim, TakenWhereTheLockFileCanBeMadeRefusedWhereItCannot)
{
  struct Row {
    char const* name;
    std::function<bool(QString const& folder)> prepare;
    ProgramClaim::Outcome expected;
    char const* reason; // after the lock file's path
  };
  Row const rows[] = {
      {"no lock file yet", [](QString const& folder) { return QDir().mkpath(folder); }, ProgramClaim::Outcome::Taken,
       ""},
      {"lock file left by an earlier run",
       [](QString const& folder) { return WriteFile(folder + "/Varudududu.lock", "4242\n"); },
       ProgramClaim::Outcome::Taken, ""},
      {"link in the lock file's place",
       [](QString const& folder) {
         return WriteFile(folder + "/target", "not ours") &&
                QFile::link(folder + "/target", folder + "/Varudududu.lock");
       },
       ProgramClaim::Outcome::Unavailable, ""},
      {"folder in the lock file's place",
       [](QString const& folder) { return QDir().mkpath(folder + "/Varudududu.lock"); },
       ProgramClaim::Outcome::Unavailable, ""},
      // Whoever made it could hold it and keep every program out, or remove it and let two in.
      {"lock file of another user",
       [](QString const& folder) {
         QByteArray const path = QFile::encodeName(folder + "/Varudududu.lock");
         return WriteFile(folder + "/Varudududu.lock", "") && ::chown(path.constData(), kNobody, kNobody) == 0;
       },
       ProgramClaim::Outcome::Unavailable, ": made by another user (uid 65534)"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QString const folder = root.path() + "/tmp";
    ASSERT_TRUE(row.prepare(folder));
    QString const lockFile = folder + "/Varudududu.lock";

    ProgramClaim claim(lockFile);
    EXPECT_EQ(claim.Take(), row.expected) << claim.ErrorText().toStdString();
    if (row.expected == ProgramClaim::Outcome::Taken) {
      EXPECT_TRUE(QFileInfo(lockFile).isFile());
      EXPECT_TRUE(claim.ErrorText().isEmpty());
    } else {
      EXPECT_TRUE(claim.ErrorText().startsWith(lockFile + ": ")) << claim.ErrorText().toStdString();
      EXPECT_TRUE(claim.ErrorText().endsWith(row.reason)) << claim.ErrorText().toStdString();
      // Nobody else holds it either: whether another program runs is unknown.
      EXPECT_EQ(ClaimFromAnotherProcess(lockFile).outcome, ProgramClaim::Outcome::Unavailable);
    }
    if (QFile::exists(folder + "/target")) {
      EXPECT_EQ(ReadFile(folder + "/target"), "not ours");
    }
  }
}

// Whatever else the process does with the lock file (a script reads it, a second claim is
// refused and closes its descriptor), the claim stays with the object, until the object goes.
TEST(ProgramClaim, HeldWhateverTheProcessDoesWithTheLockFile)
{
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QString const lockFile = folder.path() + "/Varudududu.lock";
  auto claim = std::make_unique<ProgramClaim>(lockFile);
  ASSERT_EQ(claim->Take(), ProgramClaim::Outcome::Taken) << claim->ErrorText().toStdString();

  OtherProcessClaim const named = ClaimFromAnotherProcess(lockFile);
  ASSERT_TRUE(named.asked);
  EXPECT_EQ(named.outcome, ProgramClaim::Outcome::HeldElsewhere);
  EXPECT_EQ(named.holderPid, ::getpid());

  struct Row {
    char const* name;
    std::function<bool()> act;
  };
  Row const rows[] = {
      {"read whole and closed", [&] { return ReadFile(lockFile).isEmpty(); }},
      {"opened for writing and closed",
       [&] {
         QFile file(lockFile);
         return file.open(QIODevice::ReadWrite);
       }},
      {"asked for again by this process, refused",
       [&] {
         ProgramClaim again(lockFile);
         return again.Take() == ProgramClaim::Outcome::HeldElsewhere;
       }},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(row.act());
    OtherProcessClaim const other = ClaimFromAnotherProcess(lockFile);
    ASSERT_TRUE(other.asked);
    EXPECT_EQ(other.outcome, ProgramClaim::Outcome::HeldElsewhere);
  }

  claim.reset();
  EXPECT_EQ(ClaimFromAnotherProcess(lockFile).outcome, ProgramClaim::Outcome::Taken);
}

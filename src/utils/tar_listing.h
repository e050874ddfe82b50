#pragma once

#include "utils/archive_bounds.h"
#include "utils/process_runner.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

// What an archive from outside may unpack to, measured before one byte of it is unpacked
// and without ever holding more than one listing line in memory.
//
// A gzip tar is decompressed once, into a plain tar file, counting the bytes as they come
// and stopping at a bound, so a small file that inflates without end costs no more than
// the bound. tar's verbose listing of that plain file (which skips over member data
// instead of reading it) is then read as it comes, member by member, and tar is stopped
// at the first member beyond a bound or refused by the caller. The same plain file is
// what gets unpacked afterwards.
namespace TarListing
{

// The bounds of the archives we take in (see archive_bounds.h).
inline constexpr qint64 kMaximumMembers = ArchiveBounds::kTarMembers;
inline constexpr qint64 kMaximumUnpackedBytes = ArchiveBounds::kTarUnpackedBytes;
inline constexpr qint64 kMaximumNameBytes = ArchiveBounds::kTarNameBytes;
inline constexpr int kMaximumNameLength = ArchiveBounds::kTarNameLength;

struct Bounds {
  qint64 members = kMaximumMembers;
  qint64 bytes = kMaximumUnpackedBytes; // the members' sizes together
  qint64 nameBytes = kMaximumNameBytes;
};

// The most bytes the tar stream of an archive within `bounds` can take: the members'
// data, for each member a header, a long-name header and the padding of its data, every
// name twice (a long name and an extended header may both carry it), and the end blocks.
qint64 StreamBytes(Bounds const& bounds);

struct Totals {
  qint64 members = 0;
  qint64 bytes = 0;
  qint64 nameBytes = 0;
};

// One member as tar lists it. `type` is the first letter of the mode ('-' plain file,
// 'd' folder, 'l' symbolic link, 'h' hard link, 'c', 'b', 'p' ...); `name` holds the
// member's name byte for byte, as stored in the archive.
struct Member {
  char type = '?';
  QByteArray name;
  qint64 size = 0;
};

enum class Outcome {
  Listed,   // every member listed, within the bounds and taken by the caller
  TooLarge, // beyond a bound (`problem` says which); tar was stopped there
  Refused,  // the caller refused a member, or a listing line could not be read
  Failed,   // the tool failed (not a gzip or tar file, a write error, ...)
};

struct Result {
  Outcome outcome = Outcome::Failed;
  Totals totals;
  QString problem;       // for the trace; empty when listed
  ProcessResult process; // the tool's run
};

// Decompresses the gzip file into the plain file `tarFile`, writing at most
// `maximumBytes`: beyond, gzip is stopped and the outcome is TooLarge. `totals.bytes` is
// what was written.
Result Decompress(QString const& gzipFile, QString const& tarFile, qint64 maximumBytes, int timeoutMs);

// True to take the member; false with `problem` set refuses it (and stops the listing).
using MemberCheck = std::function<bool(Member const& member, QString& problem)>;

// Lists the plain tar file with tar (names as stored: a leading "/" is kept), handing
// each member to `check` within the bounds.
Result List(QString const& tarFile, Bounds const& bounds, MemberCheck const& check, int timeoutMs);

// Reads one line of "tar -t -v --numeric-owner --quoting-style=c": mode, owner/group,
// size, date, time, then the quoted name (and " -> " or " link to " with the target).
// False when the line is not of that form. A device's "major,minor" reads as size 0.
bool ParseLine(QByteArray const& line, Member& member);

// The listing as it comes, in pieces of any size: lines are cut, parsed, bounded and
// checked one by one. Exposed on its own so it can be fed without a tar process.
class ListingReader
{
public:
  ListingReader(Bounds const& bounds, MemberCheck check);
  // False once the listing must stop (outcome() tells why).
  bool Feed(char const* data, qint64 size);
  // The end of the listing: a last line without its line end is read too.
  bool Finish();
  Outcome outcome() const { return m_outcome; }
  Totals const& totals() const { return m_totals; }
  QString const& problem() const { return m_problem; }

private:
  bool TakeLine(QByteArray const& line);
  bool Stop(Outcome outcome, QString const& problem);

  Bounds m_bounds;
  MemberCheck m_check;
  QByteArray m_partial; // the line being received, never longer than a line may be
  Totals m_totals;
  Outcome m_outcome = Outcome::Listed;
  QString m_problem;
};

} // namespace TarListing

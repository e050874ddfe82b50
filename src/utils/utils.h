#pragma once

#include "utils/regular_file.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

// Command errors of the device text protocol.
enum _PROT2CHAR_ERRORCODE : int {
  PROT2CHAR_ERRORCODE_NONE = 0,
  PROT2CHAR_ERRORCODE_UNKNOWN_VARIABLE = 1,
  PROT2CHAR_ERRORCODE_INDEX_OUT_OF_RANGE = 2,
  PROT2CHAR_ERRORCODE_WRONG_INDEX_COUNT = 3,
  PROT2CHAR_ERRORCODE_INVALID_VALUE = 4,
};

// The one table of command errors and the answers a client receives for them
// (CLASS_UTILS::Convert_PROT2CHAR_ERRORCODEToValue reads it; the KYP server's own numbering
// refers to it).
struct T_PROT2CHAR_ERRORTEXT {
  _PROT2CHAR_ERRORCODE code;
  char const* text;
};
inline constexpr T_PROT2CHAR_ERRORTEXT kProt2CharErrorTexts[] = {
    {PROT2CHAR_ERRORCODE_UNKNOWN_VARIABLE, "E10"},
    {PROT2CHAR_ERRORCODE_INDEX_OUT_OF_RANGE, "E11"},
    {PROT2CHAR_ERRORCODE_WRONG_INDEX_COUNT, "E12"},
    {PROT2CHAR_ERRORCODE_INVALID_VALUE, "E13"},
};
// The answer to a failure that has no code of the table.
inline constexpr char const* kProt2CharOtherErrorText = "KY99";

// Shared static helpers: the character classes of the text-protocol parser, index-list
// conversions, folder and file operations, and the shutdown script. No instances, no
// state, no traces: every failure comes back through the result.
class CLASS_UTILS
{
public:
  CLASS_UTILS() = delete;

  // Character classes compare byte values only: bytes 0x80..0xFF belong to no class.
  static bool CharHasToBeIgnore(char c);
  static bool CharIsCmdDelimiter(char c);
  static bool CharIsIndexDelimiter(char c);
  static bool CharIsAntiSlashDelimiter(char c);
  static bool CharIsNumeric(char c);
  static bool CharIsHexadecimal(char c);
  static bool CharIsStringSeparator(char c);
  static bool CharIsClassicCmdChar(char c);
  static bool CharIsFirstCmdChar(char c);

  // Each number followed by the delimiter, the last one included: {2,0,5} -> "2,0,5,".
  static QString UIntVectorToQStringWithSpecificDelimiter(std::vector<unsigned int> const& values, QString delimiter);
  // Splits at every separator keeping empty pieces, then drops one empty last piece.
  static QStringList Explode(QString const& text, QString const& separator);
  // One number per text; a text that is not an unsigned 32-bit decimal number gives 0.
  static std::vector<unsigned int> StringVectorToUIntVector(QStringList const& texts);
  // "E10".."E13" for codes 1..4, the empty text for any other code.
  static QString Convert_PROT2CHAR_ERRORCODEToValue(_PROT2CHAR_ERRORCODE const& code);

  // Points `link` at `target` in one step: a fresh link under a hidden name beside it is
  // renamed over the old one, so readers never see the link missing and a failure leaves
  // the old link as it was. No child program is involved.
  static bool ReplaceSymbolicLink(QString const& target, QString const& link);
  static bool CheckIfDirExists(QString const& path);
  static bool CheckIfDirExistsOtherwiseCreateIt(QString const& path, bool const& clearFirst);
  // True when nothing is left to remove. A symbolic link to a folder is removed itself;
  // its target is never touched.
  static bool RemoveDir(QString const& path);
  // Removes every entry of the folder, hidden ones included, links as links (never what
  // they point to); the folder itself stays.
  static void EmptyDir(QString const& path);
  // Non-hidden immediate sub-folders (links to folders included), sorted by name ignoring case.
  static QStringList FindAllSubdirectories(QString const& path);
  // Removes every immediate sub-folder (hidden ones too; links are removed, not followed);
  // stops at the first failure. Plain files stay.
  static bool DeleteAllSubDirectories(QString const& path);
  // Replaces the target by a copy of an existing source file in one step: the copy is made
  // beside it under a hidden temporary name and renamed over it when whole, so a full disk
  // or a kill during the copy leaves the old target as it was (or none) and no partial file
  // under its name. A link at the target is replaced itself, never written through.
  static bool ReplaceFileWithCopy(QString const& source, QString const& target);
  // What a copy does with a folder of its target side that is a symbolic link (dangling or
  // not), the target folder given included.
  enum class TargetLinks {
    Follow, // an installation may link its own folders into place
    Refuse, // a session's folders: nothing is written through a link
  };

  // Copies a file, or a folder tree entry by entry (folders appear only as parents of
  // copied files). Links met inside the tree: see CopyDir. A missing source gives false
  // and leaves the target alone.
  // With target links refused, a target folder that is a link is not written into and is
  // appended to `refusedLinks` (when given): the target given gives false at once, a folder
  // inside the tree is skipped, the copy goes on with the others and gives false at the end.
  static bool CopyRecursively(QString const& sourcePath, QString const& targetPath,
                              TargetLinks targetLinks = TargetLinks::Follow, QStringList* refusedLinks = nullptr);
  // Copies the content of a folder tree into another (one level of target created when
  // missing), empty sub-folders included, going on after failures. True only when the
  // source exists, the target is in place, and every entry was copied.
  // Inside the tree a link to a folder is never followed, and a link to a regular file is
  // copied as its content only when its target lies inside the partition folder or the
  // device web root; any other link is skipped, which is not a failure. The two paths
  // given are taken as they are, unless links are refused on their side.
  // With links refused (a session's own folders, whose copies of the web folders hold
  // content, never links): no link inside the tree is copied, and a source folder that is
  // itself a link is not read (false).
  // With target links refused, as CopyRecursively: nothing is written through a folder of
  // the target side that is a link, the target given included; each is appended to
  // `refusedLinks` (when given) and skipped, the other folders go on, and the result is
  // false.
  // `failure` (when given and empty) receives the first entry that was not copied and why
  // ("cannot write <file>: No space left on device", "the folder <folder> is a link"...).
  static bool CopyDir(QString const& sourceFolder, QString const& targetFolder,
                      RegularFile::Links links = RegularFile::Links::Follow,
                      TargetLinks targetLinks = TargetLinks::Follow, QStringList* refusedLinks = nullptr,
                      QString* failure = nullptr);
  // Copies a folder tree into another (created with its missing parents) without hidden
  // entries, special files or broken links, going on after failures. A file the target
  // already holds is never overwritten: that copy fails. True when every entry was copied
  // (a missing source has none). Links inside the tree are treated as CopyDir treats them.
  static bool CopyDirWithoutReplacing(QString const& sourceFolder, QString const& targetFolder);
  // "yyyy-MM-dd HH:mm:ss" in the date-time's own time zone; empty when invalid.
  static QString ConvertToTraceFormatTime(QDateTime dateTime);

  // Runs the script named by "shutdownScript" in settings.ini beside the executable.
  static bool ShutdownVirtualMachine();
  // Same with the settings file given: the value must name an existing regular file, which
  // runs as ProcessRunner::RunScript runs it (its interpreter line, else /bin/sh), with a
  // bounded wait; the exit status is ignored. False only when a script was named but
  // could not be started, for the caller to trace (nothing named is no failure). A settings
  // file that stands there but is not read names no script: `settingsNotRead` (when given)
  // receives why, as InstallPaths::ReadIniKey tells it.
  static bool ShutdownVirtualMachine(QString const& settingsPath, QString* settingsNotRead = nullptr);
};

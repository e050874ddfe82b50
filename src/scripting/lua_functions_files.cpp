// Native functions for files and images: sizes, copies, digests, free space, image tests
// and scaling, and the two requests handed to the still-image worker.

#include "scripting/lua_functions.h"
#include "scripting/lua_native_support.h"
#include "scripting/script_file_access.h"

#include "traces/traces.h"
#include "utils/atomic_file.h"

#include "lua.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QStorageInfo>
#include <QThread>

using namespace LuaNative;

namespace
{

// Bounds the wait for a freshly saved image to become readable: 20 tries 50 ms apart.
constexpr int kReopenTries = 20;
constexpr int kReopenPauseMs = 50;

void TraceFilePath(lua_State* L)
{
  TraceError(L, QStringLiteral("Invalid \"filePath\" during image file traitment."));
}

void TraceArgumentCount(lua_State* L, char const* function)
{
  TraceError(L, QStringLiteral("Number of invalid parameters for %1 function.").arg(QLatin1String(function)));
}

// The common checks of the one-path functions: argument count, then a string path. Pushes
// nothing; on failure the caller returns its own failure result after ClearAndCollect.
enum class PathArgument { Ok, WrongCount, NotText };

PathArgument ReadPathArgument(lua_State* L, char const* function, QString& path)
{
  if (lua_gettop(L) != 1) {
    TraceArgumentCount(L, function);
    return PathArgument::WrongCount;
  }
  if (!IsString(L, 1)) {
    TraceFilePath(L);
    return PathArgument::NotText;
  }
  path = ToText(L, 1);
  return PathArgument::Ok;
}

// The resolved path a function reads (`source`) or writes and deletes (`destination`), or an
// empty text for a path the script may not use: the refusal is traced, and the function then
// gives its own failure result. What was judged is what is opened, never the text given.
QString Source(lua_State* L, QString const& source)
{
  ScriptFileAccess::JudgedPath const judged = ScriptFileAccess::JudgeRead(source);
  return TraceRefusal(L, judged.refusal) ? QString() : judged.target;
}

// What a write replaces: the name itself (a copy, whose destination goes first) or the file
// a link at the name leads to (an image save writes the file the link names).
enum class Written { Name, Target };

QString Destination(lua_State* L, QString const& destination, Written written = Written::Name)
{
  ScriptFileAccess::JudgedPath const judged = ScriptFileAccess::JudgeWrite(destination);
  if (TraceRefusal(L, judged.refusal))
    return QString();
  return written == Written::Name ? judged.name : judged.target;
}

// A source the function may open: allowed and a regular file, or an empty text. A refused
// path traces its refusal; a missing or special file is left to the caller's own failure.
QString OpenableSource(lua_State* L, QString const& source)
{
  QString const file = Source(L, source);
  return ScriptFileAccess::IsRegularFile(file) ? file : QString();
}

// A regular file read whole; false when it is no regular file or did not open.
bool ReadWhole(QString const& path, QByteArray& bytes)
{
  QFile file(path);
  if (!ScriptFileAccess::IsRegularFile(path) || !file.open(QIODevice::ReadOnly))
    return false;
  bytes = file.readAll();
  return true;
}

// Decodes an image within the size bound; one beyond it is traced and gives a null image.
QImage ReadImage(lua_State* L, QImageReader& reader, QString const& path)
{
  QString refusal;
  QImage image = ScriptFileAccess::ReadBoundedImage(reader, path, refusal);
  TraceRefusal(L, refusal);
  return image;
}

QImage Scaled(QImage const& image, int width, int height, bool keepAspectRatio)
{
  return image.scaled(width, height, keepAspectRatio ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio,
                      Qt::SmoothTransformation);
}

} // namespace

int CLASS_LUA_FUNCTIONS::ImportQELFrame(lua_State* L)
{
  if (lua_gettop(L) != 3) {
    TraceArgumentCount(L, "ImportQELFrame");
    ClearAndCollect(L);
    lua_pushboolean(L, false);
    return 1;
  }
  bool const pathValid = IsString(L, 1);
  if (!pathValid)
    TraceError(L, QStringLiteral("Invalid filePath during image file creation."));
  bool const indexValid = IsNumber(L, 2);
  if (!indexValid)
    TraceError(L, QStringLiteral("Invalid slotIndex during image import."));
  bool const numberValid = IsNumber(L, 3);
  if (!numberValid)
    TraceError(L, QStringLiteral("Invalid slotNumber during image import."));
  bool const handedOver =
      pathValid && indexValid && numberValid && !TraceRefusal(L, ScriptFileAccess::NulRefusal(ToText(L, 1)));
  if (handedOver && m_pLuaFunctions)
    emit m_pLuaFunctions->SIGNAL_ImportQELFrame(ToText(L, 1), static_cast<quint32>(TruncateToInt(L, 2)),
                                                QVariant(TruncateToInt(L, 3)));
  ClearAndCollect(L);
  lua_pushboolean(L, handedOver);
  return 1;
}

int CLASS_LUA_FUNCTIONS::CopyQELImage(lua_State* L)
{
  if (lua_gettop(L) == 2) {
    QString const source = Source(L, ToTextLikeLua(L, 1));
    QString const destination = source.isEmpty() ? QString() : Destination(L, ToTextLikeLua(L, 2));
    if (!destination.isEmpty()) {
      // The old destination goes at once, as the worker's copy comes later; but only
      // when there is something readable to put in its place.
      QFileInfo const target(destination);
      QFile input(source);
      if ((target.exists() || target.isSymLink()) && ScriptFileAccess::IsRegularFile(source) &&
          input.open(QIODevice::ReadOnly))
        QFile::remove(destination);
      if (m_pLuaFunctions)
        emit m_pLuaFunctions->SIGNAL_CopyQELImage(source, destination);
    }
  }
  ClearAndCollect(L);
  return 0;
}

int CLASS_LUA_FUNCTIONS::GetFileSize(lua_State* L)
{
  QString path;
  PathArgument const argument = ReadPathArgument(L, "GetFileSize", path);
  ClearAndCollect(L);
  if (argument != PathArgument::Ok) {
    lua_pushinteger(L, argument == PathArgument::WrongCount ? 0 : -1);
    return 1;
  }
  QString const file = OpenableSource(L, path);
  if (file.isEmpty()) {
    TraceError(L, QStringLiteral("File doesn't exist."));
    lua_pushinteger(L, -1);
    return 1;
  }
  lua_pushinteger(L, QFileInfo(file).size());
  return 1;
}

int CLASS_LUA_FUNCTIONS::IsImageFormatValid(lua_State* L)
{
  QString path;
  QString file;
  bool const valid = ReadPathArgument(L, "IsImageFormatValid", path) == PathArgument::Ok &&
                     !(file = OpenableSource(L, path)).isEmpty() && QImageReader(file).canRead();
  ClearAndCollect(L);
  lua_pushboolean(L, valid);
  return 1;
}

int CLASS_LUA_FUNCTIONS::CopyFile(lua_State* L)
{
  bool copied = false;
  if (lua_gettop(L) == 2) {
    QString const source = Source(L, ToTextLikeLua(L, 1));
    QString const destination = source.isEmpty() ? QString() : Destination(L, ToTextLikeLua(L, 2));
    copied = !destination.isEmpty() && ScriptFileAccess::CopyOver(source, destination);
  }
  ClearAndCollect(L);
  lua_pushboolean(L, copied);
  return 1;
}

int CLASS_LUA_FUNCTIONS::GetWidthHeightFromImage(lua_State* L)
{
  if (lua_gettop(L) != 1) {
    TraceArgumentCount(L, "GetWidthHeightFromImage");
    ClearAndCollect(L);
    return 0;
  }
  QSize size(0, 0);
  if (!IsString(L, 1)) {
    TraceError(L, QStringLiteral("Invalid filePath during image file traitment."));
  } else {
    QString const path = ToText(L, 1);
    QString const file = OpenableSource(L, path);
    if (file.isEmpty()) {
      TraceError(L, QStringLiteral("Can not open \"%1\" during image file traitment.").arg(path));
    } else {
      // As PNG first, then in the format the content shows.
      QString refusal;
      QImageReader asPng(file, "PNG");
      QImage image = ScriptFileAccess::ReadBoundedImage(asPng, path, refusal);
      if (image.isNull() && refusal.isEmpty()) {
        QImageReader byContent(file);
        image = ScriptFileAccess::ReadBoundedImage(byContent, path, refusal);
      }
      TraceRefusal(L, refusal);
      if (!image.isNull())
        size = image.size();
    }
  }
  ClearAndCollect(L);
  lua_pushinteger(L, size.width());
  lua_pushinteger(L, size.height());
  return 2;
}

int CLASS_LUA_FUNCTIONS::CreateImageWithWidthHeightAndSaveAtPath(lua_State* L)
{
  struct Check {
    bool (*test)(lua_State*, int);
    char const* trace;
  };
  static Check const checks[] = {
      {IsString, "Invalid filePath during image file creation."},
      {IsString, "Invalid generateFilePath during image file creation."},
      {IsNumber, "Invalid width during image file creation."},
      {IsNumber, "Invalid height during image file creation."},
      {IsString, "Invalid format type during image file creation."},
      {[](lua_State* state, int index) { return lua_type(state, index) == LUA_TBOOLEAN; },
       "Invalid aspect ratio during image file creation."},
  };
  bool argumentsValid = true;
  for (int argument = 1; argument <= 6; ++argument) {
    if (!checks[argument - 1].test(L, argument)) {
      TraceError(L, QLatin1String(checks[argument - 1].trace));
      argumentsValid = false;
    }
  }
  auto fail = [L]() {
    ClearAndCollect(L);
    lua_pushboolean(L, false);
    return 1;
  };
  if (lua_gettop(L) != 6) {
    TraceArgumentCount(L, "CreateImageWithWidthHeightAndSaveAtPath");
    return fail();
  }
  if (!argumentsValid) {
    KY_TRACE_ERROR(QStringLiteral("An error has been encountered while parsing arguments for "
                                  "CreateImageWithWidthHeightAndSaveAtPath function."));
    return fail();
  }
  QString const sourceText = ToText(L, 1);
  QString const destinationText = ToText(L, 2);
  int const width = TruncateToInt(L, 3);
  int const height = TruncateToInt(L, 4);
  QByteArray const format = ToText(L, 5).toUpper().toUtf8();
  bool const keepAspectRatio = lua_toboolean(L, 6);
  QString const source = OpenableSource(L, sourceText);
  if (source.isEmpty()) {
    TraceError(L, QStringLiteral("File doesn't exist during image file creation."));
    return fail();
  }
  QString const destination = Destination(L, destinationText, Written::Target);
  if (destination.isEmpty())
    return fail();

  // Neither the picture nor its scaled copy may be beyond the size bound, and an existing
  // destination is replaced only when it is a regular file. A link at the destination's name
  // stays: the file it leads to is replaced.
  QImageReader reader(source);
  QImage image = ReadImage(L, reader, sourceText);
  QSize const scaledSize =
      image.size().scaled(width, height, keepAspectRatio ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio);
  if (!image.isNull() && !ScriptFileAccess::IsWithinImageBound(scaledSize)) {
    TraceError(L, ScriptFileAccess::ImageTooLarge(destinationText, scaledSize));
    image = QImage();
  }
  bool const writable = !QFileInfo::exists(destination) || ScriptFileAccess::IsRegularFile(destination);
  // A new file replaces the destination, so a hard link there is never written through.
  auto save = [&](QByteArray const& imageFormat) {
    return AtomicFile::ReplaceWith(destination, [&](QIODevice& device) {
      return Scaled(image, width, height, keepAspectRatio).save(&device, imageFormat.constData());
    });
  };
  bool saved = writable && save(format);
  if (!saved && writable) // the named format is unknown: let the destination's suffix choose
    saved = save(QFileInfo(destinationText).suffix().toLower().toLatin1());
  if (!saved) {
    KY_TRACE_ERROR(QStringLiteral("Image %1 wasn't created").arg(destinationText));
    return fail();
  }
  // The file system may lag behind the save; the wait is bounded so a destination that
  // never opens cannot hold the main thread.
  bool readable = false;
  for (int attempt = 0; attempt < kReopenTries && !readable; ++attempt) {
    QFile check(destination);
    readable = check.open(QIODevice::ReadOnly);
    if (!readable) {
      QThread::msleep(kReopenPauseMs);
      KY_TRACE_INFO(QStringLiteral("Cannot open image, go to sleep and retry"));
    }
  }
  ClearAndCollect(L);
  lua_pushboolean(L, readable);
  return 1;
}

int CLASS_LUA_FUNCTIONS::GetSHA256FromFile(lua_State* L)
{
  QString path;
  PathArgument const argument = ReadPathArgument(L, "GetSHA256FromFile", path);
  QByteArray digest;
  if (argument == PathArgument::Ok) {
    QString const source = OpenableSource(L, path);
    QFileInfo const info(source);
    QFile file(source);
    if (source.isEmpty()) {
      TraceError(L, QStringLiteral("File doesn't exist."));
    } else if (!file.open(QIODevice::ReadOnly)) {
      // An unreadable file has no digest: the digest of no bytes would pass for a real one.
      TraceError(L, QStringLiteral("Cannot open file."));
    } else {
      // Streamed, so a large still never has to fit in memory at once.
      QCryptographicHash hash(QCryptographicHash::Sha256);
      qint64 total = 0;
      QByteArray chunk;
      while (!(chunk = file.read(1 << 16)).isEmpty()) {
        hash.addData(chunk);
        total += chunk.size();
      }
      if (total != info.size())
        TraceError(L, QStringLiteral("File is corrupted."));
      digest = hash.result().toHex();
    }
  }
  ClearAndCollect(L);
  lua_pushlstring(L, digest.constData(), static_cast<size_t>(digest.size()));
  return 1;
}

int CLASS_LUA_FUNCTIONS::IsImageCorrupted(lua_State* L)
{
  QString path;
  bool corrupted = true;
  QString file;
  if (ReadPathArgument(L, "IsImageCorrupted", path) == PathArgument::Ok && !(file = Source(L, path)).isEmpty()) {
    QByteArray bytes;
    if (ReadWhole(file, bytes) && bytes.size() == QFileInfo(file).size()) {
      QByteArray const format = QImageReader(file).format();
      QBuffer buffer(&bytes);
      QImageReader reader(&buffer, format);
      corrupted = ReadImage(L, reader, path).isNull();
    }
  }
  ClearAndCollect(L);
  lua_pushboolean(L, corrupted);
  return 1;
}

int CLASS_LUA_FUNCTIONS::GetFreePartitionSpace(lua_State* L)
{
  QString path;
  PathArgument const argument = ReadPathArgument(L, "GetFreePartitionSpace", path);
  lua_Integer freeBlocks = argument == PathArgument::WrongCount ? 0 : -1;
  if (argument == PathArgument::Ok && !TraceRefusal(L, ScriptFileAccess::NulRefusal(path))) {
    // Available space in blocks of 1024 bytes, as df shows it, read without a child program.
    QStorageInfo const storage(path);
    if (QFileInfo::exists(path) && storage.isValid() && storage.isReady())
      freeBlocks = storage.bytesAvailable() / 1024;
    else
      TraceError(L, QStringLiteral("Cannot read the free space of \"%1\".").arg(path));
  }
  ClearAndCollect(L);
  lua_pushinteger(L, freeBlocks);
  return 1;
}

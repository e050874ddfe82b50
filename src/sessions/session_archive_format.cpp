#include "sessions/session_archive_format.h"

#include "traces/traces.h"
#include "utils/aes_cipher.h"
#include "utils/utils.h"

#include <QFileInfo>
#include <QSettings>

#include <memory>

namespace SessionArchiveFormat
{

namespace
{

// The archive key and IV are part of the file format: every installation must open the
// archives of every other one, so they are fixed here and only a setting can change them.
char const kDefaultKeyHex[] = "3f8a1c6e94b27d05e8c3a9f160b4d27e5c81f03a9d6e4b72c05f18e3a7d94b26";
char const kDefaultIvHex[] = "b59e07c3d1f84a26e37c90b5a1d4f862";

bool IsHexText(QString const& text)
{
  for (QChar const c : text) {
    char16_t const u = c.unicode();
    if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
      return false;
  }
  return true;
}

bool DecodeSetting(QSettings* settings, char const* key, char const* defaultHex, int size, QByteArray& bytes)
{
  QString const hex = settings == nullptr
                          ? QString::fromLatin1(defaultHex)
                          : settings->value(QLatin1String(key), QString::fromLatin1(defaultHex)).toString();
  if (hex.size() != 2 * size || !IsHexText(hex)) {
    KY_TRACE_ERROR(QStringLiteral("The setting \"%1\" must be %2 hexadecimal digits; sessions archives are not "
                                  "available")
                       .arg(QLatin1String(key))
                       .arg(2 * size));
    return false;
  }
  bytes = QByteArray::fromHex(hex.toLatin1());
  return true;
}

} // namespace

bool LoadCipher(QString const& programFolder, Cipher& cipher)
{
  QString const path = programFolder + "/settings.ini";
  std::unique_ptr<QSettings> settings;
  if (QFileInfo::exists(path))
    settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
  return DecodeSetting(settings.get(), kKeySetting, kDefaultKeyHex, AesCipher::kKeySize, cipher.key) &&
         DecodeSetting(settings.get(), kIvSetting, kDefaultIvHex, AesCipher::kIvSize, cipher.iv);
}

QString ReadProgramVersion(QString const& programFolder)
{
  QString const path = programFolder + "/version.ini";
  if (!QFileInfo::exists(path))
    return QStringLiteral("XX.XX.XX");
  return QSettings(path, QSettings::IniFormat).value(QStringLiteral("version"), QString()).toString();
}

QString ArchiveBaseName(QDateTime const& utcTime)
{
  QString stamp = CLASS_UTILS::ConvertToTraceFormatTime(utcTime);
  stamp.replace(' ', '_').replace('-', '_').replace(':', '_');
  return "vadadedozir_sessions_" + stamp;
}

} // namespace SessionArchiveFormat

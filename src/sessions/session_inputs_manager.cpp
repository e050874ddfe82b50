/*
 * Builds paths under the partition's resources folder and creates a per-session inputs descriptor
 * that maps each input's plugs to a default signal file. It reads that descriptor back to find the
 * signal file for one input and plug, then parses the signal's formatParameters into
 * T_FORMAT_PARAMETERS. Any failure along that path yields NoSignalParameters with valid cleared.
 * SetPartitionPath must come first: while m_resourcesPath is empty, both creating and reading the
 * descriptor refuse.
 */
#include "sessions/session_inputs_manager.h"

#include "sessions/session_folders.h"
#include "sessions/session_json.h"
#include "traces/traces.h"
#include "utils/file_bounds.h"
#include "utils/regular_file.h"
#include "utils/safe_names.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

// A signed 32-bit whole number; anything else (missing, not a number, fractional, out of
// range) reads as `otherwise`.
qint32 WholeNumber(QJsonValue const& value, qint32 otherwise)
{
  // Every JSON number is a double, so a text such as "5" or a boolean falls to `otherwise` here.
  if (!value.isDouble())
    return otherwise;
  double const number = value.toDouble();
  // JSON cannot hold NaN or infinity, so floor plus the range test cover every number: 2.5 and
  // 2147483648 are both refused.
  if (number != std::floor(number) || number < std::numeric_limits<qint32>::min() ||
      number > std::numeric_limits<qint32>::max())
    return otherwise;
  return static_cast<qint32>(number);
}

// Reads the keys of "formatParameters" by their rule; the first refusal makes it fail.
class FieldReader
{
public:
  explicit FieldReader(QJsonObject const& object) : m_object(object) {}

  bool ok() const { return m_ok; }

  // The low `bits` bits of the whole number; refused when they are all ones (so a missing
  // or unreadable key, which reads as -1, is always refused).
  quint32 Number(char const* key, int bits)
  {
    // Shifting 1u by 32 is undefined, hence the separate case for full-width fields; 16 bits gives
    // 0xFFFF.
    quint32 const mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
    // A refused value (-1) becomes 0xFFFFFFFF, whose masked bits equal the mask. Wider values keep
    // only their low bits: 70000 at 16 bits gives 4464, while 65535 is refused.
    quint32 const kept = static_cast<quint32>(WholeNumber(m_object.value(QLatin1String(key)), -1)) & mask;
    if (kept == mask)
      m_ok = false;
    return kept;
  }

  // A number, a text or a boolean; anything but a whole number stores all bits set.
  quint32 Enumeration(char const* key)
  {
    QJsonValue const value = m_object.value(QLatin1String(key));
    // Text and booleans pass this type test without clearing m_ok, but WholeNumber turns them into
    // -1, so 0xFFFFFFFF is stored.
    if (!value.isDouble() && !value.isString() && !value.isBool()) {
      m_ok = false;
      return 0;
    }
    return static_cast<quint32>(WholeNumber(value, -1));
  }

  unsigned char Boolean(char const* key)
  {
    QJsonValue const value = m_object.value(QLatin1String(key));
    // A missing or non-boolean key clears m_ok; toBool then yields false, so 0 is returned.
    if (!value.isBool())
      m_ok = false;
    return value.toBool() ? 1 : 0;
  }

  QByteArray Text(char const* key)
  {
    QJsonValue const value = m_object.value(QLatin1String(key));
    // Both a missing key and an empty text are refusals.
    if (!value.isString() || value.toString().isEmpty())
      m_ok = false;
    return value.toString().toUtf8();
  }

private:
  // Only a reference is held, so the reader must not outlive the object it was built on.
  QJsonObject const& m_object;
  bool m_ok = true;
};

} // namespace

CLASS_SIMULATOR_SESSION_INPUTS_MANAGER::CLASS_SIMULATOR_SESSION_INPUTS_MANAGER(QObject* parent) : QObject(parent) {}

void CLASS_SIMULATOR_SESSION_INPUTS_MANAGER::SetPartitionPath(QString const& partition)
{
  // Until this runs, m_resourcesPath is empty, and creating or reading a descriptor is refused.
  m_resourcesPath = partition + "/" + "resources";
}

QString CLASS_SIMULATOR_SESSION_INPUTS_MANAGER::DescriptorPath(QString const& session) const
{
  return m_resourcesPath + "/Sessions/" + session + "/" + kDescriptorFileName;
}

QString CLASS_SIMULATOR_SESSION_INPUTS_MANAGER::VideoSignalsFolder() const
{
  return m_resourcesPath + "/Video_Signals";
}

// Stands in for whatever a failed read produced, so callers never receive partially filled
// parameters.
T_FORMAT_PARAMETERS CLASS_SIMULATOR_SESSION_INPUTS_MANAGER::NoSignalParameters()
{
  T_FORMAT_PARAMETERS parameters = FormatParametersReset();
  parameters.syncTriLevel = 1;
  parameters.vSyncPol = 1;
  parameters.hSyncPol = 1;
  parameters.pixelRepeatCoeff = 5;
  return parameters;
}

bool CLASS_SIMULATOR_SESSION_INPUTS_MANAGER::CreateSessionInputsDescriptorFile(QString const& session,
                                                                               QHash<DWord, QList<DWord>> const& inputs)
{
  // Built before the checks so that every refusal trace names the intended path.
  QString const path = DescriptorPath(session);
  // No launched session (empty name) or a name that is no folder name must not put a
  // descriptor anywhere else.
  if (m_resourcesPath.isEmpty() || !SafeNames::IsSafeBareName(session)) {
    KY_TRACE_ERROR("Error: Failed to create file " + path);
    return false;
  }
  // A session folder that is a link is no session: the descriptor is not made through it.
  if (SessionFolders::RefusedAsLink(QFileInfo(path).path())) {
    KY_TRACE_ERROR("Error: Failed to create file " + path);
    return false;
  }
  // An existing descriptor is kept unchanged and counts as success; it is never reset to defaults.
  if (QFileInfo::exists(path))
    return true;

  QJsonArray inputArray;
  for (auto input = inputs.cbegin(); input != inputs.cend(); ++input) {
    QJsonObject plugs;
    // Each plug is keyed by its decimal text, so plug 3 becomes "3" pointing at the default
    // signal.
    for (DWord const plug : input.value())
      plugs.insert(QString::number(plug), QLatin1String(kDefaultSignalPath));
    // The input number is stored as a double, matching how WholeNumber reads it back.
    inputArray.append(QJsonObject{{"input", static_cast<double>(input.key())}, {"plugs", plugs}});
  }
  // What is written must be read back: a larger descriptor would leave every input of the
  // session without a signal, and could not travel in a sessions archive.
  return SessionJson::WriteDocument(path, QJsonObject{{"inputs", inputArray}}, FileBounds::kSessionInputsDescriptor,
                                    QString(),
                                    QStringLiteral("the descriptor of the %1 inputs announced").arg(inputs.size()));
}

void CLASS_SIMULATOR_SESSION_INPUTS_MANAGER::GetSessionInputsDescriptorData(QString const& session, DWord input,
                                                                            DWord plug, T_FORMAT_PARAMETERS& parameters,
                                                                            bool& valid)
{
  QString const shownName = session + "/" + kDescriptorFileName;
  QString const path = DescriptorPath(session);
  // A missing descriptor, like an unset partition or an unsafe name, returns early with the
  // parameters untouched.
  if (m_resourcesPath.isEmpty() || !SafeNames::IsSafeBareName(session) || !QFileInfo::exists(path)) {
    KY_TRACE_ERROR("Error: File " + shownName + " doesn't exit");
    valid = false;
    return;
  }

  // An unreadable file reads as no inputs.
  QByteArray content;
  // The result is ignored: an unread file leaves content empty, the parsed object has no "inputs",
  // and relativePath stays empty.
  SessionJson::ReadOwnFile(path, shownName, content, FileBounds::kSessionInputsDescriptor);

  QString relativePath;
  QJsonArray const inputArray = QJsonDocument::fromJson(content).object().value(QLatin1String("inputs")).toArray();
  for (QJsonValue const element : inputArray) {
    QJsonObject const entry = element.toObject();
    // A missing or non-whole "input" reads as 0, so such an entry answers a request for input 0.
    if (static_cast<DWord>(WholeNumber(entry.value(QLatin1String("input")), 0)) != input)
      continue;
    QJsonObject const plugs = entry.value(QLatin1String("plugs")).toObject();
    // The keys come in ascending text order, so "01" is met before "1".
    for (auto key = plugs.constBegin(); key != plugs.constEnd(); ++key) {
      bool converted = false;
      // Base-10 conversion makes "01" and "1" both plug 1. A non-numeric key becomes 0, matching
      // plug 0 with a trace.
      DWord number = key.key().toUInt(&converted, 10);
      if (!converted)
        number = 0;
      if (number != plug)
        continue;
      if (!converted)
        KY_TRACE_ERROR("The key plug value of file " + shownName + " is incorrect.");
      relativePath = key.value().isString() ? key.value().toString() : QString();
      // This leaves only the plug loop; a later entry for the same input still replaces
      // relativePath.
      break;
    }
  }

  // With no relative path, signalPath is the folder itself, which isFile rejects, giving no-signal
  // parameters.
  QString const signalPath = VideoSignalsFolder() + "/" + relativePath;
  // Only a path that IsPathInside accepts under Video_Signals is opened; anything else is refused
  // before the file is touched.
  if (!relativePath.isEmpty() && !SafeNames::IsPathInside(signalPath, VideoSignalsFolder())) {
    KY_TRACE_ERROR("The signal file " + relativePath + " named by " + shownName +
                   " lies outside the Video_Signals folder");
    parameters = NoSignalParameters();
    valid = false;
    return;
  }
  GetSignalFormatParameters(signalPath, parameters, valid);
}

void CLASS_SIMULATOR_SESSION_INPUTS_MANAGER::GetSignalFormatParameters(QString const& path,
                                                                       T_FORMAT_PARAMETERS& parameters, bool& valid)
{
  // Each failure clears valid, but the steps go on so that every problem is traced; the final
  // check then swaps in NoSignalParameters.
  valid = true;
  QFileInfo const info(path);
  if (!info.isFile()) {
    valid = false;
    parameters = NoSignalParameters();
    return;
  }
  QString const name = info.fileName();
  QFile file;
  // Installation data, which may be linked into place; never a FIFO.
  if (!RegularFile::Open(path, RegularFile::Links::Follow, file).ok()) {
    KY_TRACE_ERROR("Cannot open file: " + name);
    valid = false;
  }
  // If the open failed, bytes stay empty, and the size check below also fails unless the file is
  // empty.
  QByteArray const bytes = file.isOpen() ? file.readAll() : QByteArray();
  file.close();
  // Comparing with the size on disk catches a short read.
  if (bytes.size() != info.size()) {
    KY_TRACE_ERROR("File: " + name + " cannot be read correctly");
    valid = false;
  }
  QJsonObject signalFile = QJsonDocument::fromJson(bytes).object();
  signalFile.remove(QLatin1String("signalInfo"));
  // Parsing runs even after a read failure; an empty object lacks formatParameters and fails too.
  if (!ParseJSONFormatParameters(signalFile, parameters)) {
    KY_TRACE_ERROR("File: " + name + " cannot be parsed");
    valid = false;
  }
  if (!valid)
    parameters = NoSignalParameters();
}

bool CLASS_SIMULATOR_SESSION_INPUTS_MANAGER::ParseJSONFormatParameters(QJsonObject const& file,
                                                                       T_FORMAT_PARAMETERS& parameters)
{
  QJsonValue const member = file.value(QLatin1String("formatParameters"));
  if (!member.isObject())
    return false;
  QJsonObject const object = member.toObject();
  FieldReader read(object);
  T_FORMAT_PARAMETERS p;
  // Zeroed so that fields never reached after a refusal hold 0, though p is discarded on failure
  // anyway.
  std::memset(&p, 0, sizeof p);
  // Each step stops the reading at its first refusal, in the order of the file's keys.
  auto number = [&](char const* key, int bits) { return read.ok() ? read.Number(key, bits) : 0u; };
  auto enumeration = [&](char const* key) { return read.ok() ? read.Enumeration(key) : 0u; };
  auto boolean = [&](char const* key) { return read.ok() ? read.Boolean(key) : static_cast<unsigned char>(0); };
  auto word = [&](char const* key) { return static_cast<unsigned short>(number(key, 16)); };

  p.pixelClockFreq = number("pixelClockFreq", 32);
  p.verticalFreq = number("verticalFreq", 32);
  p.horizontalFreq = number("horizontalFreq", 32);
  p.totalPixelsPerLine = word("totalPixelsPerLine");
  p.totalLines = word("totalLines");
  // The name is read only while no earlier key was refused; Text refuses a missing or empty name.
  if (read.ok())
    FormatParametersSetName(p, read.Text("name").constData());
  p.vSync = static_cast<unsigned char>(number("vSync", 8));
  p.vBackPorchOdd = word("vBackPorchOdd");
  p.vActiveLinesOdd = word("vActiveLinesOdd");
  p.vFrontPorchOdd = word("vFrontPorchOdd");
  p.vBackPorchEven = word("vBackPorchEven");
  p.vActiveLinesEven = word("vActiveLinesEven");
  p.vFrontPorchEven = word("vFrontPorchEven");
  p.hSync = word("hSync");
  p.hBackPorch = word("hBackPorch");
  p.hActivePixPerLine = word("hActivePixPerLine");
  p.hFrontPorch = word("hFrontPorch");
  p.broadPulseSize = word("broadPulseSize");
  p.broadPulseStart = word("broadPulseStart");
  p.fieldOddStart = word("fieldOddStart");
  p.fieldEvenStart = word("fieldEvenStart");
  p.formatEnum = static_cast<unsigned char>(number("formatEnum", 8));
  p.formatStandard = static_cast<_FORMAT_STANDARD>(enumeration("formatStandard"));
  p.formatType = static_cast<_FORMAT_TYPE>(enumeration("formatType"));
  p.aspectRatio = static_cast<_FORMAT_ASP_RATIO>(enumeration("aspectRatio"));
  p.scanType = static_cast<_FORMAT_SCAN_TYPE>(enumeration("scanType"));
  p.syncTriLevel = boolean("syncTriLevel");
  p.vSyncPol = boolean("vSyncPol");
  p.hSyncPol = boolean("hSyncPol");
  // Five bits read back with their sign.
  quint32 const repeat = number("pixelRepeatCoeff", 5);
  p.pixelRepeatCoeff =
      static_cast<signed char>(repeat >= 16u ? static_cast<int>(repeat) - 32 : static_cast<int>(repeat));
  p.colorDepth = static_cast<ENUM_SIG_COLOR_DEPTH>(enumeration("colorDepth"));
  p.colorSpace = static_cast<ENUM_SIG_COLOR_SPACE>(enumeration("colorSpace"));
  // The output is written only when every key passed, so a refusal leaves the caller's parameters
  // unchanged.
  if (!read.ok())
    return false;
  parameters = p;
  return true;
}

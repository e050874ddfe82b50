#pragma once

// Which video signal a session shows on each plug of the device's inputs. A session folder
// may hold "SessionInputsDescriptor.json", mapping every input and plug to a video signal
// file of the partition's "resources/Video_Signals" folder (installation data, only read).
// The descriptor is written once, the first time the device scripts announce their
// inputs, and never changed afterwards; each request reads it and the signal file again.
//
// The descriptor can arrive inside an uploaded session, so the signal path it names must
// resolve inside the Video_Signals folder, and the session name must be a bare folder
// name. Main thread only.

#include "utils/short_types.h"
#include "video/format_parameters.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class CLASS_SIMULATOR_SESSION_INPUTS_MANAGER : public QObject
{
  Q_OBJECT

public:
  static constexpr char const* kDescriptorFileName = "SessionInputsDescriptor.json";
  // Written for every plug of a new descriptor, relative to the Video_Signals folder.
  static constexpr char const* kDefaultSignalPath = "Default_Video_Signal/HDTV_1080p@60Hz.json";

  explicit CLASS_SIMULATOR_SESSION_INPUTS_MANAGER(QObject* parent = nullptr);

  // The resources folder is partition + "/resources".
  void SetPartitionPath(QString const& partition);

  // True when the descriptor exists already (left unchanged) or was written; false, with a
  // trace, when the session's folder is a link or when the descriptor of so many inputs
  // would be larger than what its reader takes (FileBounds::kSessionInputsDescriptor).
  bool CreateSessionInputsDescriptorFile(QString const& session, QHash<DWord, QList<DWord>> const& inputs);
  // The format on one plug of the session; without a descriptor the record is left as
  // passed and valid is false.
  void GetSessionInputsDescriptorData(QString const& session, DWord input, DWord plug, T_FORMAT_PARAMETERS& parameters,
                                      bool& valid);
  // Reads one signal file; valid only when it was read and every key accepted.
  void GetSignalFormatParameters(QString const& path, T_FORMAT_PARAMETERS& parameters, bool& valid);
  // Fills the record from the file's "formatParameters"; false, record untouched, at the
  // first refused key.
  bool ParseJSONFormatParameters(QJsonObject const& file, T_FORMAT_PARAMETERS& parameters);

  // The record when no usable signal is found: the format library's reset values with the
  // three flags set and a repetition coefficient of 5.
  static T_FORMAT_PARAMETERS NoSignalParameters();

private:
  QString DescriptorPath(QString const& session) const;
  QString VideoSignalsFolder() const;

  QString m_resourcesPath;
};

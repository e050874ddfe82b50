#pragma once

#include <QDateTime>
#include <QString>

// The session archive file: a gzip tar of the "Sessions" folder holding "archive.ini",
// encrypted with AES-256-CBC (what "openssl enc -aes-256-cbc -K .. -iv .." writes).
namespace SessionArchiveFormat
{

inline constexpr char const* kDescriptionFileName = "archive.ini";
inline constexpr char const* kProjectKey = "project";
inline constexpr char const* kVersionKey = "version";
inline constexpr char const* kProjectName = "vadadedozir";
// Archives of another major version are refused on upload.
inline constexpr int kMajorVersion = 2;
inline constexpr char const* kExtension = ".kys";
// The unencrypted tar file between packing and encryption.
inline constexpr char const* kPackedExtension = ".kys.enc";
// The "version" of version.ini in `programFolder`: empty when the key is missing,
// "XX.XX.XX" when the file is missing.
QString ReadProgramVersion(QString const& programFolder);

// The working folder of uploads, "Sessions_Temp" beside the sessions folder `sessions`
// (empty when that is not known).
QString UploadWorkFolder(QString const& sessions);

// "vadadedozir_sessions_yyyy_MM_dd_HH_mm_ss" for the given UTC time (no extension).
QString ArchiveBaseName(QDateTime const& utcTime);

} // namespace SessionArchiveFormat

#pragma once

// Every folder the DAX device configuration touches, in one place. Working folders lie
// under the private temporary folders "EXPORT" and "IMPORT" (TMPDIR moves them); web
// folders under the device web root (VARUDUDUDU_WEB_ROOT moves it).

#include <QString>

namespace DaxPaths
{

// Working folders, each ending with "/"; empty when the private folder cannot be made.
QString ExportData();
QString ExportFlip();
QString ExportFlop();
QString ImportExtract();
QString ImportDecrypt();
QString ImportData();

// The device web root without a trailing "/".
QString WebRoot();
// A path that a configuration variable gives relative to the web root, anchored there;
// empty when it would lead outside the web root (".." or links included).
QString InsideWebRoot(QString const& relativePath);
// Deletes an archive that has been taken from the uploads folder. Any client may name any
// file of the web root as the upload, so only a file inside the uploads folder, where the
// front-end puts uploads, is deleted; anything else stays.
void DeleteUpload(QString const& archive);

QString FrameLibrary();               // web root + "/KY_FRAME_LIB/FrameLibrary"
QString IconFrameLibrary();           // web root + "/KY_FRAME_LIB/IconFrameLibrary"
QString NoFrameImage();               // web root + "/KY_FRAME_LIB/NO_FRAME.png"
QString Thumbnail(unsigned int slot); // web root + "/FRAMELIB_THUMBNAIL/STILL_LIBRARY_<slot>.png"
QString PlumoxSettings();             // web root + "/assets/Misc"
QString Uploads();                    // web root + "/uploads"
QString LiveSnapshot();               // web root + "/LIVE_SNAPSHOT/"

} // namespace DaxPaths

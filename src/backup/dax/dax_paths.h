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
// True when the path lies inside the web root.
bool IsInWebRoot(QString const& path);

QString FrameLibrary();               // web root + "/KY_FRAME_LIB/FrameLibrary"
QString IconFrameLibrary();           // web root + "/KY_FRAME_LIB/IconFrameLibrary"
QString NoFrameImage();               // web root + "/KY_FRAME_LIB/NO_FRAME.png"
QString Thumbnail(unsigned int slot); // web root + "/FRAMELIB_THUMBNAIL/STILL_LIBRARY_<slot>.png"
QString PlumoxSettings();             // web root + "/assets/Misc"
QString LiveSnapshot();               // web root + "/LIVE_SNAPSHOT/"

} // namespace DaxPaths

#pragma once

// The still-image import worker. It lives in the worker thread of a script function
// library object: requests reach it queued, one at a time, and every variable write it
// makes goes back to the main thread through SIGNAL_SetVarValue (the library forwards it,
// queued, to the data controller). It keeps no state between imports.

#include <QObject>
#include <QString>
#include <QVariant>

#include <vector>

class QImage;

class CLASS_ABSTRACT_RESIZE_IMAGE_TREATMENT : public QObject
{
  Q_OBJECT

public:
  explicit CLASS_ABSTRACT_RESIZE_IMAGE_TREATMENT(QObject* parent = nullptr) : QObject(parent) {}

public slots:
  virtual bool SLOT_CopyFile(QString i_SourceFilePath, QString i_DestinationFilePath) = 0;
  virtual void SLOT_ImportImage(QString i_ImageToImportPath, quint32 i_SlotIndex, QVariant i_MoreInfo) = 0;
};

class CLASS_QEL_RESIZE_IMAGE_TREATMENT : public CLASS_ABSTRACT_RESIZE_IMAGE_TREATMENT
{
  Q_OBJECT

public:
  explicit CLASS_QEL_RESIZE_IMAGE_TREATMENT(QObject* parent = nullptr);

  // Points the slot's thumbnail link at the icon (a direct call; the old link stays when
  // the new one cannot be made).
  bool CreateLinkOfThumbnail(QString const& target, QString const& link);

public slots:
  bool SLOT_CopyFile(QString i_SourceFilePath, QString i_DestinationFilePath) override;
  void SLOT_ImportImage(QString i_ImageToImportPath, quint32 i_SlotIndex, QVariant i_SlotNumber) override;

signals:
  void SIGNAL_SetVarValue(QString variableName, std::vector<unsigned int> variableIndex, QVariant variableValue);
  void SIGNAL_SetVarMatrixValue(QString variableName, std::vector<unsigned int> variableIndex, QVariant variableValue);

private:
  // The still-frame library paths of one imported image.
  struct LibraryFiles {
    QString name; // digest, ".", counter
    QString copy;
    QString information;
    QString icon;
  };
  static LibraryFiles ChooseLibraryFiles(QString const& digest);
  // The icon of `image` saved as PNG at `path`; false when it was refused or not written.
  static bool SaveIcon(QImage const& image, QString const& path);

  void SetStatus(int& status);
  void SetVar(char const* name, std::vector<unsigned int> const& index, QVariant const& value);
  void RemoveLibraryFiles(LibraryFiles const& files);
};

#include "model/model_meta_types.h"

#include <QVariant>

void RegisterModelMetaTypes()
{
  // Also registers the conversion to a sequential iterable, so a QVariant holding a
  // vector can be walked without knowing its type.
  qRegisterMetaType<std::vector<unsigned int>>("std::vector<uint>");
}

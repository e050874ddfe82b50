/*
 * Both request kinds pass the written text to one helper that emits the report signal or nothing.
 * Both return true whatever the text.
 */
#include "model/actions.h"

namespace
{
void RequestReport(CLASS_ACTION* action, QString const& newValue)
{
  if (newValue == QLatin1String("1"))
    emit action->signal_DieseAction(true);
  else if (newValue == QLatin1String("2") || newValue == QLatin1String("3"))
    emit action->signal_DieseAction(false);
}
} // namespace

bool CLASS_DIESE_ACTION::LaunchAction(QString const&, QString const&, QString const& newValue, QString const&)
{
  // The name, indexes and old value play no part here.
  RequestReport(this, newValue);
  return true;
}

bool CLASS_DIESE_KPL_ACTION::LaunchAction(QString const&, QString const&, QString const& newValue, QString const&)
{
  RequestReport(this, newValue);
  return true;
}

#pragma once

// What a command write of a variable sets off once it has been applied. Two kinds ask for
// a '#' report; the others do nothing.

#include <QObject>
#include <QString>

class CLASS_ACTION : public QObject
{
  Q_OBJECT

public:
  CLASS_ACTION() : QObject(nullptr) {}
  ~CLASS_ACTION() override = default;

  // Texts as the command gave them; the result is informative only.
  virtual bool LaunchAction(QString const& variableName, QString const& indexes, QString const& newValue,
                            QString const& oldValue) = 0;
  // False for the kinds whose LaunchAction does nothing at all: a command does not build
  // their texts, nor calls them.
  virtual bool HasEffect() const { return true; }

signals:
  // true: every item of every variable; false: only the items that differ from their default.
  void signal_DieseAction(bool const& completeOrNot);
};

class CLASS_NO_ACTION : public CLASS_ACTION
{
public:
  ~CLASS_NO_ACTION() override = default;
  bool LaunchAction(QString const&, QString const&, QString const&, QString const&) override { return false; }
  bool HasEffect() const override { return false; }
};

class CLASS_GENERIC_ACTION : public CLASS_ACTION
{
public:
  ~CLASS_GENERIC_ACTION() override = default;
};

class CLASS_DIESE_ACTION : public CLASS_GENERIC_ACTION
{
public:
  ~CLASS_DIESE_ACTION() override = default;
  // "1" asks for a complete report, "2" and "3" for the differing items; any other text
  // (even "01" or " 1") for nothing.
  bool LaunchAction(QString const& variableName, QString const& indexes, QString const& newValue,
                    QString const& oldValue) override;
};

// The control panels' request variable: the same decision.
class CLASS_DIESE_KPL_ACTION : public CLASS_GENERIC_ACTION
{
public:
  ~CLASS_DIESE_KPL_ACTION() override = default;
  bool LaunchAction(QString const& variableName, QString const& indexes, QString const& newValue,
                    QString const& oldValue) override;
};

class CLASS_NO_CACHE_ACTION : public CLASS_GENERIC_ACTION
{
public:
  ~CLASS_NO_CACHE_ACTION() override = default;
  bool LaunchAction(QString const&, QString const&, QString const&, QString const&) override { return true; }
  bool HasEffect() const override { return false; }
};

#pragma once

#include <QMap>
#include <QMetaType>
#include <QString>

// One entry of the protocol map (variable name -> entry): how a client names the variable
// in a request, how the variable's answer lines begin, and whether the control-panel
// flavour of the KYP protocol serves it. Maps travel by value through queued signals.
class ProtocolData
{
public:
  ProtocolData() = default;
  ProtocolData(QString const& command, QString const& response, bool kpl)
      : m_command(command), m_response(response), m_kpl(kpl)
  {
  }

  QString const& GetCommand() const { return m_command; }
  QString const& GetResponse() const { return m_response; }
  bool GetKPL() const { return m_kpl; }

  bool operator==(ProtocolData const& other) const
  {
    return m_command == other.m_command && m_response == other.m_response && m_kpl == other.m_kpl;
  }

private:
  QString m_command;  // request keyword ("VarCmd")
  QString m_response; // answer keyword ("VarRes")
  bool m_kpl = false; // served on the control-panel flavour
};

Q_DECLARE_METATYPE(ProtocolData)

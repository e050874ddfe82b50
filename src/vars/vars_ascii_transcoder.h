#pragma once

// Not constructed by the program: the ASCII variable codec, kept with its tests (docs/architecture.md).

#include "vars/vars_transcoder.h"

#include <QHash>

class CLASS_VARS_INDEX;

// The line-based ASCII syntax: "<index fields,><value><KEYWORD>" LF in, "<RESP><index
// fields,><value><terminator>" out. Holds the keyword table, the terminator and the bytes
// received but not yet decoded (CR and NUL already dropped).
class CLASS_VARS_ASCII_TRANSCODER : public CLASS_VARS_TRANSCODER
{
public:
  enum _VARS_ASCII_TRANSCODER_TERM_MODE { TERM_CR_LF = 0, TERM_LF = 1, TERM_NUL = 2 };
  enum _VARS_ASCII_TRANSCODER_ERRORCODE {
    ASCII_NO_ERROR = 0,
    ASCII_ERROR_COMMAND = 1,     // "E10"
    ASCII_ERROR_INDEX = 2,       // "E11"
    ASCII_ERROR_INDEX_COUNT = 3, // "E12"
    ASCII_ERROR_VALUE = 4,       // "E13"
  };

  // Bytes without a line end may not bring the receive buffer past this size.
  static constexpr int MaxPendingBytes = 131072;
  // Bound of the whole buffer, also for bytes that hold a line end: one unfinished line of
  // the size above plus as much again.
  static constexpr int MaxBufferedBytes = 2 * MaxPendingBytes;

  explicit CLASS_VARS_ASCII_TRANSCODER(_VARS_ASCII_TRANSCODER_TERM_MODE mode);
  CLASS_VARS_ASCII_TRANSCODER(QHash<QString, CLASS_VARS*> const& variables, QString const& terminator,
                              QByteArray const& buffer);

  bool NewDataReceived(QByteArray const& data, QString& error) override;
  bool IsDataRemaining() override;
  virtual void GetErrorString(_VARS_ASCII_TRANSCODER_ERRORCODE code, QString& text) const = 0;

  QString const& ErrorCodeToString(_VARS_ASCII_TRANSCODER_ERRORCODE code) const;

  static bool CharIsCmdDelimiter(char c) { return c == '\n'; }
  static bool CharIsIndexDelimiter(char c) { return c == ','; }
  static bool CharIsNumeric(char c) { return c >= '0' && c <= '9'; }
  static bool CharIsHexaPrefix(char c) { return c == 'h'; }
  static bool CharIsHexadecimal(char c) { return c >= 'a' && c <= 'f'; }
  static bool CharHasToBeIgnore(char c) { return c == '\0' || c == '\r'; }
  static bool CharIsStringSeparator(char c) { return c == '"'; }
  static bool CharIsClassicCmdChar(char c) { return c >= 33 && c <= 126 && c != ',' && !CharIsNumeric(c); }
  static bool CharIsFirstCmdChar(char c)
  {
    return CharIsClassicCmdChar(c) && !CharIsHexaPrefix(c) && !CharIsHexadecimal(c) && !CharIsStringSeparator(c);
  }

protected:
  // Appends the bytes less NUL and CR; the position in out of the last LF appended, or -1.
  int ParseReceiveData(QByteArray const& data, QByteArray& out) const;
  // The keyword run between first and last (inclusive), outside quoted strings.
  bool SearchForCommandStartAndStop(QByteArray const& buffer, unsigned int first, unsigned int last,
                                    unsigned int* start, unsigned int* stop);
  // The longest keyword of at most five characters that begins the run.
  bool DecodeAndGetVarDesc(char const* run, unsigned int length, CLASS_VARS** variable);
  bool DecodeAndGetIndexAndValue(CLASS_VARS const* variable, QByteArray const& buffer, unsigned int start,
                                 unsigned int length, unsigned int* linearIndex, QVariant* value, bool* isRead,
                                 _VARS_ASCII_TRANSCODER_ERRORCODE* error);
  bool DecodeDecimalData(CLASS_VARS const* variable, QByteArray const& buffer, unsigned int start, unsigned int length,
                         unsigned int* position, QVariant* value, _VARS_ASCII_TRANSCODER_ERRORCODE* error);
  bool DecodeStringData(CLASS_VARS const* variable, QByteArray const& buffer, unsigned int start, unsigned int length,
                        unsigned int* position, QVariant* value, _VARS_ASCII_TRANSCODER_ERRORCODE* error);
  bool DecodeFloatData(CLASS_VARS const* variable, QByteArray const& buffer, unsigned int start, unsigned int length,
                       QVariant* value, _VARS_ASCII_TRANSCODER_ERRORCODE* error);
  bool DecodDecimalValue(QByteArray const& buffer, unsigned int* position, unsigned int end, unsigned int* number);
  bool DecodHexaValue(QByteArray const& buffer, unsigned int* position, unsigned int end, unsigned int* number);
  void RemoveEscapeChar(QString& text);
  QString EncodeStringData(QString const& text) const;
  void GetIndexString(CLASS_VARS_INDEX const* index, unsigned int linearIndex, QByteArray& output);

  QHash<QString, CLASS_VARS*> m_variables;
  QString m_terminator;
  QByteArray m_buffer;

private:
  bool DecodeNumber(QByteArray const& buffer, unsigned int* position, unsigned int end, unsigned int* number,
                    bool hexadecimal);
};

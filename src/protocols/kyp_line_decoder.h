#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// One complete request line cut from a client's receive buffer.
struct KypLine {
  enum Kind {
    Overflow,  // too many bytes without a line end: the buffer was emptied
    NoCommand, // a line in which no command starts
    Request,   // a line with a command keyword candidate
    Http       // an HTTP request line or a Host or Origin header: a browser, not a controller
  };
  Kind kind = Request;
  QByteArray line;       // the line without its LF (NUL and CR already dropped)
  int commandStart = 0;  // byte offset of the keyword in the line
  int commandLength = 0; // its length, a trailing backslash left out
  // The keyword's bytes (they stay inside `line`: no copy).
  QByteArray Command() const { return QByteArray::fromRawData(line.constData() + commandStart, commandLength); }
};

// The receive buffer of one client: gathers bytes, drops NUL and CR, and cuts complete
// lines. Bytes from "{" up to the line end are a comment and never reach the keyword
// search. A chunk without any LF that leaves more than 1,025 bytes pending empties the
// buffer and reports an overflow instead of decoding.
//
// A web page can make a browser send a request to a local port, and every line of its body
// would be a request. No controller sends an HTTP request line ("<METHOD> <target>
// HTTP/1.x") or a "Host:" or "Origin:" header, while every browser request holds them, so
// such a line is reported as Http, whole (a "{" in it changes nothing).
class KypReceiveBuffer
{
public:
  static constexpr int kMaxPendingBytes = 1025;

  // Appends one received chunk and returns what it completed, in order. Empty lines and
  // lines that are only a comment produce nothing.
  QVector<KypLine> Feed(QByteArray const& chunk);

  QByteArray const& Pending() const { return m_pending; }

private:
  QByteArray m_pending;
};

// What a request line asks for. The keyword is removed where it stands; what remains
// is "index,index,...,value". An empty value is a read, passed on as "-1".
struct KypRequest {
  QStringList indexes;
  bool read = true;
  QString value;
};
// True for an HTTP request line or a "Host:" or "Origin:" header line (CR already dropped).
bool IsHttpLine(char const* bytes, int size);

KypRequest ParseKypRequest(QByteArray const& line, int commandStart, int commandLength);

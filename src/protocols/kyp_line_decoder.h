#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// One complete request line cut from a client's receive buffer. It lies in the bytes of the
// KypLines that holds it (no copy of its own).
struct KypLine {
  enum Kind {
    Overflow,  // too many bytes without a line end: the buffer was emptied
    NoCommand, // a line in which no command starts
    Request,   // a line with a command keyword candidate
    Http       // an HTTP request line or a Host or Origin header: a browser, not a controller
  };
  Kind kind = Request;
  int start = 0;         // where the line starts in the bytes
  int size = 0;          // its length without its LF (NUL and CR already dropped)
  int commandStart = 0;  // byte offset of the keyword in the line
  int commandLength = 0; // its length, a trailing backslash left out
};

// The lines one chunk completed, in order, over bytes they share. The bytes are the holder's
// own (shared, never changed): a receiver may drop the client's buffer while the lines are
// handled.
struct KypLines {
  QByteArray bytes;
  QVector<KypLine> lines;

  int size() const { return lines.size(); }
  bool isEmpty() const { return lines.isEmpty(); }
  char const* Data(KypLine const& line) const { return bytes.constData() + line.start; }
  // Copies, for traces and tests.
  QByteArray Line(int i) const { return QByteArray(Data(lines.at(i)), lines.at(i).size); }
  QByteArray Command(int i) const
  {
    return QByteArray(Data(lines.at(i)) + lines.at(i).commandStart, lines.at(i).commandLength);
  }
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
  void Feed(QByteArray const& chunk, KypLines* out);
  KypLines Feed(QByteArray const& chunk)
  {
    KypLines out;
    Feed(chunk, &out);
    return out;
  }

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

// Reads request lines one after the other into one request it keeps: the index list keeps
// its storage from line to line while no one else holds it, and the texts of small decimal
// numbers (the usual indexes and values) are decoded once and then shared. What Read returns
// stays valid until the next Read.
class KypRequestReader
{
public:
  KypRequest const& Read(char const* line, int size, int commandStart, int commandLength);

private:
  QString Text(char const* bytes, int size);
  void SetValue(QString valueText);

  KypRequest m_request;
  QVector<QString> m_numbers; // "0" to "999", as decoded
};

KypRequest ParseKypRequest(QByteArray const& line, int commandStart, int commandLength);

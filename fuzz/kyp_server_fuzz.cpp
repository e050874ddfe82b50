// Arbitrary bytes from up to three clients into the KYP receive buffer and the server's
// request path. Input: records of [control][length][bytes]; control % 3 names the client,
// bit 0x40 multiplies the length by 8 (so that overflows are reachable), bit 0x80 makes
// every client leave before the chunk arrives.

#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "protocols/kyp_server.h"
#include "protocols/meta_types.h"

#include <QHash>

#include <vector>

namespace
{

QMap<QString, ProtocolData> ProtocolMap()
{
  QMap<QString, ProtocolData> map;
  map.insert("AUDIO_VOLUME", ProtocolData("VOL", "VOL", true));
  map.insert("BALANCE", ProtocolData("BAL", "BAL", false));
  map.insert("SOURCE_NAME", ProtocolData("SRC", "SRCNAME", false));
  map.insert("GAIN_X", ProtocolData("Gx", "Gx", false));   // a keyword that runs into hexadecimal letters
  map.insert("A_NO_KEYWORD", ProtocolData("", "", false)); // described without a keyword
  return map;
}

class KypServerHarness : public CLASS_SIMULATOR_KYP_TCP_SERVER
{
public:
  explicit KypServerHarness(QMap<QString, ProtocolData> const& map)
      : CLASS_SIMULATOR_KYP_TCP_SERVER(0, PROT2CHAR_TERM_CR_LF, map, false)
  {
  }
  void Receive(QByteArray const& chunk, QString const& client) { emit Port()->SIGNAL_NewDataAvailable(chunk, client); }
  void Count(DWord clients) { emit Port()->SIGNAL_ConnectionCounterChanged(clients); }
};

void CheckLine(KypLines const& lines, int i)
{
  KypLine const& line = lines.lines.at(i);
  QByteArray const text = lines.Line(i);
  FUZZ_CHECK(line.start >= 0 && line.size >= 0 && line.start + line.size <= lines.bytes.size());
  if (line.kind == KypLine::Overflow) {
    FUZZ_CHECK(text.isEmpty());
    return;
  }
  FUZZ_CHECK(!text.isEmpty());
  for (char const c : text)
    FUZZ_CHECK(c != '\n' && c != '\r' && c != '\0' && c != '{');
  if (line.kind != KypLine::Request)
    return;
  FUZZ_CHECK(line.commandStart >= 0 && line.commandLength >= 0);
  FUZZ_CHECK(line.commandStart + line.commandLength <= text.size());
  FUZZ_CHECK(text.left(line.commandStart).count('"') % 2 == 0);
  KypRequest const request = ParseKypRequest(text, line.commandStart, line.commandLength);
  FUZZ_CHECK(!request.read || request.value == QLatin1String("-1"));
  FUZZ_CHECK(!request.value.contains(QLatin1Char('"')));
}

} // namespace

int FuzzKypServer(uint8_t const* data, size_t size)
{
  FuzzEnsureApplication();
  RegisterSimulatorMetaTypes();
  QMap<QString, ProtocolData> const map = ProtocolMap();
  KypServerHarness server(map);
  int requests = 0;
  QObject::connect(&server, &CLASS_SIMULATOR_KYP_TCP_SERVER::SIGNAL_CommandManager, &server,
                   [&](QString const& name, QStringList const& index, Bool read, QVariant const& value) {
                     FUZZ_CHECK(map.contains(name));
                     FUZZ_CHECK(!map.value(name).GetCommand().isEmpty()); // only a keyword reaches a variable
                     FUZZ_CHECK(value.userType() == QMetaType::QString);
                     FUZZ_CHECK(!read || value.toString() == QLatin1String("-1"));
                     ++requests;
                     // Answer as the model would, with whatever positions and value came in.
                     std::vector<DWord> positions;
                     for (QString const& text : index)
                       positions.push_back(text.toUInt());
                     server.SLOT_ValueGetSet(name, positions, value);
                   });
  server.Count(3);

  // The same chunks through stand-alone buffers, where every cut line can be checked.
  QHash<QString, KypReceiveBuffer> buffers;
  int expectedRequests = 0;
  FuzzInput input(data, size);
  while (!input.AtEnd()) {
    uint8_t const control = input.Byte();
    size_t length = input.Byte();
    if (control & 0x40)
      length *= 8;
    if (control & 0x80) {
      server.Count(2); // the port has no client at all: every buffer goes
      server.Count(3);
      buffers.clear();
    }
    QString const client = QStringLiteral("127.0.0.1:%1").arg(40000 + control % 3);
    QByteArray const chunk = input.Bytes(length);
    KypReceiveBuffer& buffer = buffers[client];
    KypLines const lines = buffer.Feed(chunk);
    for (int i = 0; i < lines.size(); ++i) {
      CheckLine(lines, i);
      if (lines.lines.at(i).kind == KypLine::Request && !server.GetVariableNameByCommand(lines.Command(i)).isEmpty())
        ++expectedRequests;
    }
    FUZZ_CHECK(!buffer.Pending().contains('\n'));
    // Only a chunk without a line end is bounded: the tail after a line end may be long.
    if (!chunk.isEmpty() && !chunk.contains('\n'))
      FUZZ_CHECK(buffer.Pending().size() <= KypReceiveBuffer::kMaxPendingBytes);
    server.Receive(chunk, client);
    FUZZ_CHECK(requests == expectedRequests);
  }
  return 0;
}

VDD_FUZZ_TARGET(FuzzKypServer)

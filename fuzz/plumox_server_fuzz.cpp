// Arbitrary bytes from up to three clients into the Plumox command server: every chunk goes
// through the KYP path, and the command framer cuts it at its NULs, holding nothing back.
// Input records as for the KYP target: [control][length][bytes].

#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "protocols/meta_types.h"
#include "protocols/plumox_command_framer.h"
#include "protocols/plumox_command_server.h"

namespace
{

class PlumoxServerHarness : public CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER
{
public:
  PlumoxServerHarness() : CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER(0, PROT2CHAR_TERM_NUL, false)
  {
    QMap<QString, ProtocolData> map;
    map.insert("AUDIO_VOLUME", ProtocolData("VOL", "VOL", false));
    SetKypData(map);
  }
  void Receive(QByteArray const& chunk, QString const& client) { emit Port()->SIGNAL_NewDataAvailable(chunk, client); }
  void Count(DWord clients) { emit Port()->SIGNAL_ConnectionCounterChanged(clients); }
};

} // namespace

int FuzzPlumoxServer(uint8_t const* data, size_t size)
{
  FuzzEnsureApplication();
  RegisterSimulatorMetaTypes();
  PlumoxServerHarness server;
  int luaRequests = 0;
  QObject::connect(&server, &CLASS_SIMULATOR_PLUMOX_COMMAND_SERVER::SIGNAL_CallLuaFile, &server,
                   [&](QString const& function, QString const&, QString const&, QString const&) {
                     FUZZ_CHECK(function == QLatin1String("LuaRequest"));
                     server.CallTaken();
                     ++luaRequests;
                   });
  server.Count(3);

  int expectedLuaRequests = 0;
  FuzzInput input(data, size);
  while (!input.AtEnd()) {
    uint8_t const control = input.Byte();
    size_t length = input.Byte();
    if (control & 0x40)
      length *= 8;
    if (control & 0x80) {
      server.Count(2);
      server.Count(3);
    }
    QString const client = QStringLiteral("127.0.0.1:%1").arg(40000 + control % 3);
    QByteArray const chunk = input.Bytes(length);
    if (chunk.isEmpty())
      continue; // a socket never reports an empty read

    // The texts give back the chunk without its NULs; only the first may be empty.
    QVector<QByteArray> const commands = PlumoxCommandFramer::Commands(chunk);
    FUZZ_CHECK(!commands.isEmpty());
    QByteArray rebuilt;
    for (int i = 0; i < commands.size(); ++i) {
      FUZZ_CHECK(!commands[i].contains('\0'));
      FUZZ_CHECK(i == 0 || !commands[i].isEmpty());
      rebuilt += commands[i];
    }
    FUZZ_CHECK(rebuilt == QByteArray(chunk).replace('\0', QByteArray()));
    expectedLuaRequests += commands.size();

    server.Receive(chunk, client);
    FUZZ_CHECK(luaRequests == expectedLuaRequests);
  }
  return 0;
}

VDD_FUZZ_TARGET(FuzzPlumoxServer)

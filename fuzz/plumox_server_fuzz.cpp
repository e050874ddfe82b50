// Arbitrary bytes from up to three clients into the Plumox command server: the command
// framer cuts NUL- and LF-ended commands, LF-ended ones also go through the KYP path.
// Input records as for the KYP target: [control][length][bytes].

#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "protocols/meta_types.h"
#include "protocols/plumox_command_server.h"

#include <QHash>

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

// A stand-alone framer and every byte it was given since it was last emptied: what it
// cut plus what it still holds must give those bytes back.
struct FramerMirror {
  PlumoxCommandFramer framer;
  QByteArray fed;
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
                     ++luaRequests;
                   });
  server.Count(3);

  QHash<QString, FramerMirror> mirrors;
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
      mirrors.clear();
    }
    QString const client = QStringLiteral("127.0.0.1:%1").arg(40000 + control % 3);
    QByteArray const chunk = input.Bytes(length);

    FramerMirror& mirror = mirrors[client];
    mirror.fed += chunk;
    QVector<PlumoxCommandFramer::Command> commands;
    bool const withinLimit = mirror.framer.Feed(chunk, &commands);
    QByteArray rebuilt;
    for (PlumoxCommandFramer::Command const& command : commands) {
      if (command.isKypLine) {
        FUZZ_CHECK(command.text.endsWith('\n') && command.text.count('\n') == 1);
        FUZZ_CHECK(!command.text.contains('\0'));
        rebuilt += command.text;
      } else {
        FUZZ_CHECK(!command.text.contains('\0') && !command.text.contains('\n'));
        rebuilt += command.text + '\0';
      }
    }
    QByteArray const& pending = mirror.framer.Pending();
    FUZZ_CHECK(pending.size() <= PlumoxCommandFramer::kMaxPendingBytes);
    FUZZ_CHECK(!pending.contains('\0') && !pending.contains('\n'));
    if (withinLimit) {
      FUZZ_CHECK(rebuilt + pending == mirror.fed);
      mirror.fed = pending;
    } else {
      FUZZ_CHECK(pending.isEmpty());
      FUZZ_CHECK(mirror.fed.startsWith(rebuilt));
      mirror.fed.clear();
    }
    expectedLuaRequests += commands.size();

    server.Receive(chunk, client);
    FUZZ_CHECK(luaRequests == expectedLuaRequests);
  }
  return 0;
}

VDD_FUZZ_TARGET(FuzzPlumoxServer)

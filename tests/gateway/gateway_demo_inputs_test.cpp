// A new session of the bundled demo device, started through the gateway: its creation
// script declares the device's inputs, which become the session's inputs descriptor, and
// nothing it calls fails. Binds the program's fixed ports.

#include "gateway/gateway_test_support.h"
#include "support/trace_capture.h"

#include <QJsonArray>

namespace
{

QString const kDemoSource = QStringLiteral(VDD_SOURCE_DIR "/demo");

class GatewayDemo : public GatewayFixture
{
protected:
  void SetUp() override
  {
    GatewayFixture::SetUp();
    ASSERT_TRUE(CopyTreeForTest(kDemoSource + "/kyVARUDUDUDU", install.install()));
    ASSERT_TRUE(CopyTreeForTest(kDemoSource + "/resources", install.partition() + "/resources"));
  }

  TraceCapture traces;
};

} // namespace

TEST_F(GatewayDemo, ANewSessionDeclaresItsInputsWithoutAnyScriptError)
{
  StartGateway();
  Exchange(R"({"id":"simu_sessions","name":"DemoFresh","action":"create","device_id":"KS84",
              "platform_id":"KYSWITCH","version":"02.00.00","lastModified":"2024-06-01T00:00:00Z",
              "slot_id_array":["SLOT_A","SLOT_B"],"options_id_array":["HDMI4","SDI4"]})",
           1);
  traces.clear();
  ASSERT_EQ(Exchange(R"({"id":"simu_start","session":"DemoFresh"})", 3),
            QStringList({"simu_state 0", "simu_start", "simu_state 1"}))
      << traces.errors().join('\n').toStdString();

  QFile descriptor(Sessions() + "/DemoFresh/SessionInputsDescriptor.json");
  ASSERT_TRUE(descriptor.open(QIODevice::ReadOnly));
  QJsonArray const inputs = FrontEndClient::Object(descriptor.readAll()).value("inputs").toArray();
  ASSERT_EQ(inputs.size(), 8);
  for (QJsonValue const input : inputs)
    EXPECT_EQ(input.toObject().value("plugs").toObject(),
              QJsonObject({{"1", "Default_Video_Signal/HDTV_1080p@60Hz.json"}}));

  // Errors of the platform's set-up (it ships no Plumox pages) are not the scripts' concern.
  for (QString const& error : traces.errors())
    EXPECT_TRUE(!error.contains("LUA") && !error.contains(".lua") && !error.contains("not available") &&
                !error.contains("SessionInputsDescriptor"))
        << error.toStdString();
  Exchange(R"({"id":"simu_stop"})", 4);
}

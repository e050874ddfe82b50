#pragma once

// An in-process gateway over a copy of the gateway fixture, its front-end port on a free
// port, and one connected front-end client.

#include "gateway/front_end_client.h"
#include "gateway/simulator_gateway.h"
#include "support/temp_install.h"
#include "support/test_files.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

class GatewayFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(install.isValid());
    ASSERT_TRUE(CopyTreeForTest(QStringLiteral(VDD_FIXTURES_DIR) + "/gateway", install.partition()));
  }
  void TearDown() override { gateway.reset(); }

  // Builds the gateway (after the test has shaped the installation) and connects the client.
  void StartGateway()
  {
    GatewayOptions options;
    options.programFolder = install.install();
    options.frontEndPort = 0;
    gateway = std::make_unique<CLASS_SIMULATOR_GATEWAY>(nullptr, options);
    ASSERT_NE(gateway->GetFrontEndListeningPort(), 0);
    ASSERT_TRUE(client.Connect(gateway->GetFrontEndListeningPort()));
  }

  // Sends one command and returns the timeline of what came back: at least `count`
  // messages, and nothing more for a short while after them.
  QStringList Exchange(QByteArray const& command, int count, int timeoutMs = 5000)
  {
    client.Clear();
    client.Send(command);
    EXPECT_TRUE(client.WaitForMessages(count, timeoutMs)) << Timeline(client).join(", ").toStdString();
    Settle(60);
    return Timeline(client);
  }

  QString Sessions() const { return install.partition() + "/resources/Sessions"; }
  QByteArray SessionFile(QString const& name) const
  {
    return ReadFile(Sessions() + "/" + name + "/SessionInformationsFile.json");
  }
  void WriteProgramFile(QString const& name, QByteArray const& content)
  {
    ASSERT_TRUE(WriteFile(install.install() + "/" + name, content));
  }

  TempInstall install;
  std::unique_ptr<CLASS_SIMULATOR_GATEWAY> gateway;
  FrontEndClient client;
};

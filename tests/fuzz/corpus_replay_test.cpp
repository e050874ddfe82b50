// Every input kept in corpus/<target>/ (seeds, inputs that once found a fault, a small
// minimised set from the fuzzing runs) goes through its target once. A broken property
// or a sanitizer report aborts the program and names the input.

#include "fuzz_support.h"
#include "fuzz_targets.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace
{

struct Target {
  char const* name;
  int (*entry)(uint8_t const*, size_t);
};

Target const kTargets[] = {
    {"kyp_server", FuzzKypServer},
    {"plumox_server", FuzzPlumoxServer},
    {"description_loader", FuzzDescriptionLoader},
    {"triggers_loader", FuzzTriggersLoader},
    {"session_information", FuzzSessionInformation},
    {"gateway_messages", FuzzGatewayMessages},
    {"session_archive", FuzzSessionArchive},
    {"updater_version", FuzzUpdaterVersion},
    {"tarnivox_package", FuzzTarnivoxPackage},
    {"dax_metadata", FuzzDaxMetadata},
    {"dax_frameslist", FuzzDaxFramesList},
    {"video_signal_file", FuzzVideoSignalFile},
    {"cvt_timing", FuzzCvtTiming},
};

void PrintTo(Target const& target, std::ostream* os)
{
  *os << target.name;
}

class CorpusReplay : public ::testing::TestWithParam<Target>
{
};

TEST_P(CorpusReplay, EveryInputRunsThrough)
{
  QDir const folder(QStringLiteral(VDD_FUZZ_CORPUS_DIR "/") + GetParam().name);
  QFileInfoList const files = folder.entryInfoList(QDir::Files, QDir::Name);
  ASSERT_FALSE(files.isEmpty()) << "no input in " << folder.path().toStdString();
  for (QFileInfo const& info : files) {
    QFile file(info.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << info.filePath().toStdString();
    QByteArray const bytes = file.readAll();
    FuzzSetCurrentInputName(info.filePath());
    EXPECT_EQ(GetParam().entry(reinterpret_cast<uint8_t const*>(bytes.constData()), size_t(bytes.size())), 0)
        << info.filePath().toStdString();
  }
  FuzzSetCurrentInputName(QString());
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay, ::testing::ValuesIn(kTargets),
                         [](::testing::TestParamInfo<Target> const& param) { return std::string(param.param.name); });

// A corpus folder or a target left out of the table above would never be replayed.
TEST(CorpusFolders, MatchTheTargets)
{
  auto const sorted = [](QStringList names) {
    names.sort();
    return names.join(' ').toStdString();
  };
  QStringList replayed;
  for (Target const& target : kTargets)
    replayed.append(target.name);
  EXPECT_EQ(sorted(QDir(VDD_FUZZ_CORPUS_DIR).entryList(QDir::Dirs | QDir::NoDotAndDotDot)), sorted(replayed));
  EXPECT_EQ(sorted(QStringLiteral(VDD_FUZZ_TARGET_NAMES).split(',')), sorted(replayed));
}

} // namespace

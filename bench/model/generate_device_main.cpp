// Writes a synthetic device description:
//   vdd_generate_device <folder> <variables> <indexed share 0..1> <items per index>

#include "device_generator.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
  QCoreApplication application(argc, argv);
  QStringList const args = application.arguments();
  QTextStream out(stdout);
  bool okVariables = false, okShare = false, okItems = false;
  // Each number is parsed with an ok flag, so text such as "ten" is refused instead of read as
  // zero.
  int const variables = args.value(2).toInt(&okVariables);
  double const share = args.value(3).toDouble(&okShare);
  unsigned int const items = args.value(4).toUInt(&okItems);
  // Exactly four arguments after the program name; the items per index are only checked to be an
  // unsigned number, so 0 passes.
  if (args.size() != 5 || !okVariables || !okShare || !okItems || variables < 0 || share < 0 || share > 1) {
    out << "usage: vdd_generate_device <folder> <variables> <indexed share 0..1> <items per index>\n";
    return 2;
  }
  GeneratedDevice device;
  // Exit codes: 2 for bad arguments, 1 when the device cannot be written, 0 on success.
  if (!GenerateDevice(args.at(1), variables, share, items, &device)) {
    out << "cannot write the device into " << args.at(1) << "\n";
    return 1;
  }
  out << variables << " variables (" << device.indexedVariables << " indexed), " << device.items
      << " items in all, written to " << args.at(1) << "\n";
  return 0;
}

/*
 * Three fixed tables keyed by module bit, each built once on first call as a function-local static
 * and returned by reference. The category and file-name tables hold the same 13 bits and leave out
 * 0x80 and 0x100, whose modules are folders. Some bits have different names in the two tables:
 * 0x400 is category CUSTOM_FORMAT but file CUSTOM_FORMAT_BANK, and 0x4000 is LOG against LOGS.
 */
#include "backup/dax/dax_module_table.h"

QMap<unsigned int, QString> const& MappingDeviceModuleToVarCategoryExport()
{
  static QMap<unsigned int, QString> const map{
      {0x1, "GENERAL"},         {0x2, "FRONTPANEL"},    {0x4, "COMM_INTERFACE"}, {0x8, "INPUT"},
      {0x10, "OUTPUT"},         {0x20, "AUDIO"},        {0x40, "GPO"},           {0x200, "CURRENT_PRESET"},
      {0x400, "CUSTOM_FORMAT"}, {0x800, "PRESET_BANK"}, {0x1000, "EDID_BANK"},   {0x2000, "INPUT_EDID"},
      {0x4000, "LOG"},
  };
  return map;
}

QMap<unsigned int, QString> const& MappingDeviceModuleToVarModuleFileName()
{
  static QMap<unsigned int, QString> const map{
      {0x1, "GENERAL_CONFIG"},
      {0x2, "FRONTPANEL"},
      {0x4, "COMM_INTERFACE"},
      {0x8, "INPUT"},
      {0x10, "OUTPUT"},
      {0x20, "AUDIO"},
      {0x40, "GPO"},
      {0x200, "CURRENT_PRESET"},
      {0x400, "CUSTOM_FORMAT_BANK"},
      {0x800, "PRESET_VIEW_BANK"},
      {0x1000, "EDID_BANK"},
      {0x2000, "INPUT_EDID"},
      {0x4000, "LOGS"},
  };
  return map;
}

QMap<unsigned int, QString> const& ENUM_DEVICE_MODULE_LABEL_HashTab()
{
  // Adds the two folder modules, and also 0 and 0xFFFFFFFF, which label a whole mask rather than
  // one bit.
  static QMap<unsigned int, QString> const map{
      {0x0, "NONE"},
      {0x1, "General configuration"},
      {0x2, "FrontPanel configuration"},
      {0x4, "Communication interfaces"},
      {0x8, "Input parameters"},
      {0x10, "Output parameters"},
      {0x20, "Audio parameters"},
      {0x40, "GPO parameters"},
      {0x80, "Frames library"},
      {0x100, "Plumox settings"},
      {0x200, "Current preset parameters"},
      {0x400, "Custom formats library"},
      {0x800, "Preset and view library"},
      {0x1000, "EDID library"},
      {0x2000, "Input EDID"},
      {0x4000, "Device logs"},
      {0xFFFFFFFFu, "All"},
  };
  return map;
}

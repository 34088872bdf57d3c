// The entry of the AVI writer module: hands the loading program the backend's functions.
// Everything else in the module is hidden, so these calls stay inside it even though the
// program defines forwarders of the same names.
#include "avi_module.h"

extern "C" __attribute__((visibility("default"))) const ostrel::AviModuleEntries*
ostrel_avi_module_entries() {
  static const ostrel::AviModuleEntries entries{ostrel::kAviModuleVersion, &ostrel::acceptsPicture,
                                                &ostrel::compressorAvailable,
                                                &ostrel::openAviBackend};
  return &entries;
}

// The AVI writer's functions in the programs: forwarders into the writer's module, which is
// loaded the first time any of them is called and then stays for the life of the process
// (backends made by it may live until the end). A module that cannot be loaded makes the
// writer unavailable: no compressor is available, no backend opens, and
// aviWriterUnavailableReason says why.
#include <cerrno>

#include "avi_module.h"
#include "media/compressors.h"
#include "media/shared_library.h"
#include "media/work_file.h"
#include "yuv420_conversion.h"

namespace ostrel {
namespace {

// The functions of the media layer the module calls: it takes them from the program that
// loads it. Naming them here makes every program that can open the writer hold them, also
// one that never calls them itself (a missing one would make the module fail to load).
struct TakenByTheModule {
  bool (*sameHandler)(const FourCc&, const FourCc&);
  std::unique_ptr<WorkFile> (*createWorkFile)(const std::string&, std::string_view, int&);
  void (*convertToYuv420)(const Bgr24Rows&, const Yuv420Planes&, std::uint8_t*);
};
[[gnu::used]] const TakenByTheModule kTakenByTheModule{&sameHandler, &WorkFile::create,
                                                   &convertBgr24ToYuv420};

struct AviModule {
  SharedLibrary library;
  const AviModuleEntries* entries = nullptr;
  std::string failure;  // why `entries` is null
};

AviModule* loadAviModule() {
  auto* module = new AviModule;
  if (!module->library.load(kAviModuleFileName)) {
    module->failure = module->library.failure();
    return module;
  }
  const auto entry =
      reinterpret_cast<AviModuleEntryFn>(module->library.symbol(kAviModuleEntryName));
  const AviModuleEntries* entries = entry != nullptr ? entry() : nullptr;
  if (entries == nullptr || entries->version != kAviModuleVersion) {
    module->failure =
        std::string(kAviModuleFileName) + " belongs to another version of the program";
    return module;
  }
  module->entries = entries;
  return module;
}

// Loaded once, on first use, by whichever thread comes first; never unloaded.
const AviModule& aviModule() {
  static const AviModule* const module = loadAviModule();
  return *module;
}

}  // namespace

std::string aviWriterUnavailableReason() {
  return aviModule().failure;
}

bool acceptsPicture(const Bitmap24& picture) {
  const AviModuleEntries* entries = aviModule().entries;
  return entries != nullptr && entries->acceptsPicture(picture);
}

bool compressorAvailable(const FourCc& handler) {
  const AviModuleEntries* entries = aviModule().entries;
  return entries != nullptr && entries->compressorAvailable(handler);
}

std::unique_ptr<AviBackend> openAviBackend(WorkFile& output, const std::string& folder,
                                           const std::string& finalName, int& error) {
  const AviModuleEntries* entries = aviModule().entries;
  if (entries == nullptr) {
    error = ELIBACC;
    return nullptr;
  }
  return entries->openAviBackend(output, folder, finalName, error);
}

}  // namespace ostrel

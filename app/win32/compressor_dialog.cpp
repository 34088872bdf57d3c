// The media headers come first: vfw.h defines the AVIERR names as macros.
#include "compressor_dialog.h"
#include "foreground_input.h"

#include <windows.h>
// vfw.h needs the types of windows.h.
#include <vfw.h>

#include <string>

namespace ostrel {
namespace {

// Packs four characters with code[0] as the lowest byte; fourCcOf below reverses this.
DWORD fourCcValue(const FourCc& code) {
  return mmioFOURCC(code[0], code[1], code[2], code[3]);
}

FourCc fourCcOf(DWORD value) {
  FourCc code{};
  for (std::size_t i = 0; i < code.size(); ++i) {
    code[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  return code;
}

// A scratch AVI file in the temporary folder with one video stream of the picture's
// format, removed again when this goes out of scope.
class ScratchStream {
 public:
  // If any step fails, the constructor returns early and stream() stays null, which choose tests.
  // GetTempFileNameA creates an empty file under a unique name; that file is deleted and ".avi" is
  // appended to its name.
  explicit ScratchStream(const Bitmap24& picture) {
    char folder[MAX_PATH + 1] = {};
    if (GetTempPathA(sizeof(folder), folder) == 0) {
      return;
    }
    char name[MAX_PATH + 1] = {};
    if (GetTempFileNameA(folder, "osc", 0, name) == 0) {
      return;
    }
    DeleteFileA(name);
    path_ = std::string(name) + ".avi";
    // Runs only once path_ is set, and the destructor calls AVIFileExit only when path_ is
    // non-empty, so the two are paired.
    AVIFileInit();
    if (AVIFileOpenA(&file_, path_.c_str(), OF_CREATE | OF_WRITE, nullptr) != AVIERR_OK) {
      file_ = nullptr;
      return;
    }
    AVISTREAMINFOA info{};
    info.fccType = streamtypeVIDEO;
    info.dwScale = 1;
    // 25 frames per second: a rate of 25 over a scale of 1.
    info.dwRate = 25;
    SetRect(&info.rcFrame, 0, 0, picture.width, static_cast<int>(picture.rows()));
    if (AVIFileCreateStreamA(file_, &stream_, &info) != AVIERR_OK) {
      stream_ = nullptr;
      return;
    }
    // Uncompressed 24-bit RGB with the picture's width and row count; a positive biHeight means
    // rows are stored bottom-up.
    BITMAPINFOHEADER format{};
    format.biSize = sizeof(format);
    format.biWidth = picture.width;
    format.biHeight = static_cast<LONG>(picture.rows());
    format.biPlanes = 1;
    format.biBitCount = 24;
    format.biCompression = BI_RGB;
    AVIStreamSetFormat(stream_, 0, &format, sizeof(format));
  }
  // Releases the stream before the file and the file before AVIFileExit, then deletes the scratch
  // file once no handle holds it.
  ~ScratchStream() {
    if (stream_ != nullptr) {
      AVIStreamRelease(stream_);
    }
    if (file_ != nullptr) {
      AVIFileRelease(file_);
    }
    if (!path_.empty()) {
      AVIFileExit();
      DeleteFileA(path_.c_str());
    }
  }
  ScratchStream(const ScratchStream&) = delete;
  ScratchStream& operator=(const ScratchStream&) = delete;

  IAVIStream* stream() const { return stream_; }

 private:
  std::string path_;
  IAVIFile* file_ = nullptr;
  IAVIStream* stream_ = nullptr;
};

}  // namespace

// Presets the dialog from options and lets the user choose the key-frame interval and data rate.
// On OK, a key-frame interval or data rate is kept only when its flag is set in the answer,
// otherwise it becomes 0. AVISaveOptionsFree runs whether or not the user confirmed.
bool SaveOptionsChooser::choose(CompressOptions& options, const Bitmap24& firstPicture) {
  ScratchStream scratch(firstPicture);
  if (scratch.stream() == nullptr) {
    return false;
  }
  AVICOMPRESSOPTIONS chosen{};
  chosen.fccType = streamtypeVIDEO;
  chosen.fccHandler = fourCcValue(options.handler);
  chosen.dwQuality = options.quality;
  chosen.dwKeyFrameEvery = options.keyFrameEvery;
  chosen.dwBytesPerSecond = options.bytesPerSecond;
  AVICOMPRESSOPTIONS* list[1] = {&chosen};
  IAVIStream* streams[1] = {scratch.stream()};
  // With no parent callback the dialog has no owner, and ForegroundInput then attaches to nothing.
  HWND parent = parent_ ? parent_() : nullptr;
  const ForegroundInput input(parent);
  const INT_PTR answer =
      AVISaveOptions(parent, ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE, 1, streams, list);
  const bool confirmed = answer == TRUE;
  if (confirmed) {
    options.handler = fourCcOf(chosen.fccHandler);
    options.quality = chosen.dwQuality;
    options.keyFrameEvery = (chosen.dwFlags & AVICOMPRESSF_KEYFRAMES) ? chosen.dwKeyFrameEvery : 0;
    options.bytesPerSecond = (chosen.dwFlags & AVICOMPRESSF_DATARATE) ? chosen.dwBytesPerSecond : 0;
  }
  AVISaveOptionsFree(1, list);
  return confirmed;
}

}  // namespace ostrel

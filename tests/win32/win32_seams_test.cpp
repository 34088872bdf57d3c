// The Windows seams on the real platform (run under wine64): the trace channel's
// WM_COPYDATA message, the GDI+ picture loader, the pictures as DIB sections, and the
// AVIFile backend of the AVI writer read back through the AVIFile interface.
#include <gtest/gtest.h>

#include "media/avi_output.h"
#include "media/dib_image.h"
#include "media/integrity_mark.h"
#include "pipeline/frame_output.h"
#include "pipeline/trace.h"
#include "support/scratch_dir.h"

#include <windows.h>
// vfw.h needs the types of windows.h; it comes after the writer's header.
#include <vfw.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {
namespace {

// --- Trace channel ---------------------------------------------------------------------

struct ReceivedLine {
  // Compared with the tag that the trace channel must put in dwData, so each WM_COPYDATA
  // overwrites it together with the bytes.
  ULONG_PTR tag = 0;
  std::string bytes;
};
// Global because the window procedure gets no pointer of its own from the test; only the last
// message received is kept.
ReceivedLine g_received;

// The fake viewer copies the payload while handling the message, because the data of WM_COPYDATA
// belongs to the sender and is only readable during that call.
LRESULT CALLBACK viewerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    g_received.tag = data->dwData;
    // The explicit length keeps embedded and trailing zero bytes, so the test can see that the
    // terminating zero is sent too.
    g_received.bytes.assign(static_cast<const char*>(data->lpData), data->cbData);
    return TRUE;
  }
  // Every other message gets default handling, which window creation and destruction need.
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(TraceChannelWin32, SendsTaggedLineToTheViewerWindowOnly) {
  TraceChannel channel;
  // No window of the viewer exists yet, so no receiver is found and the count is 0.
  EXPECT_EQ(channel.traceText("nobody listens"), 0);

  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = viewerProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"OstrelTraceViewerTest";
  // RegisterClassW returns 0 on failure, for example when the class name is already registered in
  // this process.
  ASSERT_NE(RegisterClassW(&windowClass), 0);
  HWND viewer = CreateWindowW(L"OstrelTraceViewerTest", L"IPCTrace", WS_OVERLAPPED, 0, 0, 10, 10,
                              nullptr, nullptr, windowClass.hInstance, nullptr);
  // A missing window is treated as an environment without a display, so the test is skipped rather
  // than failed.
  if (viewer == nullptr) {
    GTEST_SKIP() << "no window can be created here (no display)";
  }

  EXPECT_EQ(channel.traceText("frame 12 bad"), 1);
  EXPECT_EQ(g_received.tag, 201527u);
  // The 13-byte string is the 12 characters plus their terminating zero, so the payload length
  // must be strlen + 1.
  EXPECT_EQ(g_received.bytes, std::string("frame 12 bad", 13));  // zero byte included

  DestroyWindow(viewer);
  // Once the window is destroyed the channel finds no receiver again and reports 0.
  EXPECT_EQ(channel.traceText("viewer gone"), 0);
}

// --- Picture loader --------------------------------------------------------------------

TEST(PictureLoaderWin32, MaskKeepsOneBitPaletteAndBottomUpRows) {
  const std::string mask = std::string(OSTREL_BIN_DIR) + "/mask.bmp";
  DibImage image;
  ASSERT_EQ(image.load(mask), kImageOk);
  EXPECT_EQ(image.width(), 8);
  EXPECT_EQ(image.height(), 96);
  EXPECT_EQ(image.bitsPerPixel(), 1);
  // The negative pitch means rows are reached by stepping backwards from topRow: the picture is
  // stored bottom-up, and one 8-pixel row of 1 bit per pixel takes 1 byte padded to 4.
  EXPECT_EQ(image.pitch(), -4);
  EXPECT_EQ(image.palette().size(), 2u);
  EXPECT_FALSE(image.hasAlpha());

  // The same rows as the portable decoder gives for the same file.
  std::ifstream in(mask, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  BmpPicture reference;
  ASSERT_EQ(decodeBmp(file, reference), kImageOk);
  for (int row = 0; row < 96; ++row) {
    // Row is counted from the top; with pitch -4, row 1 lies 4 bytes before topRow. The portable
    // decoder keeps the file's bottom-up order, so screen row r is its row 95 - r.
    const uint8_t* ours = image.topRow() + row * image.pitch();
    const uint8_t* theirs = reference.pixels.data() + (95 - row) * reference.rowSize;
    // Only the first byte is compared because 8 one-bit pixels fit in it; the other three bytes
    // are padding.
    EXPECT_EQ(ours[0], theirs[0]) << "row " << row;
  }
  EXPECT_EQ(image.palette(), reference.palette);

  // A failed load must also leave the image empty, even after a successful load.
  EXPECT_EQ(image.load(std::string(OSTREL_BIN_DIR) + "/no-such-mask.bmp"), kImageFailed);
  EXPECT_TRUE(image.empty());
}

// --- AVI writer backend ----------------------------------------------------------------

constexpr int kWidth = 16;
constexpr int kHeight = 8;
// Written into the WAV header both as the sample rate and as the byte rate, since each mono 8-bit
// sample is one byte.
constexpr uint32_t kRate = 15500;

// Byte i is seed + 7 * i truncated to 8 bits, so pictures with different seeds differ; seed 50
// gives 50, 57, 64 and so on.
Bitmap24 picture(uint8_t seed) {
  Bitmap24 b = Bitmap24::bottomUp(kWidth, kHeight);
  for (std::size_t i = 0; i < b.pixels.size(); ++i) {
    b.pixels[i] = static_cast<uint8_t>(seed + i * 7);
  }
  return b;
}

// RIFF fields are little-endian, so the lowest byte is pushed first.
void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) {
    v.push_back(static_cast<uint8_t>(x >> (8 * i)));
  }
}
void put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}

// A canonical 44-byte-header WAV image of 8-bit mono samples.
std::vector<uint8_t> waveImage(const std::vector<uint8_t>& samples) {
  std::vector<uint8_t> w;
  const char* riff = "RIFF";
  w.insert(w.end(), riff, riff + 4);
  // The RIFF size counts everything after its own 8 bytes: "WAVE" (4), the fmt chunk (8 + 16) and
  // the data chunk header (8) make 36; 1234 samples give 1270.
  put32(w, static_cast<uint32_t>(36 + samples.size()));
  const char* wavefmt = "WAVEfmt ";
  w.insert(w.end(), wavefmt, wavefmt + 8);
  // fmt chunk of 16 bytes: format 1 (PCM), 1 channel, rate, byte rate, block align 1, 8 bits per
  // sample.
  put32(w, 16);
  put16(w, 1);
  put16(w, 1);
  put32(w, kRate);
  put32(w, kRate);
  put16(w, 1);
  put16(w, 8);
  const char* data = "data";
  w.insert(w.end(), data, data + 4);
  put32(w, static_cast<uint32_t>(samples.size()));
  w.insert(w.end(), samples.begin(), samples.end());
  return w;
}

// A written file read back through the AVIFile interface: its first video stream and, when
// it has one, its first audio stream. `video` is null when the file or the stream could not
// be opened.
struct AviFileReadBack {
  explicit AviFileReadBack(const std::filesystem::path& path) {
    // Balanced by AVIFileExit in the destructor, which runs whether or not the open succeeded.
    AVIFileInit();
    if (AVIFileOpenA(&file, path.string().c_str(), OF_READ, nullptr) != AVIERR_OK) {
      // Reset so that the destructor does not release a file that was never opened.
      file = nullptr;
      return;
    }
    // video is left null when either the stream or its info cannot be had, so tests can assert on
    // that pointer alone.
    if (AVIFileGetStream(file, &video, streamtypeVIDEO, 0) != AVIERR_OK ||
        AVIStreamInfoA(video, &videoInfo, sizeof(videoInfo)) != AVIERR_OK) {
      video = nullptr;
    }
    if (AVIFileGetStream(file, &audio, streamtypeAUDIO, 0) != AVIERR_OK) {
      audio = nullptr;
    }
  }
  ~AviFileReadBack() {
    // Streams are released before the file they came from, and the library is left last.
    for (IAVIStream* stream : {audio, video}) {
      if (stream != nullptr) {
        AVIStreamRelease(stream);
      }
    }
    if (file != nullptr) {
      AVIFileRelease(file);
    }
    AVIFileExit();
  }
  // Copies are deleted because each copy would release the same interfaces again in its
  // destructor.
  AviFileReadBack(const AviFileReadBack&) = delete;
  AviFileReadBack& operator=(const AviFileReadBack&) = delete;

  IAVIFile* file = nullptr;
  IAVIStream* video = nullptr;
  IAVIStream* audio = nullptr;
  // Filled only when video is non-null.
  AVISTREAMINFOA videoInfo{};
};

TEST(AviBackendWin32, PicturesAndAudioReadBackThroughAviFile) {
  const testing::ScratchDir dir;
  const std::filesystem::path path = dir.path() / "v.avi";
  std::unique_ptr<AviOutput> avi = AviOutput::open(path.string(), 40);
  ASSERT_NE(avi, nullptr);
  const std::vector<Bitmap24> pictures = {picture(1), picture(50), picture(99)};
  // The uncompressed handler lets the frames be read back byte for byte.
  CompressOptions options{kHandlerUncompressed, 0, 0, 0};
  ASSERT_EQ(avi->chooseVideoCompression(&pictures[0], &options, false, nullptr), kAviOk);
  for (const Bitmap24& p : pictures) {
    ASSERT_EQ(avi->writeFrame(&p), kAviOk);
  }
  std::vector<uint8_t> samples(1234);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<uint8_t>(i * 3);
  }
  const std::vector<uint8_t> wav = waveImage(samples);
  WaveImage image{wav.data(), wav.size()};
  ASSERT_EQ(avi->addWave(image), kAviOk);
  ASSERT_EQ(avi->close(), kAviOk);
  // After close no spool file may remain next to the result.
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".spool.avi"));

  {
    AviFileReadBack back(path);
    ASSERT_NE(back.video, nullptr);
    IAVIStream* video = back.video;
    // dwRate divided by dwScale gives the frame rate the writer declared, which must be 25.
    EXPECT_EQ(back.videoInfo.dwRate / back.videoInfo.dwScale, 25u);
    EXPECT_EQ(AVIStreamLength(video), 3);
    // 16 pixels * 3 bytes = 48 bytes per row, a multiple of 4, so 8 rows make 384 bytes with no
    // padding.
    std::vector<uint8_t> frame(kWidth * 3 * kHeight);
    LONG bytes = 0;
    // Frame index 1 is the second picture written, the one with seed 50.
    ASSERT_EQ(
        AVIStreamRead(video, 1, 1, frame.data(), static_cast<LONG>(frame.size()), &bytes, nullptr),
        AVIERR_OK);
    // Bottom-up rows, 48 bytes each, no padding needed.
    EXPECT_EQ(frame, std::vector<uint8_t>(pictures[1].pixels.begin(), pictures[1].pixels.end()));

    IAVIStream* audio = back.audio;
    ASSERT_NE(audio, nullptr);
    // The audio length counts samples; with one byte per mono sample, 1234 samples are 1234 bytes.
    EXPECT_EQ(AVIStreamLength(audio), static_cast<LONG>(samples.size()));
    std::vector<uint8_t> readBack(samples.size());
    ASSERT_EQ(AVIStreamRead(audio, 0, static_cast<LONG>(samples.size()), readBack.data(),
                            static_cast<LONG>(readBack.size()), &bytes, nullptr),
              AVIERR_OK);
    EXPECT_EQ(readBack, samples);
  }
}

// --- Pictures as DIB sections ------------------------------------------------------------

class QuietHost final : public FrameOutputHost {
 public:
  // A host that ignores every callback, since this test only looks at the produced pictures.
  void setWavSampleRate(uint32_t) override {}
  void resetReaderCounts() override {}
  void correctAudioSync() override {}
};

// The header of a colour picture declared `height` rows high.
PictureHeader colourHeader(uint32_t width, uint32_t height) {
  PictureHeader h;
  // The header fields are counted back from kIntraTrailerLength; sizes are stored as size / 8 - 1,
  // so 704 gives 87, 176 gives 21 and 8 rows give 0.
  h.bytes[kIntraTrailerLength - 22] = 2;  // colour mode
  h.bytes[kIntraTrailerLength - 21] = static_cast<uint8_t>(width / 8 - 1);
  h.bytes[kIntraTrailerLength - 20] = static_cast<uint8_t>(height / 8 - 1);
  return h;
}

TEST(PictureSectionWin32, ProducedPictureIsOneDibSectionPerSize) {
  // A colour picture declared 8 rows high codes no rows, so no decoder is called.
  FrameOutput output;
  QuietHost host;
  const DecoderEntryPoints noDecoder{};
  std::string path = "v.avi";
  const std::vector<uint8_t> data(16, 0);
  const auto produce = [&](const PictureHeader& header) -> const Bitmap24& {
    const CutFrame cut{&header, 0, data.data(), data.size(), false};
    return output.producePicture({noDecoder, cut, true, false, path, host});
  };
  const PictureHeader wide = colourHeader(704, 8);
  const PictureHeader narrow = colourHeader(176, 8);

  void* firstSection = nullptr;
  // Wide twice, then narrow: the second wide picture must reuse the first one's section, and the
  // narrow one gets its own size.
  for (const PictureHeader* header : {&wide, &wide, &narrow}) {
    const Bitmap24& b = produce(*header);
    const LONG width = b.width;
    DIBSECTION ds{};
    // GetObject fills a whole DIBSECTION and returns its size only for a DIB section; a plain
    // bitmap would yield a smaller BITMAP.
    ASSERT_EQ(GetObjectA(b.pixels.handle(), sizeof(ds), &ds), static_cast<int>(sizeof(ds)));
    EXPECT_EQ(ds.dsBmih.biSize, 40u);
    EXPECT_EQ(ds.dsBmih.biWidth, width);
    EXPECT_EQ(ds.dsBmih.biHeight, 8);  // positive: bottom-up
    EXPECT_EQ(ds.dsBmih.biPlanes, 1);
    EXPECT_EQ(ds.dsBmih.biBitCount, 24);
    EXPECT_EQ(ds.dsBmih.biCompression, static_cast<DWORD>(BI_RGB));
    // 704 * 8 * 3 = 16896 bytes for the wide picture and 4224 for the narrow; rows of 2112 and 528
    // bytes need no padding.
    EXPECT_EQ(ds.dsBmih.biSizeImage, static_cast<DWORD>(width * 8 * 3));
    EXPECT_EQ(ds.dsBm.bmBits, b.pixels.data());  // the picture is drawn into the section
    EXPECT_EQ(b.pixels.size(), static_cast<std::size_t>(width * 8 * 3));
    if (header == &wide) {
      if (firstSection != nullptr) {
        EXPECT_EQ(b.pixels.handle(), firstSection);  // same size: the same section again
      }
      firstSection = b.pixels.handle();
    }
  }
}

TEST(PictureSectionWin32, CopyIsAnotherSectionWithTheSamePixels) {
  const Bitmap24 original = picture(7);
  // Copying must create a separate section, checked by the differing handles, while keeping equal
  // pixels.
  const Bitmap24 copy = original;
  ASSERT_NE(copy.pixels.handle(), nullptr);
  EXPECT_NE(copy.pixels.handle(), original.pixels.handle());
  EXPECT_TRUE(std::equal(copy.pixels.begin(), copy.pixels.end(), original.pixels.begin(),
                         original.pixels.end()));
}

TEST(AviBackendWin32, PictureWithoutDibSectionIsRefusedBeforeAnyStream) {
  // A device-dependent bitmap of the right size, and a record with no bitmap at all.
  Bitmap24 deviceBitmap;
  deviceBitmap.width = kWidth;
  deviceBitmap.height = kHeight;
  deviceBitmap.stride = kWidth * 3;
  // CreateBitmap makes a device-dependent bitmap, not a DIB section, so the writer cannot reach
  // its pixels.
  deviceBitmap.pixels = PixelStorage::adopt(CreateBitmap(kWidth, kHeight, 1, 24, nullptr));
  ASSERT_NE(deviceBitmap.pixels.handle(), nullptr);
  Bitmap24 noBitmap;
  noBitmap.width = kWidth;
  noBitmap.height = kHeight;
  noBitmap.stride = kWidth * 3;
  // Twice as wide as the refused records, so the frame width read back shows which picture created
  // the stream.
  const Bitmap24 good = Bitmap24::bottomUp(kWidth * 2, kHeight);

  const testing::ScratchDir dir;
  const std::filesystem::path path = dir.path() / "v.avi";
  std::unique_ptr<AviOutput> avi = AviOutput::open(path.string(), 40);
  ASSERT_NE(avi, nullptr);
  for (const Bitmap24* refused : {&deviceBitmap, &noBitmap}) {
    EXPECT_EQ(avi->chooseVideoCompression(refused, nullptr, false, nullptr), AVIERR_BADPARAM);
    EXPECT_EQ(avi->writeFrame(refused), AVIERR_BADPARAM);
  }
  // The refusals leave the writer usable: not failed and with no frame counted.
  EXPECT_FALSE(avi->failed());
  EXPECT_EQ(avi->frameCount(), 0u);
  // The video stream comes from the first picture taken: the good one's size.
  ASSERT_EQ(avi->writeFrame(&good), kAviOk);
  ASSERT_EQ(avi->close(), kAviOk);

  {
    AviFileReadBack back(path);
    ASSERT_NE(back.video, nullptr);
    EXPECT_EQ(back.videoInfo.rcFrame.right - back.videoInfo.rcFrame.left, kWidth * 2);
    EXPECT_EQ(AVIStreamLength(back.video), 1);
  }
}

class CancellingChooser final : public CompressorChooser {
 public:
  // Returning false stands for a chooser dialog that was cancelled.
  bool choose(CompressOptions& /*options*/, const Bitmap24& /*firstPicture*/) override {
    return false;
  }
};

TEST(AviBackendWin32, CancelLeavesVideoStreamWithoutFramesOrAudio) {
  const testing::ScratchDir dir;
  const std::filesystem::path path = dir.path() / "v.avi";
  std::unique_ptr<AviOutput> avi = AviOutput::open(path.string(), 40);
  ASSERT_NE(avi, nullptr);
  const Bitmap24 first = picture(3);
  CompressOptions options{kHandlerDivx, 0, 0, 0};
  CancellingChooser cancel;
  // The chooser's false comes back as AVIERR_USERABORT, after which the writer stays failed and
  // refuses frames and audio with AVIERR_ERROR.
  EXPECT_EQ(avi->chooseVideoCompression(&first, &options, true, &cancel), AVIERR_USERABORT);
  EXPECT_TRUE(avi->failed());
  EXPECT_EQ(avi->writeFrame(&first), AVIERR_ERROR);
  const std::vector<uint8_t> wav = waveImage(std::vector<uint8_t>(500, 0x80));
  WaveImage image{wav.data(), wav.size()};
  EXPECT_EQ(avi->addWave(image), AVIERR_ERROR);
  // close still succeeds, leaves no spool file, and the result carries an intact integrity mark
  // with more than the mark block in it.
  ASSERT_EQ(avi->close(), kAviOk);
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".spool.avi"));
  EXPECT_EQ(readIntegrityMark(path.string()).verdict, MarkVerdict::kIntact);
  EXPECT_GT(std::filesystem::file_size(path), kMarkBlockSize);  // more than the mark

  {
    AviFileReadBack back(path);
    ASSERT_NE(back.video, nullptr);
    // The video stream still has the first picture's 16 x 8 frame, but no frames and no audio
    // stream.
    EXPECT_EQ(back.videoInfo.rcFrame.right - back.videoInfo.rcFrame.left, kWidth);
    EXPECT_EQ(back.videoInfo.rcFrame.bottom - back.videoInfo.rcFrame.top, kHeight);
    EXPECT_EQ(AVIStreamLength(back.video), 0);
    EXPECT_EQ(back.audio, nullptr);
  }
}

TEST(AviBackendWin32, ResultInMissingFolderIsNotOpened) {
  // The folder under the temporary directory is expected not to exist; open must return null
  // rather than create it.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "ostrel_no_such_folder" / "v.avi";
  EXPECT_EQ(AviOutput::open(path.string(), 40), nullptr);
}

}  // namespace
}  // namespace ostrel

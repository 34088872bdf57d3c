// Pictures decoded on their own, by reading on from their intra frame, against the pictures
// ostrel-mkrec says a converter shows; how many frames that takes; the contact sheet's
// choice of pictures, which needs intra frames only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pipeline/decoder_binding.h"
#include "pipeline/recording_pictures.h"
#include "pipeline/stop_images.h"
#include "preview/contact_sheet.h"
#include "support/file_bytes.h"
#include "support/project_data.h"
#include "support/quiet_run.h"
#include "support/scratch_dir.h"

namespace ostrel {
namespace {

using testing::FailOnMessage;
using testing::kDataFolder;
using testing::SilentTrace;

namespace fs = std::filesystem;

class RecordingPicturesTest : public ::testing::Test {
 protected:
  // Makes a recording with `options` and lists its pictures; `recon` gets the pictures a
  // converter shows, 64 x 48, bottom line first.
  void make(const std::string& options) {
    ASSERT_NO_FATAL_FAILURE(
        testing::makeRecordingAndPictures(rec(), "--size 64x48 " + options, dir.path() / "recon"));
    recon = testing::readAll(dir.path() / "recon");
    FailOnMessage notifier;
    ASSERT_TRUE(loadStopImages(kDataFolder, stopImages, notifier));
    ASSERT_EQ(binding.bind(OSTREL_DECODER_FILE), BindResult::Bound);
  }
  std::unique_ptr<RecordingPictures> index() {
    auto pictures = std::make_unique<RecordingPictures>(stopImages, trace);
    std::string error;
    EXPECT_TRUE(pictures->index(rec().string(), error)) << error;
    pictures->useDecoder(binding.entryPoints());
    return pictures;
  }
  fs::path rec() const { return dir.path() / "rec.bin"; }

  static constexpr size_t kPictureBytes = 64 * 48 * 3;
  testing::ScratchDir dir;
  std::vector<uint8_t> recon;
  StopImages stopImages;
  SilentTrace trace;
  DecoderBinding binding;
};

TEST_F(RecordingPicturesTest, EveryPictureDecodedOnItsOwnIsTheOneAConverterShows) {
  // Two sections, a counter gap, a frame failing its check and a section whose first frame
  // fails its check.
  make("--frames 80 --intra-every 25 --sections 2 --drop-frames 12-13 --bad-frame-check 30,40");
  const auto pictures = index();
  std::vector<PictureAddress> all;
  for (size_t s = 0; s < pictures->sections().size(); ++s) {
    for (size_t i = 0; i < pictures->sections()[s].pictures.size(); ++i) {
      all.push_back({s, i});
    }
  }
  ASSERT_EQ(all.size() * kPictureBytes, recon.size());
  // Last to first, so that every picture is read from its own intra frame again.
  for (size_t k = all.size(); k-- > 0;) {
    const Bitmap24* picture = pictures->picture(all[k], false);
    ASSERT_NE(picture, nullptr) << "picture " << k;
    const std::vector<uint8_t> want(recon.begin() + k * kPictureBytes,
                                    recon.begin() + (k + 1) * kPictureBytes);
    ASSERT_TRUE(picture->pixels == want) << "picture " << k;
  }
}

TEST_F(RecordingPicturesTest, ReadsOnlyTheFramesFromThePicturesIntraFrameToIt) {
  // Intra frames at 0 and 25 of each section, and at 29, the end of the first section.
  make("--frames 60 --intra-every 25 --sections 2");
  const auto pictures = index();
  const auto chainLength = [](size_t section, size_t i) -> uint64_t {
    return section == 0 && i == 29 ? 1 : i % 25 + 1;
  };
  for (size_t s = 0; s < 2; ++s) {
    for (size_t i = 30; i-- > 0;) {
      const uint64_t before = pictures->framesDecoded();
      ASSERT_NE(pictures->picture({s, i}, false), nullptr);
      EXPECT_EQ(pictures->framesDecoded() - before, chainLength(s, i)) << s << " " << i;
    }
  }
  // Forwards, each picture of a chain needs just its own frame once the one before it is
  // decoded.
  const auto forwards = index();
  for (size_t i = 0; i < 30; ++i) {
    const uint64_t before = forwards->framesDecoded();
    ASSERT_NE(forwards->picture({1, i}, false), nullptr);
    EXPECT_EQ(forwards->framesDecoded() - before, 1u) << i;
  }
}

TEST_F(RecordingPicturesTest, PictureOfARecordingChangedSinceItsWalkIsRefused) {
  make("--frames 60 --intra-every 25 --sections 2");
  const auto pictures = index();
  // The second half becomes unwritten (zero) blocks: its frames are gone.
  std::vector<uint8_t> bytes = testing::readAll(rec());
  std::fill(bytes.begin() + static_cast<ptrdiff_t>(bytes.size() / 2), bytes.end(), uint8_t{0});
  testing::writeAll(rec(), bytes);
  EXPECT_EQ(pictures->picture({1, 29}, false), nullptr);
  EXPECT_EQ(pictures->picture({1, 5}, false), nullptr);
  EXPECT_NE(pictures->picture({0, 5}, false), nullptr);  // the first half still reads back
}

TEST_F(RecordingPicturesTest, SheetDecodesIntraFramesOnly) {
  make("--frames 60 --intra-every 25 --sections 2 --drop-frames 12-13");
  const auto pictures = index();
  ContactSheet sheet;
  std::string error;
  SheetOptions options;
  options.step = 7;
  ASSERT_TRUE(makeContactSheet(*pictures, "rec.bin", options, sheet, error)) << error;
  // Instants 0, 7, 14, 21, 28 of each section find the intra pictures 0 and 25; the intra
  // picture 29 at the end of the first section lies after its last instant.
  std::vector<std::pair<size_t, size_t>> shown;
  for (const SheetCell& cell : sheet.cells) {
    shown.emplace_back(cell.picture.section, cell.picture.index);
  }
  EXPECT_EQ(shown, (std::vector<std::pair<size_t, size_t>>{{0, 0}, {0, 25}, {1, 0}, {1, 25}}));
  EXPECT_EQ(pictures->framesDecoded(), sheet.cells.size());
}

}  // namespace
}  // namespace ostrel

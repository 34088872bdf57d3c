// ostrel still and ostrel sheet on a recording made by ostrel-mkrec with two sections, a
// counter gap and bad frames: every picture they save must be the picture that
// `ostrel convert --codec dib` writes at that place (reduced, on the sheet).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../media/avi_test_support.h"
#include "e2e_support.h"
#include "support/png_read_back.h"
#include "support/scratch_dir.h"

namespace ostrel::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// 100 detailed frames (one-pixel stripes and noise, so that every reduction rule tells) at
// 10:00:00, an intra frame every 25, two sections of 50 pictures. Section 1:
// frames 12 and 13 missing (the picture after them is repeated), frame 30 fails its check
// (pictures 30 to 48 repeat picture 29; frame 49 is the section's last intra frame).
// Section 2: its first frame fails its check (decoded all the same, then repeated up to the
// intra frame 75). The stamp takes whole seconds from each intra frame.
constexpr const char* kRecording =
    "--pattern detail --size 64x48 --frames 100 --intra-every 25 --sections 2 "
    "--drop-frames 12-13 --bad-frame-check 30,50 --start-time 10:00:00 --date 1.2.3 --seed 4";

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    makeRecording(rec(), kRecording);
    for (const bool mark : {false, true}) {
      const fs::path folder = dir.path() / (mark ? "mark" : "plain");
      fs::create_directories(folder);
      const RunResult r =
          run(kBin + "/ostrel convert " + quoted(rec()) + " " + quoted(folder / "c.avi") +
              " --codec dib --yes --quiet" + (mark ? " --mark" : ""));
      ASSERT_EQ(r.status, 0) << r.output;
      for (int n = 1; n <= 2; ++n) {
        const std::string file = (folder / ("c_C_64x56_N" + std::to_string(n) + ".avi")).string();
        const test::ReadBack back = test::readBack(file, true);
        ASSERT_TRUE(back.opened) << file;
        (mark ? marked : plain).push_back(back.bgrFrames);
      }
    }
  }
  fs::path rec() const { return dir.path() / "rec.bin"; }
  // Picture `index` of output file `section` (1-based) as red, green, blue rows from the top.
  std::vector<uint8_t> dibPicture(size_t section, size_t index, bool mark) const {
    const std::vector<uint8_t>& bgr = (mark ? marked : plain).at(section - 1).at(index);
    std::vector<uint8_t> rgb(bgr.size());
    for (size_t p = 0; p < bgr.size(); p += 3) {
      rgb[p] = bgr[p + 2];
      rgb[p + 1] = bgr[p + 1];
      rgb[p + 2] = bgr[p];
    }
    return rgb;
  }

  testing::ScratchDir dir;
  std::vector<std::vector<std::vector<uint8_t>>> plain, marked;  // [file][picture] = bytes
};

TEST_F(PreviewTest, StillIsThePictureConvertWritesAtThatTime) {
  struct Case {
    const char* at;
    const char* options;
    size_t section, index;  // where convert writes it
    bool mark;
  };
  const Case kCases[] = {
      {"10:00:00", "", 1, 0, false},           // the first intra frame
      {"10:00:00.07", "", 1, 7, false},        // difference frames read on from it
      {"10:00:00.12", "", 1, 12, false},       // a counter gap's repeat
      {"10:00:00.07", "--mark", 1, 7, true},   // with the recording time drawn
      {"10:00:01.10", "", 1, 35, false},       // a bad frame's repeat
      {"10:00:01.10", "--mark", 1, 35, true},  // ...keeps the stamp of the picture it repeats
      {"10:00:02.00", "", 2, 0, false},        // a section's bad first frame, decoded
      {"10:00:03.05", "--section 2", 2, 30, false},
      {"10:00:03.24", "", 2, 49, false},  // the last picture
  };
  for (const Case& c : kCases) {
    const fs::path out = dir.path() / "still.png";
    const RunResult r = run(kBin + "/ostrel still " + quoted(rec()) + " --at " + c.at + " " +
                            quoted(out) + " " + c.options);
    ASSERT_EQ(r.status, 0) << c.at << " " << r.output;
    const testing::PngReadBack png = testing::readPng(out.string());
    ASSERT_TRUE(png.ok) << c.at;
    ASSERT_EQ(png.width, unsigned{kWidth});
    ASSERT_EQ(png.height, unsigned{kHeight});
    EXPECT_TRUE(png.rgb == dibPicture(c.section, c.index, c.mark))
        << c.at << " " << c.options << ": not picture " << c.index << " of file " << c.section;
    EXPECT_EQ(png.texts.at("Source"), rec().string());
    EXPECT_EQ(png.texts.at("Recording time").substr(0, 8), std::string(c.at).substr(0, 8));
  }
}

TEST_F(PreviewTest, TimeOutsideTheRecordingNamesTheTimesItHolds) {
  const std::string holds =
      "the recording holds:\n  section 1: 10:00:00.00 to 10:00:01.00\n"
      "  section 2: 10:00:02.00 to 10:00:03.24\n";
  const fs::path out = dir.path() / "none.png";
  for (const std::string& args : {std::string("--at 09:59:59.24"), std::string("--at 10:00:04"),
                                  std::string("--at 10:00:02.10 --section 1")}) {
    const RunResult r =
        run(kBin + "/ostrel still " + quoted(rec()) + " " + quoted(out) + " " + args + " 2>&1");
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.output.find("no picture at"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(holds), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(out));
  }
  const RunResult bad =
      run(kBin + "/ostrel still " + quoted(rec()) + " " + quoted(out) + " --at 10:00:00.25 2>&1");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.output.find("--at takes HH:MM:SS"), std::string::npos) << bad.output;
}

// One picture of the sheet as its layout line tells it.
struct Cell {
  size_t section = 0, picture = 0;
  std::string time;
  unsigned x = 0, y = 0, width = 0, height = 0;
  bool bad = false;
};

std::vector<Cell> cellsOf(const std::string& lines) {
  std::vector<Cell> cells;
  std::istringstream in(lines);
  std::string line;
  while (std::getline(in, line)) {
    Cell c;
    char time[16] = {};
    char state[8] = {};
    if (std::sscanf(line.c_str(), "section %zu picture %zu time %15s at %u,%u size %ux%u %7s",
                    &c.section, &c.picture, time, &c.x, &c.y, &c.width, &c.height, state) != 8) {
      ADD_FAILURE() << "unreadable line: " << line;
      continue;
    }
    c.time = time;
    c.bad = std::string(state) == "bad";
    cells.push_back(c);
  }
  return cells;
}

// The sheet's reduction rule written out again: the mean, rounded half up, of each 2 x 2
// block of the displayed picture.
std::vector<uint8_t> halved(const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> out;
  for (int y = 0; y < kHeight / 2; ++y) {
    for (int x = 0; x < kWidth / 2; ++x) {
      for (int c = 0; c < 3; ++c) {
        unsigned sum = 0;
        for (int d = 0; d < 4; ++d) {
          sum += rgb[((2 * y + d / 2) * kWidth + 2 * x + d % 2) * 3 + c];
        }
        out.push_back(static_cast<uint8_t>((sum + 2) / 4));
      }
    }
  }
  return out;
}

TEST_F(PreviewTest, SheetShowsTheIntraPicturesOfEachSectionReducedAndCaptioned) {
  const fs::path out = dir.path() / "sheet.png";
  // 3 columns of 64-pixel pictures fit into 200 pixels only at half size.
  const RunResult r = run(kBin + "/ostrel sheet " + quoted(rec()) + " " + quoted(out) +
                          " --every 1s --columns 3 --width 200");
  ASSERT_EQ(r.status, 0) << r.output;
  const testing::PngReadBack png = testing::readPng(out.string());
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.texts.at("Source"), rec().string());
  EXPECT_EQ(png.texts.at("Recording time"), "10:00:00.00 to 10:00:03.24");
  // Instants 0 and 25 of each section; each shows the intra picture at or before it. In
  // section 2 that picture is the bad first frame.
  const std::vector<Cell> cells = cellsOf(png.texts.at("Pictures"));
  const std::vector<std::tuple<size_t, size_t, std::string, bool>> expected = {
      {1, 1, "10:00:00.00", false},
      {1, 26, "10:00:01.00", false},
      {2, 1, "10:00:02.00", true},
      {2, 26, "10:00:03.00", false}};
  ASSERT_EQ(cells.size(), expected.size()) << png.texts.at("Pictures");
  for (size_t i = 0; i < cells.size(); ++i) {
    const Cell& c = cells[i];
    EXPECT_EQ(std::tie(c.section, c.picture, c.time, c.bad), expected[i]) << "cell " << i;
    ASSERT_EQ(c.width, unsigned{kWidth / 2});
    ASSERT_EQ(c.height, unsigned{kHeight / 2});
    ASSERT_LE(c.x + c.width, png.width);
    ASSERT_LE(c.y + c.height, png.height);
    std::vector<uint8_t> shown;
    for (unsigned y = 0; y < c.height; ++y) {
      shown.insert(shown.end(), png.at(c.x, c.y + y), png.at(c.x + c.width, c.y + y));
    }
    EXPECT_TRUE(shown == halved(dibPicture(c.section, c.picture - 1, false))) << "cell " << i;
    // A bad picture is framed in red, outside its pixels; a good one is not.
    const uint8_t* corner = png.at(c.x - 1, c.y - 1);
    EXPECT_EQ(corner[0] == 230 && corner[1] == 40 && corner[2] == 40, c.bad) << "cell " << i;
  }
  // Each section begins on a row of its own, below the first.
  EXPECT_EQ(cells[0].y, cells[1].y);
  EXPECT_GT(cells[2].y, cells[1].y + cells[1].height);
}

}  // namespace
}  // namespace ostrel::e2e

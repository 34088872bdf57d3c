// The texts of recording times and sheet steps, the picture on screen at a time, the
// default step and the reduction factor.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pipeline/recording_pictures.h"
#include "preview/contact_sheet.h"

namespace ostrel {
namespace {

TEST(RecordingTimeText, AcceptsTheStampsFormOnly) {
  const struct {
    const char* text;
    std::optional<uint64_t> ticks;  // 1/25 second since 0:00
  } kCases[] = {
      {"00:00:00", 0},
      {"10:15:30", (10 * 3600 + 15 * 60 + 30) * 25},
      {"10:15:30.24", (10 * 3600 + 15 * 60 + 30) * 25 + 24},
      {"99:59:59.00", (99 * 3600 + 59 * 60 + 59) * 25},
      {"10:15:30.25", std::nullopt},  // a second has 25 fractions
      {"10:60:00", std::nullopt},
      {"10:15:60", std::nullopt},
      {"10:15:3", std::nullopt},
      {"10:15:30.5", std::nullopt},
      {"10-15-30", std::nullopt},
      {"1a:15:30", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(parseRecordingTime(c.text), c.ticks) << c.text;
  }
}

TEST(SheetStepText, TakesDurationsInWholePictures) {
  const struct {
    const char* text;
    std::optional<uint64_t> pictures;
  } kCases[] = {
      {"10", 250},
      {"2.5s", 63},
      {"0.04s", 1},
      {"0.02s", 1},
      {"3m", 4500},
      {"1h", 90000},
      {"00:01:00", 1500},
      {"00:00:00.05", 5},
      {"0.01s", std::nullopt},
      {"00:00:00", std::nullopt},
      {"s", std::nullopt},
      {"1.2.3s", std::nullopt},
      {"-1s", std::nullopt},
      {"ten", std::nullopt},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(parseSheetStep(c.text), c.pictures) << c.text;
  }
}

SectionPictures sectionWithTimes(const std::vector<uint64_t>& ticks) {
  SectionPictures section;
  for (const uint64_t t : ticks) {
    IndexedPicture picture;
    picture.stamp.fraction = static_cast<uint8_t>(t % 25);
    picture.stamp.seconds = static_cast<uint8_t>(t / 25 % 60);
    picture.stamp.minutes = static_cast<uint8_t>(t / 1500 % 60);
    picture.stamp.hours = static_cast<uint8_t>(t / 90000);
    section.pictures.push_back(picture);
  }
  return section;
}

TEST(PictureAtTime, FirstExactTimeElseThePictureStillOnScreen) {
  // The stamp restarts at each intra frame's whole second, so times repeat and skip.
  const std::vector<SectionPictures> sections = {sectionWithTimes({100, 101, 102, 100, 101, 105}),
                                                 sectionWithTimes({200, 201, 202})};
  const struct {
    uint64_t ticks;
    std::optional<size_t> only;
    std::optional<std::pair<size_t, size_t>> at;
  } kCases[] = {
      {100, std::nullopt, std::pair<size_t, size_t>{0, 0}},  // the first of two
      {102, std::nullopt, std::pair<size_t, size_t>{0, 2}},
      {103, std::nullopt, std::pair<size_t, size_t>{0, 4}},  // on screen until 105
      {105, std::nullopt, std::pair<size_t, size_t>{0, 5}},
      {201, std::nullopt, std::pair<size_t, size_t>{1, 1}},
      {201, size_t{0}, std::nullopt},  // not in the first section
      {101, size_t{1}, std::nullopt},
      {99, std::nullopt, std::nullopt},   // before everything
      {106, std::nullopt, std::nullopt},  // between the sections
      {203, std::nullopt, std::nullopt},  // after everything
  };
  for (const auto& c : kCases) {
    const std::optional<PictureAddress> found = findPictureAt(sections, c.ticks, c.only);
    ASSERT_EQ(found.has_value(), c.at.has_value()) << c.ticks;
    if (found) {
      EXPECT_EQ(std::make_pair(found->section, found->index), *c.at) << c.ticks;
    }
  }
}

TEST(SheetLayoutRules, DefaultStepAndReductionFactor) {
  EXPECT_EQ(defaultSheetStep(1), 1u);
  EXPECT_EQ(defaultSheetStep(96), 2u);
  EXPECT_EQ(defaultSheetStep(48 * 24 + 1), 25u);  // from one second on: whole seconds
  EXPECT_EQ(defaultSheetStep(48 * 26), 50u);
  EXPECT_EQ(defaultSheetStep(25 * 3600 + 1), 1900u);  // just over an hour: 76 s
  // 2 margins of 8 and 5 gaps of 6 around 6 pictures.
  EXPECT_EQ(reductionFactor(352, 6, 46 + 6 * 352), 1u);
  EXPECT_EQ(reductionFactor(352, 6, 46 + 6 * 352 - 1), 2u);
  EXPECT_EQ(reductionFactor(704, 6, 1200), 4u);
  EXPECT_EQ(reductionFactor(64, 100, 10), 64u);  // never below one pixel
}

}  // namespace
}  // namespace ostrel

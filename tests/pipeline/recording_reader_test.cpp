// The recording reader over recordings built in memory: block kinds and checks, frame
// assembly across block boundaries, the picture decisions, buffered reading and bounds.
#include "pipeline/recording_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reader_fakes.h"
#include "recording_builder.h"

namespace ostrel {
namespace {

using testing::FakeReaderContext;
using testing::FrameSpec;
using testing::MemorySource;
using testing::ReaderRun;
using testing::RecordedTrace;
using testing::RecordingBuilder;

// The payload seed mixes sequence and counter, so frames differ in content; the default 700 bytes
// already spans more than one 510-byte payload.
FrameSpec intra(uint8_t counter, uint32_t sequence, size_t size = 700) {
  FrameSpec f;
  f.type = kIntraFrame;
  f.counter = counter;
  f.sequence = sequence;
  f.data = testing::framePayload(size, sequence * 7 + counter);
  return f;
}

FrameSpec inter(uint8_t counter, uint32_t sequence, size_t size = 600) {
  // Same payload bytes as the intra frame; only the type changes, so the trailer takes the inter
  // form without the intra fields.
  FrameSpec f = intra(counter, sequence, size);
  f.type = kInterFrame;
  return f;
}

FrameSpec damaged(FrameSpec f) {
  // Flips one bit of the check byte but keeps data and marker, so the frame is still found and
  // then fails its check.
  f.rightCheck = false;
  return f;
}

// The bytes the reader must hand out for a frame: its record (data and trailer fields).
std::vector<uint8_t> frameRecord(const FrameSpec& f) {
  std::vector<uint8_t> bytes = testing::encodeFrame(f);
  // Drops the check byte, the byte after it and the end marker, keeping the data and trailer
  // fields up to the sequence.
  bytes.resize(bytes.size() - 2 - kEndMarkerLength);
  return bytes;
}

// The reader is built from context and trace, which are declared before it; readRecording keeps a
// Reading on the heap so both keep the addresses the reader was given.
struct Reading {
  FakeReaderContext context;
  RecordedTrace trace;
  RecordingReader reader{context, trace};
  ReaderRun run;
};

std::unique_ptr<Reading> readRecording(std::vector<uint8_t> bytes,
                                       const StopImages& images = testing::recorderStopImages(),
                                       const std::function<void(MemorySource&)>& script = {}) {
  auto r = std::make_unique<Reading>();
  auto source = std::make_unique<MemorySource>(std::move(bytes));
  // The script runs before attachSource, so its faults and read limits apply from the first read
  // on.
  if (script) {
    script(*source);
  }
  r->reader.setStopImages(images);
  r->reader.attachSource(std::move(source));
  r->run = testing::runReader(r->reader, r->context);
  return r;
}

struct DecisionCase {
  const char* name;
  std::function<void(RecordingBuilder&)> build;
  // Letters as made by letter(): P picture, R repeat, N nothing, S new section, E end, X read
  // error.
  const char* results;  // one letter per readPicture call
  uint32_t badFrames;
};

const DecisionCase kDecisionCases[] = {
    {"first good intra is passed over, the second starts the stream",
     [](RecordingBuilder& b) { b.frame(intra(0, 0)).frame(intra(1, 1)); }, "PE", 0},
    {"one intra frame never starts the stream", [](RecordingBuilder& b) { b.frame(intra(0, 0)); },
     "E", 0},
    {"inter frames before the start are dropped",
     [](RecordingBuilder& b) {
       // Both inter frames and intra(2) give no letter: inters before the start are dropped and
       // the first good intra is passed over; intra(3) and inter(4) each give P.
       b.frame(inter(0, 0)).frame(inter(1, 1)).frame(intra(2, 2)).frame(intra(3, 3));
       b.frame(inter(4, 4));
     },
     "PPE", 0},
    {"counter 5, 6, 9: two repeats after the 9",
     [](RecordingBuilder& b) {
       // intra(4) is passed over, and 5, 6 and 9 each give P; the counters 7 and 8 that never came
       // give one R each after the 9.
       b.frame(intra(4, 10)).frame(intra(5, 11)).frame(inter(6, 12)).frame(inter(9, 13));
     },
     "PPPRRE", 0},
    {"counter 255 expected, 2 received: two repeats",
     [](RecordingBuilder& b) { b.frame(intra(253, 0)).frame(intra(254, 1)).frame(inter(2, 2)); },
     "PPRRE", 0},
    {"counter jump of 128 or more gives no repeats",
     [](RecordingBuilder& b) { b.frame(intra(0, 0)).frame(intra(1, 1)).frame(inter(200, 2)); },
     "PPE", 0},
    {"bad check after the start: repeats until a good intra frame",
     [](RecordingBuilder& b) {
       // The damaged inter gives R and counts one bad frame; inter 3 and 4 also give R, since only
       // a good intra frame returns to pictures.
       b.frame(intra(0, 0)).frame(intra(1, 1)).frame(damaged(inter(2, 2)));
       b.frame(inter(3, 3)).frame(inter(4, 4)).frame(intra(5, 5)).frame(inter(6, 6));
     },
     "PRRRPPE", 1},
    {"damaged intra after the start is repeated too",
     [](RecordingBuilder& b) {
       // A damaged intra after the start gives R as well, and the next good intra gives P at once.
       b.frame(intra(0, 0)).frame(intra(1, 1)).frame(damaged(intra(2, 2))).frame(intra(3, 3));
     },
     "PRPE", 1},
    {"damaged frames before the start are dropped",
     [](RecordingBuilder& b) {
       // Before the start, the damaged intra takes one call (N) and is not counted; intra(1) is
       // then passed over as the first good one.
       b.frame(damaged(intra(0, 0))).frame(intra(1, 1)).frame(intra(2, 2));
     },
     "NPE", 0},
    {"sequence mismatch: repeats until an intra frame",
     [](RecordingBuilder& b) {
       // Sequence 7 after 2 gives R without counting a bad frame; inter(4, 8) repeats too, and
       // intra(5, 9) gives P again.
       b.frame(intra(0, 0)).frame(intra(1, 1)).frame(inter(2, 2)).frame(inter(3, 7));
       b.frame(inter(4, 8)).frame(intra(5, 9));
     },
     "PPRRPE", 0},
    {"section mark before the start is nothing",
     [](RecordingBuilder& b) { b.sectionMark().frame(intra(0, 0)).frame(intra(1, 1)); }, "NPE", 0},
    {"inter frame while a section is pending is not decoded",
     [](RecordingBuilder& b) {
       // flushVideo puts the partial payload out ahead of the mark, because raw blocks are written
       // at once while frame bytes wait for a whole payload; after S, the inter frame gives N and
       // intra(3) gives P, which ends the pending section.
       b.frame(intra(0, 0)).frame(intra(1, 1)).flushVideo().sectionMark();
       b.frame(inter(2, 2)).frame(intra(3, 3));
     },
     "PSNPE", 0},
    {"two section marks in a row begin one new section",
     [](RecordingBuilder& b) {
       // Each mark gives its own S call, but the section just stays pending, so intra(2) gives P
       // directly.
       b.frame(intra(0, 0)).frame(intra(1, 1)).flushVideo().sectionMark().sectionMark();
       b.frame(intra(2, 2));
     },
     "PSSPE", 0},
    {"audio, zero and unknown blocks between video blocks change nothing",
     [](RecordingBuilder& b) {
       // Frame bytes wait in the builder until a payload is full, so these blocks land between the
       // video blocks of a frame rather than between whole frames.
       b.frame(intra(0, 0)).audio().zeroBlock().unknownBlock().frame(intra(1, 1)).audio();
       b.frame(inter(2, 2)).unknownBlock();
     },
     "PPE", 0},
    {"over-long data is dropped at the buffer limit and the search starts again",
     [](RecordingBuilder& b) {
       // 600000 marker-free bytes run past the reader's buffer limit; after dropping them, the
       // reader finds the frames as if the bytes had not been there.
       b.stream(testing::framePayload(600000, 99));
       b.frame(intra(0, 0)).frame(intra(1, 1)).frame(inter(2, 2));
     },
     "PPE", 0},
};

TEST(RecordingReader, PictureDecisionsFollowTheFramesOfTheRecording) {
  for (const DecisionCase& c : kDecisionCases) {
    SCOPED_TRACE(c.name);
    RecordingBuilder b;
    c.build(b);
    // Pads the last partial payload with zeros, so the last frame's end marker is written out.
    b.flushVideo();
    auto r = readRecording(b.take());
    EXPECT_EQ(r->run.results, c.results);
    EXPECT_EQ(r->context.badFrames, c.badFrames);
  }
}

TEST(RecordingReader, CutsOutEachFrameWhereverItsMarkerFallsInTheBlocks) {
  // Every offset of the first frame within a payload moves every marker across the block
  // boundaries: straddling markers, markers ending a payload, rewinds of every size.
  const std::vector<FrameSpec> frames = {intra(0, 0, 600), intra(1, 1, 1100), inter(2, 2, 515),
                                         inter(3, 3, 900), intra(4, 4, 520)};
  // Shifts 0 to 509 place the first frame at every offset in a payload, and every later marker
  // moves with it.
  for (size_t shift = 0; shift < kPayloadSize; ++shift) {
    SCOPED_TRACE("shift " + std::to_string(shift));
    RecordingBuilder b;
    b.stream(std::vector<uint8_t>(shift, 0x11));
    for (const FrameSpec& f : frames) {
      b.frame(f);
    }
    b.flushVideo();
    auto r = readRecording(b.take());
    // Four P, because intra(0) is passed over, so pictures[k] belongs to frames[k + 1].
    ASSERT_EQ(r->run.results, "PPPPE");
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(r->run.pictures[k], frameRecord(frames[k + 1])) << "picture " << k;
    }
  }
}

TEST(RecordingReader, FindsAMarkerWhoseTypeByteOpensTheNextPayload) {
  RecordingBuilder b;
  b.frame(intra(0, 0));
  const std::vector<uint8_t> second = testing::encodeFrame(intra(1, 1));
  // Place the second frame so its 0xF0 is the first byte of a payload.
  const size_t end = b.streamPosition() + second.size();
  // Pads so that the second frame's last byte opens a payload; for example, if end - 1 is 1000,
  // 1000 % 510 = 490, pad 20 and the type byte lands at 1020 = 2 × 510; if end - 1 is already a
  // multiple of 510, a whole payload of padding is added.
  b.stream(std::vector<uint8_t>(kPayloadSize - (end - 1) % kPayloadSize, 0x22));
  ASSERT_EQ((b.streamPosition() + second.size() - 1) % kPayloadSize, 0u);
  b.stream(second).frame(inter(2, 2)).flushVideo();
  auto r = readRecording(b.take());
  EXPECT_EQ(r->run.results, "PPE");
  EXPECT_EQ(r->run.pictures[0], frameRecord(intra(1, 1)));
  // The marker split with only its type byte in the next block is found without a seek-error line.
  EXPECT_EQ(r->trace.count(" Block seek error "), 0u);
}

TEST(RecordingReader, WrongCheckIntraStartsTheStreamOnceTheStartSkipIsZero) {
  RecordingBuilder b;
  b.frame(damaged(intra(0, 0))).frame(inter(1, 1)).flushVideo();
  auto r = std::make_unique<Reading>();
  r->reader.setStopImages(testing::recorderStopImages());
  r->reader.attachSource(std::make_unique<MemorySource>(b.take()));
  // Set after attachSource, as runReader does; the default start skip of 1 (see RunReset) would
  // pass over this intra, but with 0 even an intra with a wrong check starts the stream and is not
  // counted as bad.
  r->reader.setStartSkip(0);
  const ReaderRun run = testing::runReader(r->reader, r->context);
  EXPECT_EQ(run.results, "PPE");
  EXPECT_EQ(r->context.badFrames, 0u);
  EXPECT_TRUE(r->reader.streamStarted());
}

TEST(RecordingReader, StartTakesTheRateAndStampFromTheIntraTrailer) {
  RecordingBuilder b;
  FrameSpec first = intra(0, 0);
  FrameSpec second = intra(1, 1);
  // Only the low four bits choose the rate; a 0x3 in the high bits does not change it.
  second.audioRateCode = 0x31;  // low four bits 1: 7500
  second.hours = 21;
  // Sizes follow (code + 1) × 8: 39 gives 320 and 29 gives 240, as 79 and 59 give 640 and 480.
  second.widthCode = 39;
  second.heightCode = 29;
  second.colourMode = 0;
  b.frame(first).frame(second).flushVideo();
  auto r = readRecording(b.take());
  EXPECT_EQ(r->run.results, "PE");
  EXPECT_EQ(r->context.sampleRate, kAudioRateLow);
  // Both intra frames restart the stamp, the passed-over one too; the second restart sets hours to
  // 21.
  EXPECT_EQ(r->context.stampRestarts, 2);
  EXPECT_EQ(r->context.stampHours, 21);
  const PictureHeader& h = r->reader.pictureHeader();
  EXPECT_EQ(h.width(), 320u);
  EXPECT_EQ(h.height(), 240u);
  EXPECT_EQ(h.colourMode(), 0);
  EXPECT_EQ(h.counter(), 1);
  EXPECT_EQ(h.sequence(), 1u);
  EXPECT_EQ(r->reader.frameType(), kIntraFrame);
  EXPECT_EQ(r->reader.frameSize(), frameRecord(second).size());
}

TEST(RecordingReader, AudioGoesToTheWavFileOnlyOnceTheStreamHasStarted) {
  RecordingBuilder b;
  b.audio(0x10).zeroBlock().frame(intra(0, 0)).frame(intra(1, 1)).flushVideo();
  // The one-based number of the next block, which is the zero block written after audio(0x20).
  const size_t zeroBlockNumber = b.bytes().size() / kBlockSize + 1;
  b.audio(0x20).zeroBlock().audio(0x30);
  auto r = readRecording(b.take());
  std::vector<uint8_t> expected(kPayloadSize, 0x20);
  expected.insert(expected.end(), kPayloadSize, kSilenceSample);
  expected.insert(expected.end(), kPayloadSize, 0x30);
  // Audio 0x10 and the first zero block come before the start and are dropped; the later zero
  // block becomes a payload of kSilenceSample.
  EXPECT_EQ(r->context.audio, expected);
  EXPECT_EQ(r->trace.count("a"), 3u);
  EXPECT_EQ(
      r->trace.count(" Zero block " + std::to_string(zeroBlockNumber) + ", make it silence audio "),
      1u);
}

TEST(RecordingReader, AudioIsDroppedWhileASectionIsPending) {
  RecordingBuilder b;
  // Audio 0x44 after the mark is dropped while the section is pending; intra(2) gives P at once
  // and ends the pending state, so 0x55 is kept.
  b.frame(intra(0, 0)).frame(intra(1, 1)).flushVideo().sectionMark().audio(0x44);
  b.frame(intra(2, 2)).flushVideo().audio(0x55);
  auto r = readRecording(b.take());
  EXPECT_EQ(r->run.results, "PSPE");
  EXPECT_EQ(r->context.audio, std::vector<uint8_t>(kPayloadSize, 0x55));
}

TEST(RecordingReader, AllZeroStopImagesMakeAnAllZeroBlockASectionMark) {
  RecordingBuilder b;
  b.frame(intra(0, 0)).frame(intra(1, 1)).flushVideo().zeroBlock().frame(intra(2, 2));
  b.flushVideo();
  const std::vector<uint8_t> bytes = b.take();
  // With all-zero images, the zero block matches the linear image and gives S; with the recorder's
  // images it becomes silent audio and no section.
  EXPECT_EQ(readRecording(bytes, StopImages{})->run.results, "PSPE");
  auto withImages = readRecording(bytes);
  EXPECT_EQ(withImages->run.results, "PPE");
  EXPECT_EQ(withImages->context.audio, std::vector<uint8_t>(kPayloadSize, kSilenceSample));
}

TEST(RecordingReader, BlockChecksAreTracedAndNeverStopTheReader) {
  struct Case {
    const char* name;
    uint8_t marker;
    int check;  // -1: the right video check
    const char* results;
    bool badSource, badVideo;
  };
  const Case cases[] = {
      {"section marker with a wrong CRC-8 is assembled as video", kSectionMarker, 0x00, "PPE", true,
       true},
      {"video block with a wrong check byte is used all the same", kVideoMarker, 0x00, "PPE", false,
       true},
      {"video block with its right check", kVideoMarker, -1, "PPE", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingBuilder b;
    // The override applies to the next whole payload written, the first one that inter(2)
    // completes, so the damaged block still yields both pictures.
    b.frame(intra(0, 0)).frame(intra(1, 1)).nextVideoBlockAs(c.marker, c.check);
    b.frame(inter(2, 2)).flushVideo();
    std::vector<uint8_t> bytes = b.take();
    auto r = readRecording(bytes);
    EXPECT_EQ(r->run.results, c.results);
    // A block is traced each time it is read (the block in which a frame ends is read twice).
    EXPECT_EQ(r->trace.count(" Bad src in type 2 \n ") > 0, c.badSource);
    EXPECT_EQ(r->trace.count(" BAD VIDEO BLOCK !!!!!!! \n ") > 0, c.badVideo);
  }
}

TEST(RecordingReader, EndOfRecordingAndReadErrors) {
  RecordingBuilder b;
  b.frame(intra(0, 0)).frame(intra(1, 1)).flushVideo();
  std::vector<uint8_t> bytes = b.take();
  // The trailing 300 bytes are not a whole block and are never read as one, so the run still ends
  // with E.
  bytes.insert(bytes.end(), 300, 0x01);  // a trailing part shorter than a block
  EXPECT_EQ(readRecording(bytes)->run.results, "PE");
  // An empty recording gives a read error rather than an end.
  EXPECT_EQ(readRecording({})->run.results, "X");
  // 1000 bytes hold one whole block, so reading stops after block 1.
  EXPECT_EQ(readRecording(std::vector<uint8_t>(1000, 0x42))->reader.blockNumber(), 1u);
}

TEST(RecordingReader, ReadBlockHandsOutPayloadAndKindUntilTheLastWholeBlock) {
  std::vector<uint8_t> bytes(1000, 0x00);  // one zero block and a part of a second
  // First byte 0x00 makes the block a zero block even with 0x33 inside; the payload handed out is
  // all silence, so the 0x33 is replaced rather than copied.
  bytes[5] = 0x33;
  FakeReaderContext context;
  RecordedTrace trace;
  RecordingReader reader(context, trace);
  reader.setStopImages(testing::recorderStopImages());
  reader.attachSource(std::make_unique<MemorySource>(bytes));
  std::vector<uint8_t> payload(kPayloadSize, 0);
  BlockKind kind = BlockKind::UnknownBlock;
  ASSERT_EQ(reader.readBlock(payload.data(), kind), BlockRead::Read);
  EXPECT_EQ(kind, BlockKind::AudioBlock);
  EXPECT_EQ(payload, std::vector<uint8_t>(kPayloadSize, kSilenceSample));
  EXPECT_TRUE(trace.lines.empty());  // no zero-block line before the stream has started
  // The 488 bytes left are not a whole block, so the next read ends.
  EXPECT_EQ(reader.readBlock(payload.data(), kind), BlockRead::End);
}

TEST(RecordingReader, ProgressReaches100ExactlyAtTheLastWholeBlock) {
  RecordingBuilder b;
  b.frame(intra(0, 0)).frame(intra(1, 1));
  for (int k = 0; k < 300; ++k) {
    b.audio();
  }
  b.frame(inter(2, 2)).flushVideo();
  std::vector<uint8_t> bytes = b.take();
  const size_t blocks = bytes.size() / kBlockSize;
  // A partial block after the whole ones; blocks above counts only the whole blocks.
  bytes.insert(bytes.end(), 100, 0x81);
  auto r = readRecording(bytes);
  std::vector<std::string> progressLines;
  for (const std::string& line : r->trace.lines) {
    if (line.rfind("Fpointer", 0) == 0) {
      progressLines.push_back(line);
    }
  }
  ASSERT_FALSE(progressLines.empty());
  EXPECT_EQ(progressLines.back(), "Fpointer 100 BlockNum " + std::to_string(blocks) + " ");
  // With more than 100 blocks every percent is reached, so the line before the last is 99.
  EXPECT_EQ(progressLines.end()[-2].rfind("Fpointer 99 ", 0), 0u);
  EXPECT_EQ(r->run.progress.back(), 100);
  // One line at the first block of every percent reached, none between.
  std::vector<std::string> expected;
  size_t shown = 0;
  for (size_t block = 1; block <= blocks; ++block) {
    // For example, with 350 blocks, blocks 1 to 3 give 0 and no line, and block 4 gives 400 / 350
    // = 1, the first line.
    const size_t percent = block * 100 / blocks;
    if (percent != shown) {
      expected.push_back("Fpointer " + std::to_string(percent) + " BlockNum " +
                         std::to_string(block) + " ");
      shown = percent;
    }
  }
  EXPECT_EQ(progressLines, expected);
}

TEST(RecordingReader, MarkerNearTheBufferStartIsAFrameThatFailsItsCheck) {
  // An end marker so close to the start of the collected data that its trailer would begin
  // before the buffer: before the start it is dropped, after it a bad picture.
  std::vector<uint8_t> early(kPayloadSize, 0x10);
  std::fill(early.begin() + 5, early.begin() + 12, kEndMarkerFill);
  early[12] = kIntraMarkerByte;  // intra marker at payload offset 5
  {
    RecordingBuilder b;
    b.stream(early).frame(intra(0, 0)).frame(intra(1, 1)).flushVideo();
    auto r = readRecording(b.take());
    EXPECT_EQ(r->run.results, "NPE");
    // Only intra(0) and intra(1) restart the stamp.
    EXPECT_EQ(r->context.stampRestarts, 2);  // the marker without a trailer changes no stamp
  }
  {
    RecordingBuilder b;
    b.frame(intra(0, 0)).frame(intra(1, 1)).flushVideo().sectionMark();
    b.stream(early).frame(intra(2, 2)).flushVideo();
    auto r = readRecording(b.take());
    EXPECT_EQ(r->run.results, "PSRPE");
    EXPECT_EQ(r->context.badFrames, 1u);
    EXPECT_EQ(r->trace.count(" VIDEO 1 FRAME CRC ERROR!!! "), 1u);
    // 48 is the fake context's audioReferencePosition.
    EXPECT_EQ(r->trace.count(" Video data size 0, frame type 0, audio find 48"), 1u);
  }
}

TEST(RecordingReader, ReadsInLargePiecesWithTheSameResults) {
  RecordingBuilder b;
  b.audio().frame(intra(0, 0)).frame(intra(1, 1, 3000));
  for (uint8_t k = 2; k < 60; ++k) {
    b.frame(k % 10 == 0 ? intra(k, k, 2000) : inter(k, k, 400u + 37u * k));
    b.audio(k);
    if (k == 30) {
      b.flushVideo().sectionMark().zeroBlock();
    }
  }
  b.flushVideo();
  const std::vector<uint8_t> bytes = b.take();
  const uint64_t blocks = bytes.size() / kBlockSize;

  // One block per read is the reference; the other readings use larger or ragged pieces.
  auto reference = readRecording(bytes, testing::recorderStopImages(),
                                 [](MemorySource& s) { s.maxPiece = kBlockSize; });
  ASSERT_EQ(reference->run.results.back(), 'E');
  auto buffered = readRecording(bytes);
  EXPECT_EQ(buffered->run.results, reference->run.results);
  EXPECT_EQ(buffered->run.pictures, reference->run.pictures);
  EXPECT_EQ(buffered->context.audio, reference->context.audio);
  // Even the traces match, so the size of a read never shows in the trace.
  EXPECT_EQ(buffered->trace.lines, reference->trace.lines);

  auto ragged = readRecording(bytes, testing::recorderStopImages(),
                              [](MemorySource& s) { s.maxPiece = 700; });
  EXPECT_EQ(ragged->run.results, reference->run.results);
  EXPECT_EQ(ragged->run.pictures, reference->run.pictures);

  // Read errors at and between block boundaries, and a file shorter than its length.
  const std::vector<std::function<void(MemorySource&)>> faults = {
      [](MemorySource& s) { s.errorAt = 7 * kBlockSize; },
      [](MemorySource& s) { s.errorAt = 40 * kBlockSize + 100; },
      [blocks](MemorySource& s) { s.errorAt = (blocks - 1) * kBlockSize; },
      [](MemorySource& s) { s.claimedLength = 0; },
      [&bytes](MemorySource& s) { s.claimedLength = bytes.size() + 3 * kBlockSize; },
  };
  for (size_t k = 0; k < faults.size(); ++k) {
    SCOPED_TRACE("fault " + std::to_string(k));
    auto perBlock = readRecording(bytes, testing::recorderStopImages(), [&](MemorySource& s) {
      faults[k](s);
      s.maxPiece = kBlockSize;
    });
    auto large = readRecording(bytes, testing::recorderStopImages(), faults[k]);
    EXPECT_EQ(large->run.results, perBlock->run.results);
    EXPECT_EQ(large->run.pictures, perBlock->run.pictures);
    EXPECT_EQ(large->context.audio, perBlock->context.audio);
  }
}

TEST(RecordingReader, ReadsTheSourceInFewLargeReads) {
  RecordingBuilder b;
  for (int k = 0; k < 5000; ++k) {
    b.audio();
  }
  std::vector<uint8_t> bytes = b.take();
  MemorySource* source = nullptr;
  // The source belongs to the reader after attachSource; the raw pointer stays valid while r keeps
  // the reader.
  auto r = readRecording(bytes, testing::recorderStopImages(),
                         [&source](MemorySource& s) { source = &s; });
  EXPECT_EQ(r->run.results, "E");
  // 5000 blocks of 512 bytes need only a few reads of kReadAheadSize each; the + 2 allows for a
  // final short read and the read that finds the end.
  EXPECT_LE(source->reads.load(), bytes.size() / kReadAheadSize + 2);
}

TEST(RecordingReader, RunResetReturnsToAFreshRun) {
  RecordingBuilder b;
  b.frame(intra(0, 0)).frame(intra(1, 1)).frame(inter(5, 2)).flushVideo();
  const std::vector<uint8_t> bytes = b.take();
  FakeReaderContext context;
  RecordedTrace trace;
  RecordingReader reader(context, trace);
  reader.setStopImages(testing::recorderStopImages());
  for (int run = 0; run < 2; ++run) {
    reader.attachSource(std::make_unique<MemorySource>(bytes));
    // Counter 5 where 2 was expected gives three repeats; the second run matches the first only if
    // resetRun cleared the state of the first run.
    EXPECT_EQ(testing::runReader(reader, context).results, "PPRRRE");
    reader.resetRun();
    EXPECT_FALSE(reader.streamStarted());
    EXPECT_EQ(reader.startSkip(), 1);
    EXPECT_EQ(reader.blockNumber(), 0u);
    EXPECT_EQ(reader.sourceLength(), 0u);
  }
}

TEST(RecordingReader, AnAbortBeforeTheCallIsClearedByIt) {
  RecordingBuilder b;
  b.frame(intra(0, 0)).frame(intra(1, 1)).flushVideo();
  FakeReaderContext context;
  RecordedTrace trace;
  RecordingReader reader(context, trace);
  reader.attachSource(std::make_unique<MemorySource>(b.take()));
  // No stop images are set and the abort comes before the call, yet the call still returns a
  // picture.
  reader.requestAbort();  // before the call: cleared by it
  int32_t progress = 0;
  EXPECT_EQ(reader.readPicture(progress), ReadResult::PictureReady);
}

}  // namespace
}  // namespace ostrel

// ostrel-mkrec: writes a recorder recording for tests and demonstrations.
#include <chrono>
#include <cstdio>

#include "mkrec/encoder_frame_coder.h"
#include "mkrec/options.h"

int main(int argc, char** argv) {
  using namespace ostrel::mkrec;
  // After --help, exitCode is 0; after a parse error it is non-zero. Either way the process ends
  // here.
  ParsedCommandLine cmd = parseCommandLine(argc, argv);
  if (cmd.helpShown || cmd.exitCode != 0) {
    return cmd.exitCode;
  }
  MakerOptions& o = cmd.options;
  std::string error;
  // The picture size may come from the y4m file: the coder is made once it is known.
  class LazyCoder final : public FrameCoder {
   public:
    // Builds the real coder on the first code call, from that picture's size, because
    // makeRecording settles a y4m file's size only when it opens the file.
    LazyCoder(bool colour, int deadZone) : colour_(colour), deadZone_(deadZone) {}
    bool code(const Picture& p, bool intra, int extra, CodedFrame& out) override {
      if (!coder_) {
        coder_ = makeEncoderFrameCoder(p.width, p.height, colour_, deadZone_, error_);
        // A refused size leaves the reason in error_, which main appends to the maker's message.
        if (!coder_) {
          return false;
        }
      }
      return coder_->code(p, intra, extra, out);
    }
    // Precondition: a frame has already been coded, so coder_ exists.
    void reconstructionBgr(std::vector<uint8_t>& out) override { coder_->reconstructionBgr(out); }
    const std::string& error() const { return error_; }

   private:
    bool colour_;
    int deadZone_;
    std::unique_ptr<FrameCoder> coder_;
    std::string error_;
  } coder(o.colour, deadZoneForQuality(o.quality));

  const auto started = std::chrono::steady_clock::now();
  MakeSummary summary;
  if (!makeRecording(o, coder, summary, error)) {
    // Joins the maker's error with the coder's own reason, when there is one, after a colon.
    std::fprintf(stderr, "ostrel-mkrec: %s%s%s\n", error.c_str(), coder.error().empty() ? "" : ": ",
                 coder.error().c_str());
    return 1;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%s: %llu bytes, %zu section(s), %u pictures to show, %u frame(s) recoded, %.2f s\n",
              o.output.c_str(), static_cast<unsigned long long>(summary.bytes),
              summary.sections.size(), summary.pictures, summary.recodedFrames, seconds);
  return 0;
}

#pragma once
// The compression options dialog of the first output file: the compressors of this build
// (those its libraries lack are listed but cannot be chosen), a quality slider whose lowest
// position leaves the compressor's own default, the key-frame interval and the data rate.

#include <QDialog>

#include <vector>

#include "media/avi_output.h"
#include "media/compressors.h"

class QLabel;
class QListWidget;
class QSlider;
class QSpinBox;

namespace ostrel {

class CompressionDialog final : public QDialog {
 public:
  // Preset with `options`; the first available compressor when the preset one is missing.
  CompressionDialog(std::vector<CompressorInfo> compressors, const CompressOptions& options,
                    QWidget* parent);

  // The options as the dialog shows them.
  CompressOptions options() const;

 private:
  void showQuality(int percent);
  void compressorChanged();

  std::vector<CompressorInfo> compressors_;
  QListWidget* list_;
  QSlider* quality_;
  QLabel* qualityLabel_;
  QSpinBox* keyFrames_;
  QSpinBox* dataRate_;
};

}  // namespace ostrel

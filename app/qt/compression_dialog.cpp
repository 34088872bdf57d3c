/*
 * Builds the compression options dialog of the first output file and turns its controls back into
 * a CompressOptions. The constructor lists every compressor given, presets the controls from the
 * options it is handed, clamped to the controls' ranges, and then leaves the controls to the user.
 * compressorChanged keeps the three numeric controls enabled only while a compressing entry is
 * current. options reads the controls back, so a value survives the round trip only to the
 * resolution of its control.
 */
#include "compression_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace ostrel {
namespace {

constexpr int kPercent = 100;
// Quality is stored in steps of one hundredth of kCompressQualityMax, so kCompressQualityMax
// itself shows as 100 on the slider and any remainder of that division is lost both ways.
constexpr std::uint32_t kQualityPerPercent = kCompressQualityMax / kPercent;
constexpr int kBytesPerKilobyte = 1024;
constexpr int kMaxKeyFrameInterval = 10000;
constexpr int kMaxKilobytesPerSecond = 100000;

}  // namespace

CompressionDialog::CompressionDialog(std::vector<CompressorInfo> compressors,
                                     const CompressOptions& options, QWidget* parent)
    : QDialog(parent), compressors_(std::move(compressors)) {
  setWindowTitle(tr("Video Compression"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(tr("Compressor:"), this));

  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("compressors"));
  int preset = -1;
  for (const CompressorInfo& info : compressors_) {
    QString text =
        QStringLiteral("%1 \u2013 %2")
            .arg(QString::fromStdString(info.name), QString::fromStdString(info.description));
    if (!info.available) {
      text += tr(" (not in this build)");
    }
    auto* item = new QListWidgetItem(text, list_);
    // An entry this build cannot use stays visible but can be neither clicked nor selected, and it
    // never becomes the preset.
    if (!info.available) {
      item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    } else if (preset < 0 && sameHandler(info.handler, options.handler)) {
      preset = list_->count() - 1;
    }
  }
  // Fallback when no available entry matches the given handler: the first available row wins,
  // because the loop condition stops as soon as preset is set. With no available entry preset
  // stays -1.
  for (int row = 0; preset < 0 && row < list_->count(); ++row) {
    if (compressors_[static_cast<size_t>(row)].available) {
      preset = row;
    }
  }
  // As tall as its rows, so the dialog stays compact.
  list_->setFixedHeight(list_->sizeHintForRow(0) * list_->count() + 2 * list_->frameWidth());
  layout->addWidget(list_);

  auto* form = new QFormLayout;
  qualityLabel_ = new QLabel(this);
  quality_ = new QSlider(Qt::Horizontal, this);
  quality_->setObjectName(QStringLiteral("quality"));
  quality_->setRange(0, kPercent);
  // Quality above the maximum is clamped before the division, so the slider never goes past 100.
  quality_->setValue(
      static_cast<int>(std::min(options.quality, kCompressQualityMax) / kQualityPerPercent));
  form->addRow(qualityLabel_, quality_);
  keyFrames_ = new QSpinBox(this);
  keyFrames_->setRange(0, kMaxKeyFrameInterval);
  keyFrames_->setSpecialValueText(tr("compressor's choice"));
  keyFrames_->setSuffix(tr(" pictures"));
  keyFrames_->setValue(
      static_cast<int>(std::min<std::uint32_t>(options.keyFrameEvery, kMaxKeyFrameInterval)));
  form->addRow(tr("Key frame every:"), keyFrames_);
  dataRate_ = new QSpinBox(this);
  dataRate_->setRange(0, kMaxKilobytesPerSecond);
  dataRate_->setSpecialValueText(tr("set by quality"));
  dataRate_->setSuffix(tr(" KB/s"));
  // Bytes become whole kilobytes: for example, 150000 bytes per second shows as 146 KB/s, and
  // options() then returns 146 * 1024 = 149504.
  dataRate_->setValue(static_cast<int>(
      std::min<std::uint32_t>(options.bytesPerSecond / kBytesPerKilobyte, kMaxKilobytesPerSecond)));
  form->addRow(tr("Data rate:"), dataRate_);
  layout->addLayout(form);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  // The signals are connected before the preset row is set, so setting it updates the enabled
  // states.
  connect(quality_, &QSlider::valueChanged, this, [this](int value) { showQuality(value); });
  connect(list_, &QListWidget::currentRowChanged, this, [this] { compressorChanged(); });
  showQuality(quality_->value());
  list_->setCurrentRow(preset);
  // Called directly as well, because setCurrentRow emits no change when the row stays the same, as
  // with preset -1 on a list that has no current row yet.
  compressorChanged();
  // With nothing to choose, OK stays disabled and the dialog can only be cancelled.
  buttons->button(QDialogButtonBox::Ok)->setEnabled(preset >= 0);
}

void CompressionDialog::showQuality(int percent) {
  qualityLabel_->setText(percent == 0 ? tr("Quality: compressor's default")
                                      : tr("Quality: %1").arg(percent));
}

void CompressionDialog::compressorChanged() {
  // Uncompressed pictures have no quality, key frames or data rate.
  const int row = list_->currentRow();
  // A handler equal to an empty FourCc, by sameHandler, counts as uncompressed. With no current
  // row, nothing counts as compressed.
  const bool compressed =
      row >= 0 && !sameHandler(compressors_[static_cast<size_t>(row)].handler, FourCc{});
  quality_->setEnabled(compressed);
  keyFrames_->setEnabled(compressed);
  dataRate_->setEnabled(compressed);
}

CompressOptions CompressionDialog::options() const {
  CompressOptions options;
  const int row = list_->currentRow();
  // With no current row the handler keeps CompressOptions' default. The numeric values are read
  // even from disabled controls.
  if (row >= 0) {
    options.handler = compressors_[static_cast<size_t>(row)].handler;
  }
  options.quality = static_cast<std::uint32_t>(quality_->value()) * kQualityPerPercent;
  options.keyFrameEvery = static_cast<std::uint32_t>(keyFrames_->value());
  options.bytesPerSecond = static_cast<std::uint32_t>(dataRate_->value()) * kBytesPerKilobyte;
  return options;
}

}  // namespace ostrel

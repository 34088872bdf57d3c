#include "dialog_units.h"

#include <QFontMetrics>
#include <QString>

namespace ostrel {
namespace {

// The average character width is that of the 52 Latin letters, rounded.
constexpr const char* kAverageWidthSample = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kSampleLetters = 52;

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int sampleWidth = metrics.horizontalAdvance(QString::fromLatin1(kAverageWidthSample));
  baseWidth_ = (sampleWidth + kSampleLetters / 2) / kSampleLetters;
  baseHeight_ = metrics.height();
}

}  // namespace ostrel

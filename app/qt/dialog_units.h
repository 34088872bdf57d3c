#pragma once
// Dialog units: the dialogs' positions and sizes are given in units of the dialog font
// (a quarter of its average character width across, an eighth of its height down), so the
// windows grow with the platform's font and its scale factor, as the dialog templates do.

#include <QFont>
#include <QRect>
#include <QSize>

namespace ostrel {

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);

  int x(int units) const {
    return scaled(units, baseWidth_ * widthStretch_, kUnitsPerCharacterWidth);
  }
  // Widens the horizontal unit by `stretch` (at least 1): a platform font whose captions
  // run wider than the template's font, measured against the controls, widens the dialog.
  void stretchWidth(double stretch) { widthStretch_ = stretch < 1.0 ? 1.0 : stretch; }
  int y(int units) const { return scaled(units, baseHeight_, kUnitsPerCharacterHeight); }
  QRect rect(int left, int top, int width, int height) const {
    return {x(left), y(top), x(width), y(height)};
  }
  QSize size(int width, int height) const { return {x(width), y(height)}; }

 private:
  static constexpr int kUnitsPerCharacterWidth = 4;
  static constexpr int kUnitsPerCharacterHeight = 8;
  // Rounded to the nearest pixel.
  static int scaled(int units, double base, int divisor) {
    return static_cast<int>(units * base / divisor + 0.5);
  }

  double widthStretch_ = 1.0;
  int baseWidth_;
  int baseHeight_;
};

}  // namespace ostrel

// Built-in moving test scenes.
//   clock  - four corners of distinct colours, a ticking clock hand and a sliding bar;
//   detail - fine stripes, a moving checkerboard and seeded noise.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "mkrec/picture.h"

namespace ostrel::mkrec {

class Scene {
 public:
  virtual ~Scene() = default;
  // Fills `out` (already sized) with picture number `index`.
  virtual void render(unsigned index, Picture& out) = 0;
};

// Nothing when the name is not a known scene.
std::unique_ptr<Scene> makeScene(std::string_view name, uint32_t seed);

// The names makeScene knows, for the help text.
inline constexpr std::string_view kSceneNames = "clock, detail";

}  // namespace ostrel::mkrec

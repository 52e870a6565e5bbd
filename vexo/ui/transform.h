// Transform is an element's own 2D or 3D transform: an immutable value that composes with Then.
// A 2D transform is a scene Affine and allocates nothing; a 3D one keeps a shared 4 x 4 matrix
// and is flattened onto the plane z = 0 when it is placed.
#pragma once

#include <array>
#include <memory>

#include "vexo/internal/scene/affine.h"

namespace vexo::ui {

class Transform {
 public:
  Transform() = default;
  explicit Transform(scene::Affine m) : m_(m) {}

  // This transform followed by u.
  Transform Then(const Transform& u) const;

  bool set() const { return m_.Set || d3_ != nullptr; }
  bool is3D() const { return d3_ != nullptr; }
  // Row-major 4 x 4 form.
  std::array<float, 16> mat4() const;
  // The map of the plane z = 0; the all-zero affine when the element collapses to a point.
  scene::Affine flat() const;
  // Whether the element's back is turned to the viewer (3D only).
  bool facesAway() const;

  bool operator==(const Transform& o) const {
    return m_ == o.m_ && (d3_ == o.d3_ || (d3_ && o.d3_ && *d3_ == *o.d3_));
  }

 private:
  friend Transform fromMat4(const std::array<float, 16>& m);
  scene::Affine m_;
  std::shared_ptr<const std::array<float, 16>> d3_;
};

// Constructors; every argument must be finite. Angles are degrees, clockwise on screen.
Transform Translation(float x, float y);
Transform Scaling(float sx, float sy);
Transform Rotation(float degrees);
Transform Skewing(float ax, float ay);
Transform RotationX(float degrees);
Transform RotationY(float degrees);
// w = 1 - z / d; d must be positive.
Transform Perspective(float d);

}  // namespace vexo::ui

// Plain geometry values of the control classes: points and rectangles in pixels.
#pragma once

namespace korvella {

struct TPoint {
  int X = 0;
  int Y = 0;
  friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
};

// Right and Bottom lie just outside the rectangle: a rectangle at Left with Width w has Right = Left + w.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  constexpr int Width() const noexcept { return Right - Left; }
  constexpr int Height() const noexcept { return Bottom - Top; }
  constexpr TPoint TopLeft() const noexcept { return {Left, Top}; }
  constexpr TPoint BottomRight() const noexcept { return {Right, Bottom}; }
  friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

constexpr TPoint Point(int X, int Y) noexcept { return {X, Y}; }
constexpr TRect Rect(int Left, int Top, int Right, int Bottom) noexcept { return {Left, Top, Right, Bottom}; }
constexpr TRect Bounds(int Left, int Top, int Width, int Height) noexcept {
  return {Left, Top, Left + Width, Top + Height};
}

}  // namespace korvella

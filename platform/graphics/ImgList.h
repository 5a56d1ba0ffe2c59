// The image list: a component holding pictures of one size, each kept as a 32-bit bitmap, with the settings forms
// stream for it.
#pragma once

#include <memory>
#include <vector>

#include "platform/classes/Classes.h"
#include "platform/classes/TypInfo.h"
#include "platform/graphics/Graphics.h"

namespace korvella {

KV_ENUM(TDrawingStyle, dsFocus, dsSelected, dsNormal, dsTransparent)
KV_ENUM(TImageType, itImage, itMask)

// "No colour" for the list's colour settings.
inline constexpr TColor clNoneColor = 0x1FFFFFFF;

class TImageList : public TComponent {
 public:
  KV_CLASS(TImageList, TComponent)
  static constexpr int DefaultSize = 16;

  int AllocBy = 4;
  TColor BlendColor = clNoneColor;
  TColor BkColor = clNoneColor;
  TDrawingStyle DrawingStyle = dsNormal;
  TImageType ImageType = itImage;
  bool Masked = true;
  bool ShareImages = false;
  TNotifyEvent OnChange;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // Changing the size drops the images, as they no longer fit.
  void SetWidth(int AValue);
  void SetHeight(int AValue);

  int Count() const { return static_cast<int>(FImages.size()); }
  // Adds a copy of AImage (any graphic, cut or padded to the list's size); an optional mask marks the pixels that
  // are not shown with white. Returns its index.
  int Add(const TGraphic& AImage, const TBitmap* AMask = nullptr);
  // The image at AIndex as a 24-bit bitmap; false (ABitmap unchanged) for an index out of range.
  bool GetBitmap(int AIndex, TBitmap& ABitmap) const;
  void Delete(int AIndex);
  void Clear();

  KV_PUBLISHED_VAR(AllocBy)
  KV_PUBLISHED_VAR(BlendColor)
  KV_PUBLISHED_VAR(BkColor)
  KV_PUBLISHED_VAR(DrawingStyle)
  KV_PUBLISHED_PROP(Height, Height, SetHeight)
  KV_PUBLISHED_VAR(ImageType)
  KV_PUBLISHED_VAR(Masked)
  KV_PUBLISHED_VAR(ShareImages)
  KV_PUBLISHED_PROP(Width, Width, SetWidth)
  KV_PUBLISHED_VAR(OnChange)

 private:
  void Changed();
  int FWidth = DefaultSize;
  int FHeight = DefaultSize;
  std::vector<std::unique_ptr<TBitmap>> FImages;
};

}  // namespace korvella

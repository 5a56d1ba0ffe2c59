// The image list's store of same-sized bitmaps.
#include "platform/graphics/ImgList.h"

namespace korvella {

void TImageList::SetWidth(int AValue) {
  // A non-positive or unchanged width is ignored; any other width drops all images.
  if (AValue == FWidth || AValue <= 0) return;
  FWidth = AValue;
  Clear();
}

void TImageList::SetHeight(int AValue) {
  if (AValue == FHeight || AValue <= 0) return;
  FHeight = AValue;
  Clear();
}

int TImageList::Add(const TGraphic& AImage, const TBitmap* AMask) {
  auto image = std::make_unique<TBitmap>();
  AImage.DrawTo(*image);
  // The drawing is cut or padded to the list's size; white pixels of the mask make pixels
  // transparent only when Masked.
  image->SetSize(FWidth, FHeight);
  if (AMask != nullptr && Masked)
    for (int y = 0; y < FHeight; ++y)
      for (int x = 0; x < FWidth; ++x)
        if (AMask->Pixels(x, y) == clWhite) image->SetAlpha(x, y, 0);
  FImages.push_back(std::move(image));
  Changed();
  return Count() - 1;
}

bool TImageList::GetBitmap(int AIndex, TBitmap& ABitmap) const {
  if (AIndex < 0 || AIndex >= Count()) return false;
  ABitmap.Assign(FImages[AIndex].get());
  // Brought to 24 bits, so the alpha is dropped.
  ABitmap.SetPixelFormat(pf24bit);
  return true;
}

void TImageList::Delete(int AIndex) {
  if (AIndex < 0 || AIndex >= Count()) return;
  FImages.erase(FImages.begin() + AIndex);
  Changed();
}

void TImageList::Clear() {
  // An empty list raises no change notification.
  if (FImages.empty()) return;
  FImages.clear();
  Changed();
}

void TImageList::Changed() {
  if (OnChange) OnChange(this);
}

}  // namespace korvella

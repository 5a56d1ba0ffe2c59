// The picture holder that controls own, and loading a picture of any known kind by what its bytes hold (JPEG,
// GIF, PNG, bitmap or icon), never by a name a client chose.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/Graphics.h"

namespace korvella {

// The graphic held in AStream from its position, by its first bytes. EInvalidGraphic "Unknown picture format" when
// they belong to no known kind; the decoders' own errors otherwise.
std::unique_ptr<TGraphic> LoadGraphicByContent(TStream& AStream);
std::unique_ptr<TGraphic> LoadGraphicFromFile(const std::string& AFileName);

// Holds at most one graphic of any kind; OnChange runs after every change.
class TPicture : public TPersistent {
 public:
  KV_CLASS(TPicture, TPersistent)

  // Null when empty.
  TGraphic* Graphic() const { return FGraphic.get(); }
  // Keeps a copy of AGraphic (of the same kind); null clears.
  void SetGraphic(const TGraphic* AGraphic);
  // Takes the graphic over.
  void TakeGraphic(std::unique_ptr<TGraphic> AGraphic);
  int Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int Height() const { return FGraphic ? FGraphic->Height() : 0; }

  // By content; the picture is unchanged when loading fails.
  void LoadFromStream(TStream& AStream);
  void LoadFromFile(const std::string& AFileName);
  // From another picture or any graphic; null clears.
  void Assign(const TPersistent* Source) override;

  std::function<void(TPicture*)> OnChange;

 private:
  void Changed();
  std::unique_ptr<TGraphic> FGraphic;
};

}  // namespace korvella

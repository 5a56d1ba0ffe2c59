// Fuzz target of the picture loaders: any bytes load as a picture within the size caps or are refused with
// EInvalidGraphic; a loaded picture can be drawn and written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/graphics/Graphics.h"
#include "platform/graphics/Picture.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

using namespace korvella;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  TStringStream stream(std::string(reinterpret_cast<const char*>(AData), ASize));
  std::unique_ptr<TGraphic> graphic;
  try {
    graphic = LoadGraphicByContent(stream);
  } catch (const EInvalidGraphic&) {
    return 0;
  }
  if (!GraphicSizeAllowed(graphic->Width(), graphic->Height())) std::abort();
  TBitmap drawn;
  graphic->DrawTo(drawn);
  if (drawn.Width() != graphic->Width() || drawn.Height() != graphic->Height()) std::abort();
  TStringStream out;
  try {
    graphic->SaveToStream(out);
  } catch (const EInvalidGraphic&) {
    std::abort();
  }
  return 0;
}

// A layout manager bound to the container it lays out: it writes the container's rendered components into the render
// stream (Process), with the text the form puts into the page head.
#pragma once

#include <string>

#include "Lib/core/KVStreams.h"
#include "Lib/forms/KVBaseLayoutComponent.h"

namespace korvella {

class IKVBaseContainer;
class TKVContainerContext;
class TKVPageContext40;

class TKVBaseContainerLayout : public TKVBaseLayoutComponent {
 public:
  KV_CLASS(TKVBaseContainerLayout, TKVBaseLayoutComponent)
  KV_NOTIFIED_OF_REMOVALS
  // Text written into the page head; the form sets it for each render.
  std::string HeadContent;

  // Binds the manager to AContainer (a framework container; nil unbinds). A container that is freed unbinds itself.
  void SetContainer(TComponent* AContainer);
  // The bound container; null when none.
  TComponent* GetCurrentContainer() const noexcept { return FContainer; }
  IKVBaseContainer* CurrentContainer() const noexcept;

  // Writes the components registered in AContainerContext into AStream.
  virtual void Process(TKVRenderStream& AStream, TKVContainerContext* AContainerContext,
                       TKVPageContext40* APageContext) = 0;

  void Notification(TComponent* AComponent, TOperation Operation) override;

 protected:
  // Empty head content.
  void InitControl() override;
  // Unbinds.
  void Dispose(bool Freeing) override;

 private:
  TComponent* FContainer = nullptr;
};

}  // namespace korvella

// The interfaces between the HTML layout manager, the IDE and the external HTML layout editor. The runtime only
// declares them: the layout manager implements IKVLayoutMgrHTML; the design-time bridge implements
// IHTMLLayoutComponent and hands it to the layout manager, which stores it, tells it once when it goes away and then
// drops it; the external editor implements IHTMLLayoutMgr and IKVHTMLDesigner, which only the bridge uses.
#pragma once

#include <string>

#include "Lib/forms/KVBaseInterfaces.h"

namespace korvella {

class TComponent;
class TStrings;
class IKVLayoutMgrHTML;

// The bridge's side of one layout manager being edited.
class IHTMLLayoutComponent {
 public:
  static constexpr TGUID IID = StringToGUID("{6F0D7B3A-1C52-4E8B-9A41-2D7E5C90B3F1}");
  // The layout manager is going away; the reference it was given is not used after this call.
  virtual void LayoutManagerDestroying(IKVLayoutMgrHTML* AManager) = 0;
  // A component of the designed form was renamed: the editor is told, so that its page follows the name.
  virtual void RenameComponent(const std::string& AOldName, const std::string& ANewName) = 0;

 protected:
  ~IHTMLLayoutComponent() = default;
};

// The external editor's manager and its designer; their operations belong to the bridge and the editor.
class IHTMLLayoutMgr {
 public:
  static constexpr TGUID IID = StringToGUID("{A3C91E60-5B7D-4F28-8E14-70B2D6F4C9A5}");

 protected:
  ~IHTMLLayoutMgr() = default;
};

class IKVHTMLDesigner : public IHTMLLayoutMgr {
 public:
  static constexpr TGUID IID = StringToGUID("{C7E25A14-9D3B-4A6F-B081-5E4F2A7D13C8}");
  // What the bridge tells the editor, by component name.
  virtual void Release() = 0;
  virtual void ComponentChanged(const std::string& AName) = 0;
  virtual void ComponentsInserted(int ACount, const std::string& ANames) = 0;
  virtual void ComponentDeleted(const std::string& AName) = 0;
  // An empty name selects nothing.
  virtual void Select(const std::string& AName) = 0;
  virtual void AddPaletteItem(const std::string& APage, const std::string& AClassName, void* AModuleInstance) = 0;
  virtual void NameChanged(const std::string& AOldName, const std::string& ANewName) = 0;

 protected:
  ~IKVHTMLDesigner() = default;
};

// What the IDE asks of an HTML layout manager.
class IKVLayoutMgrHTML {
 public:
  static constexpr TGUID IID = StringToGUID("{2B84F0D9-6E17-4C3A-95D2-8A1F7E3B6C40}");
  virtual bool HasHTMLEditor() const = 0;
  // Writes the editor's work files (control pictures and "index.html") into AWorkPath.
  virtual void OutputWorkFiles(const std::string& AWorkPath) = 0;
  virtual IHTMLLayoutComponent* GetHTMLEditor() const = 0;
  virtual void SetHTMLEditor(IHTMLLayoutComponent* AEditor) = 0;
  virtual void SetHTML(const TStrings* AHTML) = 0;
  virtual TStrings* GetHTML() const = 0;
  // The component behind the interface.
  virtual TComponent* GetComponent() = 0;

 protected:
  ~IKVLayoutMgrHTML() = default;
};

}  // namespace korvella

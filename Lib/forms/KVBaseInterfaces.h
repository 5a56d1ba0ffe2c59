// The capability interfaces through which containers, forms and submit processing talk to components, controls
// and containers, and the routines that ask an object for them.
//
// An object supports an interface when its class declares it, that is, derives publicly from it. Interfaces are
// abstract classes without reference counting (components are freed by their owners); parents are inherited
// virtually so that a class may declare several interfaces that share a parent. Each interface carries its GUID
// as `IID`, and SupportsInterface answers for a GUID as it does for the type.
//
// A class that implements the operations of an interface without declaring it (so that only some descendants
// answer for it) inherits it virtually as a protected base (a private one would hide the interface's destructor
// from the descendants, which destroy the virtual base); the descendant that declares it adds a public virtual base
// of the same interface, and the answer follows the declaration:
//   class TKVCustomControl : ..., protected virtual IKVSubmitControl { ...implements Submit... };
//   class TKVButton : public TKVCustomControl, public virtual IKVSubmitControl { ... };
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <typeinfo>

#include "Lib/core/KVTypes.h"
#include "Lib/forms/KVMarkupLanguageTag.h"
#include "platform/classes/Classes.h"
#include "platform/rtl/StringList.h"

namespace korvella {

class TWinControl;
class TAbstractWebRequestFile;
class TKVApplication;
class TKVCompContext;
class TKVContainerContext;
class TKVDesignCanvas;
class TKVPageContext40;
class IKVBaseContainer;

// ---- interface identifiers ---------------------------------------------------------------------------------------

struct TGUID {
  std::uint32_t D1 = 0;
  std::uint16_t D2 = 0;
  std::uint16_t D3 = 0;
  std::uint8_t D4[8] = {};

  friend constexpr bool operator==(const TGUID&, const TGUID&) = default;
};

namespace detail {
constexpr std::uint64_t GUIDHexDigits(std::string_view AText, std::size_t AFrom, std::size_t ACount) {
  std::uint64_t value = 0;
  for (std::size_t i = AFrom; i < AFrom + ACount; ++i) {
    const char c = AText[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : throw "a GUID holds hexadecimal digits only";
    value = value * 16 + static_cast<std::uint64_t>(digit);
  }
  return value;
}
}  // namespace detail

// The GUID written as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; evaluated at compile time for the IID constants.
constexpr TGUID StringToGUID(std::string_view AText) {
  if (AText.size() != 38 || AText[0] != '{' || AText[9] != '-' || AText[14] != '-' || AText[19] != '-' ||
      AText[24] != '-' || AText[37] != '}')
    throw "a GUID is written {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  TGUID guid;
  guid.D1 = static_cast<std::uint32_t>(detail::GUIDHexDigits(AText, 1, 8));
  guid.D2 = static_cast<std::uint16_t>(detail::GUIDHexDigits(AText, 10, 4));
  guid.D3 = static_cast<std::uint16_t>(detail::GUIDHexDigits(AText, 15, 4));
  guid.D4[0] = static_cast<std::uint8_t>(detail::GUIDHexDigits(AText, 20, 2));
  guid.D4[1] = static_cast<std::uint8_t>(detail::GUIDHexDigits(AText, 22, 2));
  for (std::size_t i = 0; i < 6; ++i)
    guid.D4[2 + i] = static_cast<std::uint8_t>(detail::GUIDHexDigits(AText, 25 + 2 * i, 2));
  return guid;
}

// ---- event and procedure types -----------------------------------------------------------------------------------

// A control's submit operation as a method reference: called with the submit parameter.
using TKVSubmitProc = std::function<void(const std::string& AParam)>;

// ---- interfaces --------------------------------------------------------------------------------------------------

// A framework component: what every container asks of the components it renders.
class IKVBaseComponent {
 public:
  static constexpr TGUID IID = StringToGUID("{EE4CD538-27DB-471D-B0CF-0F22BE429461}");
  // The object behind the interface.
  virtual TComponent* InterfaceInstance() = 0;
  // Raw attribute lines added to the component's tag; the list belongs to the component.
  virtual TStrings* get_ExtraTagParams() const = 0;
  virtual void set_ExtraTagParams(const TStrings* AValue) = 0;
  virtual bool SupportsSubmit() = 0;
  virtual bool SupportsInput() = 0;
  // The component's tag for a full page; null when it renders nothing.
  virtual TOwned<TKVMarkupLanguageTag> RenderMarkupLanguageTag(TKVCompContext* AContext) = 0;
  // AObject is told (IKVFreeNotification) when the component is freed.
  virtual void AddFreeNotifier(TObject* AObject) = 0;
  virtual void RemoveFreeNotifier(TObject* AObject) = 0;
  // The name under which containers list the component (upper case).
  virtual std::string get_ComponentName() const = 0;

 protected:
  ~IKVBaseComponent() = default;
};

// A framework control as its container and the designer see it.
class IKVBaseControl {
 public:
  static constexpr TGUID IID = StringToGUID("{F3543315-E883-4648-8864-4F8825384D5E}");
  virtual void ParentChanging(TWinControl* AOldParent, TWinControl* ANewParent) = 0;
  // The container that holds the control; null when none.
  virtual IKVBaseContainer* ParentContainer() = 0;
  virtual void Paint() = 0;
  virtual void Invalidate() = 0;
  virtual void PaintTo(TKVDesignCanvas* ACanvas) = 0;
  virtual TKVDesignCanvas* get_Canvas() = 0;
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) = 0;
  virtual bool get_Visible() const = 0;
  virtual void set_Visible(bool AValue) = 0;

 protected:
  ~IKVBaseControl() = default;
};

// A component with a place in the tab order of its form or frame.
class IKVTabOrder {
 public:
  static constexpr TGUID IID = StringToGUID("{2DAF65B7-B5AE-4786-BAF8-42229FA4073B}");
  virtual int get_TabOrder() const = 0;
  // The position in the page-wide tab order of the render in progress; -1 when none.
  virtual int get_RealTabOrder() const = 0;
  virtual bool get_ShouldRenderTabOrder() const = 0;
  virtual void set_TabOrder(int AValue) = 0;
  virtual bool get_HasTabOrder() const = 0;

 protected:
  ~IKVTabOrder() = default;
};

// A control that takes posted values.
class IKVInputControl {
 public:
  static constexpr TGUID IID = StringToGUID("{73BDC717-0255-4469-89D3-662F836A8AA0}");
  virtual TKVControlEncode get_ControlEncode() const = 0;
  virtual void set_ControlEncode(TKVControlEncode AValue) = 0;
  virtual void SetValue(const std::string& AValue) = 0;
  // The uploaded file of the control's field; null when none was posted.
  virtual void SetFileValue(TAbstractWebRequestFile* AFile) = 0;
  virtual bool get_Editable() const = 0;
  virtual void set_Editable(bool AValue) = 0;
  virtual bool get_NonEditableAsLabel() const = 0;
  virtual void set_NonEditableAsLabel(bool AValue) = 0;
  // Replaces the contents of ANames by the names of the fields the control posts.
  virtual void GetInputControlNames(TStrings* ANames) = 0;
  virtual bool IsForThisControl(const std::string& AName) = 0;

 protected:
  ~IKVInputControl() = default;
};

// A control that can submit the page.
class IKVSubmitControl {
 public:
  static constexpr TGUID IID = StringToGUID("{93665CD9-F743-4965-BE3F-C6534913E7F7}");
  virtual void Submit(const std::string& AParam) = 0;
  virtual TKVSubmitProc getSubmitProc() = 0;
  virtual std::string GetSubmitParam() const = 0;

 protected:
  ~IKVSubmitControl() = default;
};

// A holder of framework components: forms, regions, tab pages, the grid.
class IKVBaseContainer {
 public:
  static constexpr TGUID IID = StringToGUID("{62A6ED40-9246-48E7-86A3-A46752B0394B}");
  virtual std::string ContainerName() = 0;
  // Appended to the names of the controls inside to make their HTML names.
  virtual std::string ContainerPrefix() = 0;
  virtual std::string ContainerClassname() = 0;
  virtual void DoRender() = 0;
  virtual TComponent* InterfaceInstance() = 0;
  virtual void KVAddComponent(TComponent* AComponent) = 0;
  virtual void KVRemoveComponent(TComponent* AComponent) = 0;
  // The list index of AComponent; -1 when not listed.
  virtual int KVFindComponent(TComponent* AComponent) = 0;
  virtual TComponent* FindComponentByName(const std::string& AName) = 0;
  virtual TComponent* get_Component(int AIndex) = 0;
  virtual int get_KVComponentsCount() = 0;
  // The container's context for one render, or null when it makes none; the container keeps it.
  virtual TKVContainerContext* InitContainerContext(TKVApplication* ASession) = 0;
  virtual void RenderComponents(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext) = 0;
  virtual TKVContainerContext* get_ContainerContext() = 0;
  virtual void set_ContainerContext(TKVContainerContext* AContext) = 0;
  virtual bool CheckComponentForRender(TComponent* AComponent) = 0;

 protected:
  ~IKVBaseContainer() = default;
};

// A container that can render its invisible controls too (hidden).
class IKVInvisibleControlRenderer {
 public:
  static constexpr TGUID IID = StringToGUID("{F74DD0C9-1F3E-45FF-8690-4CA6DB82560D}");
  virtual void SetRenderInvisibleControls(bool AValue) = 0;
  virtual bool GetRenderInvisibleControls() const = 0;

 protected:
  ~IKVInvisibleControlRenderer() = default;
};

// A marker: the control submits even while invisible.
class IKVSubmitInvisible {
 public:
  static constexpr TGUID IID = StringToGUID("{B50B0CE5-511E-4D83-8E4D-792F66D16930}");

 protected:
  ~IKVSubmitInvisible() = default;
};

// A parent told of every value posted to an input control inside it, before the control takes it.
class IKVUpdateNotified {
 public:
  static constexpr TGUID IID = StringToGUID("{6F9A03D0-96B8-4F35-8592-A4A59DB5B133}");
  virtual void NotifyUpdate(TComponent* AControl, const std::string& AValue) = 0;

 protected:
  ~IKVUpdateNotified() = default;
};

// A control that owns several posted fields: given each of them after SetValue.
class IKVMultiInputControl {
 public:
  static constexpr TGUID IID = StringToGUID("{A73C7D6B-9C22-4B20-9F3F-E73ED2C666E6}");
  virtual void SetInputValue(const std::string& AFieldName, const std::string& AValue) = 0;

 protected:
  ~IKVMultiInputControl() = default;
};

// Told when a component it registered with (AddFreeNotifier) is freed.
class IKVFreeNotification {
 public:
  static constexpr TGUID IID = StringToGUID("{854EA058-B275-4B2D-8D5A-3E5D5650B5E2}");
  virtual void Freeing(TComponent* AComponent) = 0;

 protected:
  ~IKVFreeNotification() = default;
};

// A component that adds content files and ready code to the page of the form that owns it.
class IKVRequieresFormRender {
 public:
  static constexpr TGUID IID = StringToGUID("{0992A91F-2A20-4750-BB42-6EE908F4749B}");
  virtual bool GetEnabled() const = 0;
  virtual TStrings* GetContentFiles() = 0;
  virtual std::string GetOnReadyProc() = 0;

 protected:
  ~IKVRequieresFormRender() = default;
};

// ---- queries -----------------------------------------------------------------------------------------------------

// True when AObject is not null and its class declares the interface of AIID (any interface of the framework).
bool SupportsInterface(const TObject* AObject, const TGUID& AIID);

namespace detail {
inline constexpr std::ptrdiff_t kNoInterface = PTRDIFF_MIN;
// The distance from AObject to its subobject of the interface ATarget, or kNoInterface when its class does not declare
// it. The answer depends only on the object's complete class (the virtual table of its TObject part identifies it,
// also while a base is under construction), so it is worked out once per class, interface and thread by ASearch
// (the run-time type search, which walks the whole class graph comparing type names) and looked up afterwards.
std::ptrdiff_t InterfaceOffset(const TObject* AObject, const std::type_info& ATarget,
                               std::ptrdiff_t (*ASearch)(const TObject*));

// In front of InterfaceOffset, a few recent answers per interface that every thread shares. An entry packs a class's
// virtual table and the distance in one word: a look-up that finds its class is one load and a compare, and an
// entry that another thread writes is always read whole (the answer is the same whoever works it out). Two classes
// that fall on one entry take turns; a distance or a table that does not fit is not kept.
struct TInterfaceSlots {
  static constexpr unsigned kSlotBits = 5;
  static constexpr unsigned kOffsetBits = 20;
  static constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kOffsetBits) - 1;
  static constexpr std::ptrdiff_t kOffsetBias = std::ptrdiff_t{1} << (kOffsetBits - 1);
  // The field value that stands for "not declared".
  static constexpr std::uint64_t kNone = kOffsetMask;
  // Virtual tables lie below this address in every process here (the lower half of the address space).
  static constexpr std::uintptr_t kTableLimit = std::uintptr_t{1} << 47;

  static std::size_t SlotOf(std::uintptr_t ATable) noexcept {
    return static_cast<std::size_t>(((ATable >> 3) * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
  }
  // The packed word for the answer; 0 (never an entry) when it cannot be kept.
  static std::uint64_t Pack(std::uintptr_t ATable, std::ptrdiff_t AOffset) noexcept {
    if (ATable >= kTableLimit) return 0;
    std::uint64_t field = kNone;
    if (AOffset != kNoInterface) {
      if (AOffset < -kOffsetBias || AOffset >= kOffsetBias - 1) return 0;
      field = static_cast<std::uint64_t>(AOffset + kOffsetBias);
    }
    return (static_cast<std::uint64_t>(ATable >> 3) << kOffsetBits) | field;
  }
  static std::ptrdiff_t Unpack(std::uint64_t AWord) noexcept {
    const std::uint64_t field = AWord & kOffsetMask;
    return field == kNone ? kNoInterface : static_cast<std::ptrdiff_t>(field) - kOffsetBias;
  }
};

template <class I>
inline std::atomic<std::uint64_t> gInterfaceSlots[std::size_t{1} << TInterfaceSlots::kSlotBits] = {};
}  // namespace detail

// The interface I of AObject; null when AObject is null or its class does not declare I.
template <class I>
I* KVInterface(TObject* AObject) noexcept {
  using detail::TInterfaceSlots;
  if (AObject == nullptr) return nullptr;
  std::uintptr_t table = 0;
  std::memcpy(&table, static_cast<const void*>(AObject), sizeof(table));
  std::atomic<std::uint64_t>& slot = detail::gInterfaceSlots<I>[TInterfaceSlots::SlotOf(table)];
  const std::uint64_t word = slot.load(std::memory_order_relaxed);
  std::ptrdiff_t offset = 0;
  if (word != 0 && (word >> TInterfaceSlots::kOffsetBits) == (table >> 3)) {
    offset = TInterfaceSlots::Unpack(word);
  } else {
    offset = detail::InterfaceOffset(AObject, typeid(I), [](const TObject* AFound) -> std::ptrdiff_t {
      const auto* found = dynamic_cast<const I*>(AFound);
      if (found == nullptr) return detail::kNoInterface;
      return reinterpret_cast<const char*>(found) - reinterpret_cast<const char*>(AFound);
    });
    if (const std::uint64_t packed = TInterfaceSlots::Pack(table, offset); packed != 0)
      slot.store(packed, std::memory_order_relaxed);
  }
  if (offset == detail::kNoInterface) return nullptr;
  return reinterpret_cast<I*>(reinterpret_cast<char*>(AObject) + offset);
}
template <class I>
const I* KVInterface(const TObject* AObject) noexcept {
  return KVInterface<I>(const_cast<TObject*>(AObject));
}

// Sets AIntf to the interface I of AObject (null when it lacks it); true when it has it.
template <class I>
bool GetKVInterface(TObject* AObject, I*& AIntf) noexcept {
  AIntf = KVInterface<I>(AObject);
  return AIntf != nullptr;
}

bool isBaseComponent(const TObject* AObject);
bool isBaseControl(const TObject* AObject);
bool isBaseContainer(const TObject* AObject);
bool isInputControl(const TObject* AObject);
bool isSubmitControl(const TObject* AObject);
bool RequiresUpdateNotification(const TObject* AObject);

IKVBaseComponent* BaseComponentInterface(TObject* AObject);
IKVBaseControl* BaseControlInterface(TObject* AObject);
IKVBaseContainer* BaseContainerInterface(TObject* AObject);
IKVInputControl* InputInterface(TObject* AObject);
IKVSubmitControl* SubmitInterface(TObject* AObject);
IKVMultiInputControl* MultiInputInterface(TObject* AObject);
IKVTabOrder* TabOrderInterface(TObject* AObject);
IKVFreeNotification* FreeNotificationInterface(TObject* AObject);
IKVUpdateNotified* UpdateNotifiedInterface(TObject* AObject);

}  // namespace korvella

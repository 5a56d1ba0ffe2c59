// Visual controls of the component model: TControl (a rectangle with a parent, alignment, anchors, visibility) and
// TWinControl (a control that holds child controls in z-order and lays them out).
//
// Server-side positions are written into pages, and the browser runtime repeats the same layout when the window
// is resized, so the layout rule below is the one the client scripts apply, step for step.
//
// Layout of a container's children (TWinControl::AlignControls, on the container's client rectangle less what
// AdjustClientRect takes off: BorderWidth on every side unless a container decides otherwise):
//   1. Children aligned alTop, alBottom, alLeft, alRight and alClient are placed, group by group in that order;
//      inside a group by current position: alTop top-most first, alBottom bottom-most first, alLeft left-most
//      first, alRight right-most first, alClient top-most first (equal positions keep z-order). Each takes its
//      place from the remaining area: alTop a strip of its own height at the top (the area shrinks from the top),
//      alBottom one at the bottom, alLeft a column of its own width at the left, alRight one at the right,
//      alClient the whole remaining area (which it does not consume).
//   2. alCustom children stay where they are.
//   3. alNone children are anchored, in z-order.
//   Anchoring runs first on every aligned child whose Anchors differ from AnchorAlign[Align] too. It compares the
//   container's client size with the size it had when the child's anchor rules were recorded (the child's bounds
//   and the parent's client size, taken whenever the child's bounds, anchors, alignment or parent are set from
//   outside the layout): anchored left and right, the width changes by the container's width change; right only,
//   the left moves by it; neither, the child's centre keeps its proportional place (rounded to the nearest
//   pixel); left only, nothing changes. The same holds vertically with top and bottom.
//   Invisible children take no part (while designing they do); sizes never go below 0.
//
// Alignment waits while the container is loading from a form resource or AlignDisabled; it runs once the loading
// ends (Loaded) or EnableAlign releases the last DisableAlign. A request made while the container lays out its
// children is dropped. At run time a layout is made again only when something it reads changed since the last one
// (a child's bounds, anchors, alignment, visibility, z-order, the children, the client area): a form aligned once
// when it is loaded and again when it is shown places its children once.
//
// Parent and ownership are separate: the owner (TComponent) frees, the parent lays out. A control that is freed
// leaves its parent (which hears CMControlChange and realigns) at the end of Destroy, after Dispose and after its
// owned components are gone, through RemoveControl and not through the virtual SetParent, so overrides of
// SetParent see no parent change on the way out. A container that is freed lets its owned children be freed by
// ownership and un-parents the others without telling them or itself. Controls take part in the form-resource
// reader through SetParentComponent and in the writer through GetChildren.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/classes/Classes.h"
#include "platform/classes/TypInfo.h"
#include "platform/controls/Types.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Sets.h"

namespace korvella {

KV_ENUM(TAlign, alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom)
// How text lines up in its box.
KV_ENUM(TAlignment, taLeftJustify, taRightJustify, taCenter)
KV_ENUM(TAnchorKind, akLeft, akTop, akRight, akBottom)
using TAnchors = TSet<TAnchorKind, 4>;
KV_ENUM(TWindowState, wsNormal, wsMinimized, wsMaximized)
// The mouse buttons and modifier keys held while a mouse message is sent.
KV_ENUM(TMouseKey, mkLButton, mkRButton, mkMButton, mkShift, mkControl)
using TMouseKeys = TSet<TMouseKey, 8>;

// A mouse message as the window system delivers it: the buttons and keys held, and the position in the receiving
// control's client coordinates.
struct TWMMouse {
  TMouseKeys Keys;
  TPoint Pos;
  friend constexpr bool operator==(const TWMMouse&, const TWMMouse&) = default;
};

// The anchors that an alignment implies; a control whose anchors differ from these is anchored before it is
// aligned. AnchorAlign[alNone] is also the default of Anchors.
inline constexpr TAnchors AnchorAlign[] = {
    {akLeft, akTop},                     // alNone
    {akLeft, akTop, akRight},            // alTop
    {akLeft, akRight, akBottom},         // alBottom
    {akLeft, akTop, akBottom},           // alLeft
    {akRight, akTop, akBottom},          // alRight
    {akLeft, akTop, akRight, akBottom},  // alClient
    {akLeft, akTop},                     // alCustom
};

class TWinControl;

class TControl : public TComponent {
 public:
  KV_CLASS(TControl, TComponent)
  friend class TWinControl;

 public:
  ~TControl() override;

  // ---- parent ---------------------------------------------------------------------------------------------------
  TWinControl* Parent() const noexcept { return FParent; }
  // Leaves the old parent's child list and joins the new one's, on top of the z-order. Raises EInvalidOperation
  // when AParent is this control or lies inside it.
  virtual void SetParent(TWinControl* AParent);

  // The form-resource reader nests a control in the container it was written in.
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* Value) override;

  // ---- bounds -----------------------------------------------------------------------------------------------------
  int Left() const noexcept { return FLeft; }
  int Top() const noexcept { return FTop; }
  int Width() const noexcept { return FWidth; }
  int Height() const noexcept { return FHeight; }
  void SetLeft(int Value) {
    if (!HoldReadBound(FLeft, Value)) SetBounds(Value, FTop, FWidth, FHeight);
  }
  void SetTop(int Value) {
    if (!HoldReadBound(FTop, Value)) SetBounds(FLeft, Value, FWidth, FHeight);
  }
  void SetWidth(int Value) {
    if (!HoldReadBound(FWidth, Value)) SetBounds(FLeft, FTop, Value, FHeight);
  }
  void SetHeight(int Value) {
    if (!HoldReadBound(FHeight, Value)) SetBounds(FLeft, FTop, FWidth, Value);
  }
  // Does nothing when nothing changes. Otherwise stores the bounds, records the anchor rules (unless the parent's
  // layout moves the control), invalidates, fires OnResize when the size changed (not while the properties are
  // read from a form resource) and, for an aligned control moved from outside the layout, asks the parent to
  // realign.
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  TRect BoundsRect() const noexcept { return Bounds(FLeft, FTop, FWidth, FHeight); }
  void SetBoundsRect(const TRect& Value) { SetBounds(Value.Left, Value.Top, Value.Width(), Value.Height()); }

  // The area children are laid out in, in the control's own coordinates: (0, 0, Width, Height) here.
  virtual TRect GetClientRect() const;
  TRect ClientRect() const { return GetClientRect(); }
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }

  // ---- alignment ----------------------------------------------------------------------------------------------------
  TAlign Align() const noexcept { return FAlign; }
  void SetAlign(TAlign Value);
  TAnchors Anchors() const noexcept { return TAnchors::FromBits(FAnchors); }
  void SetAnchors(TAnchors Value);
  // Asks the parent to lay out its children again.
  virtual void RequestAlign();

  // ---- state --------------------------------------------------------------------------------------------------------
  bool Visible() const noexcept { return FVisible; }
  void SetVisible(bool Value);
  bool Enabled() const noexcept { return FEnabled; }
  virtual void SetEnabled(bool Value);
  const std::string& Hint() const noexcept { return FHint ? *FHint : kNoHint; }
  void SetHint(const std::string& Value);
  // Setting ShowHint turns ParentShowHint off; while ParentShowHint is on, ShowHint follows the parent's.
  bool ShowHint() const noexcept { return FShowHint; }
  void SetShowHint(bool Value);
  bool ParentShowHint() const noexcept { return FParentShowHint; }
  void SetParentShowHint(bool Value);
  const std::string& Text() const noexcept { return FText; }
  void SetText(const std::string& Value);
  TColor Color() const noexcept { return FColor; }
  void SetColor(TColor Value);
  bool AutoSize() const noexcept { return FAutoSize; }
  virtual void SetAutoSize(bool Value) { FAutoSize = Value; }
  // The size that fits the control's content: true, with NewWidth and NewHeight set, when the control has one;
  // false here (a control without content of its own keeps its size).
  virtual bool CanAutoSize(int& /*NewWidth*/, int& /*NewHeight*/) { return false; }
  // Gives the control the size CanAutoSize answers, when it answers one.
  void AdjustSize();

  // ---- z-order ------------------------------------------------------------------------------------------------------
  void BringToFront() { SetZOrder(true); }
  void SendToBack() { SetZOrder(false); }

  // Marks the control for repainting; nothing to paint here.
  virtual void Invalidate() {}

  // The window system's left-button press on the control; nothing happens here.
  virtual void WMLButtonDown(const TWMMouse& /*Message*/) {}
  // The designer asks whether a mouse message at Message's place is the control's to handle (true), as it would be
  // at run time, or the designer's (false: it selects, moves and sizes the control). The designer's here.
  virtual bool CMDesignHitTest(const TWMMouse& /*Message*/) { return false; }
  // The window system's request to paint the control on the device ADC (the designer's canvas, in the control's
  // own coordinates); nothing to paint here.
  virtual void WMPaint(void* /*ADC*/) {}

  TNotifyEvent OnResize;

  void Loaded() override;
  // Sets the bounds held while they were read (see HoldBoundsWhileRead) as one SetBounds.
  void PropertiesRead() override;
  void Destroy() override;

  // Always written by the form-resource writer, whatever their values.
  KV_PUBLISHED_PROP(Left, Left, SetLeft, kvAlwaysStored)
  KV_PUBLISHED_PROP(Top, Top, SetTop, kvAlwaysStored)
  KV_PUBLISHED_PROP(Width, Width, SetWidth, kvAlwaysStored)
  KV_PUBLISHED_PROP(Height, Height, SetHeight, kvAlwaysStored)

 protected:
  // Moves the control to the top (TopMost) or the bottom of its parent's z-order.
  virtual void SetZOrder(bool TopMost);
  // Fires OnResize.
  virtual void Resize();
  // Runs after SetBounds changed the size: fires Resize unless being read or destroyed.
  virtual void SizeChanged();
  // Run when Text or Color changed; both invalidate here.
  virtual void CMTextChanged() { Invalidate(); }
  virtual void CMColorChanged() { Invalidate(); }
  // Run when ShowHint changed.
  virtual void ShowHintChanged() {}
  // Records the bounds and the parent's client size that anchoring starts from (the parent's layout no longer holds).
  void UpdateAnchorRules();
  bool IsLoading() const noexcept { return ComponentState().Contains(csLoading); }
  // While the form reader sets its properties, Left, Top, Width and Height are only stored, and PropertiesRead sets
  // them as one SetBounds once the reader has set them all: four settings of a form file cost one. For a control
  // whose SetBounds ends in the same state whether the bounds come one by one or at once (an override that only
  // adjusts the bounds it is given and then calls the inherited one).
  void HoldBoundsWhileRead() noexcept { FHoldsReadBounds = true; }
  bool IsDestroying() const noexcept { return ComponentState().Contains(csDestroying); }

 private:
  // The bounds anchoring gives for a parent client size of ParentSize; records the rules first when they were
  // never taken against a parent with an area.
  TRect AnchoredBounds(TPoint ParentSize);
  bool HasAnchorRules() const noexcept { return FOriginalParentSize.X > 0 && FOriginalParentSize.Y > 0; }
  // UpdateAnchorRules without telling the parent (which has a parent).
  void RecordAnchorRules();
  // Stores a bound the reader sets and true when the control holds its bounds while read; false otherwise.
  bool HoldReadBound(int& Field, int Value) noexcept {
    if (!FHoldsReadBounds || !ComponentState().Contains(csReading)) return false;
    Field = Value;
    FReadBoundsHeld = true;
    return true;
  }
  void TakeParentShowHint();

  static constexpr TColor kWindowColor = static_cast<TColor>(0xFF000005u);  // the system window colour

  // Ordered by size so that the flags share one word; the hint, which most controls leave empty, is kept apart.
  inline static const std::string kNoHint;
  TWinControl* FParent = nullptr;
  std::unique_ptr<std::string> FHint;
  std::string FText;
  // Anchor rules and the mark of a move made by the parent's layout (which keeps the rules).
  TRect FOriginalBounds;
  TPoint FOriginalParentSize;
  int FLeft = 0;
  int FTop = 0;
  int FWidth = 0;
  int FHeight = 0;
  TAlign FAlign = alNone;
  TColor FColor = kWindowColor;
  bool FVisible = true;
  bool FEnabled = true;
  bool FShowHint = false;
  bool FParentShowHint = true;
  bool FAutoSize = false;
  bool FAnchorMove = false;
  bool FHoldsReadBounds = false;
  bool FReadBoundsHeld = false;
  // The anchors' bits (four kinds): a byte beside the flags instead of a word of its own.
  std::uint8_t FAnchors = static_cast<std::uint8_t>(AnchorAlign[alNone].Bits());
};

class TWinControl : public TControl {
 public:
  KV_CLASS(TWinControl, TControl)
  ~TWinControl() override;

  // ---- children, in z-order (0 is the bottom) ----------------------------------------------------------------------
  int ControlCount() const noexcept { return static_cast<int>(FControls.size()); }
  // EListError "List index out of bounds (%d)" outside 0..ControlCount-1.
  TControl* Controls(int Index) const;
  // Makes this the parent of AControl (on top of the z-order), taking it from its old parent; then realigns.
  // EInvalidOperation as for SetParent.
  void InsertControl(TControl* AControl);
  // Takes AControl out of the children (nothing when it is not one); then realigns.
  void RemoveControl(TControl* AControl);

  // ---- layout -------------------------------------------------------------------------------------------------------
  // Lays the children out now, or as soon as loading ends or alignment is enabled again. A layout that still holds
  // (nothing it reads changed since it was made: see LayoutHolds) is not made again.
  void Realign();
  void DisableAlign() noexcept { ++FAlignLevel; }
  void EnableAlign();
  bool AlignDisabled() const noexcept { return FAlignLevel > 0; }
  // Whether a child holds children of its own (a container or a frame): the walks that go into nested containers
  // skip a container of plain controls without asking every child its class.
  bool HasWinControlChildren() const noexcept { return FWinControlChildren > 0; }

  // The writer nests the children that Root owns.
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;

  void Loaded() override;

  // Painting goes through an off-screen image first (a setting for the designer's paint handling).
  bool DoubleBuffered = false;
  // The inner margin that the children are laid out inside (AdjustClientRect); setting it realigns.
  int BorderWidth() const noexcept { return FBorderWidth; }
  void SetBorderWidth(int Value);

  // ---- window messages ----------------------------------------------------------------------------------------------
  // Queues a left-button press for this control's window; the window system delivers queued messages later, in
  // posting order (DispatchPostedMessages).
  void PostLButtonDown(const TWMMouse& Message);
  int PostedMessageCount() const noexcept {
    return FPostedMessages ? static_cast<int>(FPostedMessages->size()) : 0;
  }
  // Delivers the queued messages through WMLButtonDown, the ones posted meanwhile included.
  void DispatchPostedMessages();

 protected:
  // The layout rule of this unit, on Rect (which ends as the area left over). Runs even while loading or
  // disabled; Realign is the guarded entry.
  virtual void AlignControls(TRect& Rect);
  // Takes the container's borders off the area its children are laid out in: BorderWidth on every side.
  virtual void AdjustClientRect(TRect& Rect);
  // Told when the container's size changed, before its children are laid out again; nothing here.
  virtual void Resizing(TWindowState /*State*/) {}
  // Whether a child's SetBounds may leave it off the bounds it is given, its own included (a container that keeps
  // its children inside a border): its children are then placed by every layout. False here.
  virtual bool AdjustsChildBounds() const { return false; }
  // Told after AControl joined the children (Inserting) and before it leaves them, unless this container is
  // being destroyed.
  virtual void CMControlChange(TControl* /*AControl*/, bool /*Inserting*/) {}
  void SizeChanged() override;
  void ShowHintChanged() override;

 private:
  friend class TControl;
  bool Contains(const TControl* AControl) const noexcept;
  void ValidateInsert(const TControl* AControl) const;
  // The children of one alignment group (see Controls.cpp).
  class TAlignGroup;
  // Children with the given alignment that take part in the layout, in the order they are placed, into AGroup.
  void AlignGroup(TAlign Align, TAlignGroup& AGroup) const;
  bool TakesPart(const TControl* AControl) const noexcept;
  // No child is aligned or anchored otherwise than left and top, and none is kept off its bounds: a layout would
  // leave every child where it is.
  bool ChildrenStayPut() const noexcept;
  // Gives AControl the bounds the layout chose, without recording them as its anchor rules.
  static void PlaceChild(TControl* AControl, const TRect& Bounds);
  // Lays out after AControl was inserted: all children, or AControl alone when it is placed by its anchors.
  void PlaceInserted(TControl* AControl);
  // Drops the children without telling anyone (the container is going away).
  void DetachChildren() noexcept;
  // Removes AControl from the list only.
  void Unlink(TControl* AControl) noexcept;
  // Something the layout reads changed: a child's bounds, anchor rules, alignment, visibility or place in the
  // z-order, or the children themselves.
  void LayoutChanged() noexcept { ++FLayoutChanges; }
  // The last layout holds: nothing it reads changed since, the client area is the one it was made for, and no child
  // is being destroyed or designed (their states are not followed). Only at run time.
  bool LayoutHolds(const TRect& AClient, const TRect& AArea) const noexcept;

  std::vector<TControl*> FControls;
  // Counts the children that left: a walk over a copy of the list asks whether a child is still there only when
  // one left since the copy was made (asking every time made an alignment quadratic in the children).
  std::uint64_t FDepartures = 0;
  // Made by the first message posted: every container of every session carries the queue, hardly any uses it.
  std::unique_ptr<std::vector<TWMMouse>> FPostedMessages;
  // The client rectangle and layout area of the last layout, and the count of changes it saw (see LayoutHolds).
  TRect FLaidOutClient;
  TRect FLaidOutArea;
  std::uint32_t FLayoutChanges = 0;
  std::uint32_t FLaidOutAt = 0;
  int FBorderWidth = 0;
  int FAlignLevel = 0;
  int FWinControlChildren = 0;
  bool FAlignPending = false;
  bool FAligning = false;
  bool FLaidOut = false;
};

}  // namespace korvella

// Control geometry: parent and z-order, bounds, anchoring and the layout of a container's children.
#include "platform/controls/Controls.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FlagGuard.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr const char* kParentSetToSelf = "A control cannot have itself as its parent";
constexpr const char* kParentInsideSelf = "A control cannot be placed inside one of its own children";
constexpr const char* kIndexOutOfBounds = "List index out of bounds (%d)";

// The alignments the layout places, in the order it places them.
constexpr TAlign kPlacedAlignments[] = {alTop, alBottom, alLeft, alRight, alClient};

// Whether AControl is a window control. Every control's class line passes TControl: the walk stops there instead of
// going on to the root for the plain controls that most children are.
bool IsWinControl(const TControl* AControl) noexcept {
  const TClass control = &TControl::StaticClass();
  const TClass win = &TWinControl::StaticClass();
  for (TClass c = AControl->ClassType(); c != nullptr && c != control; c = c->Parent)
    if (c == win) return true;
  return false;
}

// Geometry is computed in 64 bits so that extreme sizes cannot overflow on the way; results are clamped back.
struct TBox {
  std::int64_t Left = 0;
  std::int64_t Top = 0;
  std::int64_t Width = 0;
  std::int64_t Height = 0;
};

int ClampToInt(std::int64_t Value) {
  return static_cast<int>(std::clamp<std::int64_t>(Value, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

TBox BoxOf(const TRect& R) { return {R.Left, R.Top, std::int64_t{R.Right} - R.Left, std::int64_t{R.Bottom} - R.Top}; }

// The rectangle of a box; a negative size counts as 0.
TRect RectOf(const TBox& B) {
  const std::int64_t width = std::max<std::int64_t>(0, B.Width);
  const std::int64_t height = std::max<std::int64_t>(0, B.Height);
  return Rect(ClampToInt(B.Left), ClampToInt(B.Top), ClampToInt(B.Left + width), ClampToInt(B.Top + height));
}

// Order of a child inside its alignment group: smaller keys are placed first.
std::int64_t PlacementKey(TAlign Align, const TControl* C) {
  switch (Align) {
    case alBottom:
      return -(std::int64_t{C->Top()} + C->Height());
    case alLeft:
      return C->Left();
    case alRight:
      return -(std::int64_t{C->Left()} + C->Width());
    default:  // alTop, alClient
      return C->Top();
  }
}

// Takes the place of a child with bounds B and alignment Align out of Area.
TBox PlaceInArea(TAlign Align, const TBox& B, TBox& Area) {
  switch (Align) {
    case alTop: {
      const TBox placed{Area.Left, Area.Top, Area.Width, B.Height};
      Area.Top += B.Height;
      Area.Height -= B.Height;
      return placed;
    }
    case alBottom: {
      Area.Height -= B.Height;
      return {Area.Left, Area.Top + Area.Height, Area.Width, B.Height};
    }
    case alLeft: {
      const TBox placed{Area.Left, Area.Top, B.Width, Area.Height};
      Area.Left += B.Width;
      Area.Width -= B.Width;
      return placed;
    }
    case alRight: {
      Area.Width -= B.Width;
      return {Area.Left + Area.Width, Area.Top, B.Width, Area.Height};
    }
    case alClient:
      return Area;
    default:
      return B;
  }
}

// One axis of anchoring: Near and Far tell whether the child is anchored to the left (top) and the right (bottom)
// edge; Current is its place now, Original the place its rules recorded, when the parent measured
// OriginalParentSize (above 0).
struct TAxis {
  std::int64_t Pos;
  std::int64_t Size;
};

TAxis AnchorAxis(bool Near, bool Far, TAxis Current, TAxis Original, std::int64_t ParentSize,
                 std::int64_t OriginalParentSize) {
  const std::int64_t change = ParentSize - OriginalParentSize;
  if (Near && Far) return {Current.Pos, std::max<std::int64_t>(0, Original.Size + change)};
  if (Far) return {Original.Pos + change, Current.Size};
  if (Near) return Current;
  // The centre keeps its proportional place: (Pos + Size / 2) * ParentSize / OriginalParentSize - Size / 2 with
  // the original centre and the current size, to the nearest pixel (halves up).
  const long double centre = static_cast<long double>(Original.Pos) + static_cast<long double>(Original.Size) / 2;
  const long double pos = centre * static_cast<long double>(ParentSize) / static_cast<long double>(OriginalParentSize) -
                          static_cast<long double>(Current.Size) / 2;
  const long double rounded = std::clamp<long double>(std::floor(pos + 0.5L), std::numeric_limits<int>::min(),
                                                      std::numeric_limits<int>::max());
  return {static_cast<std::int64_t>(rounded), Current.Size};
}

}  // namespace

// ---- TControl: life -------------------------------------------------------------------------------------------------

TControl::~TControl() {
  // Deleted without Free: leave the parent's list so that it keeps no dangling pointer.
  if (FParent != nullptr) FParent->Unlink(this);
}

void TControl::Destroy() {
  inherited::Destroy();
  // Leaving through RemoveControl and not through the virtual SetParent: what subclasses keep is gone by now.
  if (FParent != nullptr) FParent->RemoveControl(this);
}

void TControl::Loaded() {
  inherited::Loaded();
  if (!HasAnchorRules()) UpdateAnchorRules();
}

void TControl::PropertiesRead() {
  inherited::PropertiesRead();
  if (!FReadBoundsHeld) return;
  FReadBoundsHeld = false;
  // The bounds are stored already, so SetBounds does only what an override changes of them (a region's border moves
  // a control out of it); what the settings did beside storing them is done here. OnResize waits for the end of the
  // read, as it does for every setting made while reading.
  SetBounds(FLeft, FTop, FWidth, FHeight);
  UpdateAnchorRules();
  Invalidate();
  if (!FAnchorMove && FAlign != alNone) RequestAlign();
}

// ---- TControl: parent -----------------------------------------------------------------------------------------------

void TControl::SetParent(TWinControl* AParent) {
  if (FParent == AParent) return;
  if (AParent != nullptr)
    AParent->InsertControl(this);
  else
    FParent->RemoveControl(this);
}

TComponent* TControl::GetParentComponent() const { return FParent; }

void TControl::SetParentComponent(TComponent* Value) {
  if (Value != nullptr && Value->Is<TWinControl>()) SetParent(static_cast<TWinControl*>(Value));
}

// ---- TControl: bounds -----------------------------------------------------------------------------------------------

void TControl::AdjustSize() {
  int width = FWidth;
  int height = FHeight;
  if (CanAutoSize(width, height)) SetBounds(FLeft, FTop, width, height);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  const bool resized = AWidth != FWidth || AHeight != FHeight;
  if (!resized && ALeft == FLeft && ATop == FTop) return;
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  UpdateAnchorRules();
  Invalidate();
  if (resized) SizeChanged();
  if (!FAnchorMove && FAlign != alNone) RequestAlign();
}

TRect TControl::GetClientRect() const { return Rect(0, 0, FWidth, FHeight); }

void TControl::SizeChanged() {
  if (ComponentState().Contains(csReading) || IsDestroying()) return;
  Resize();
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

// ---- TControl: alignment and anchors -------------------------------------------------------------------------------

void TControl::SetAlign(TAlign Value) {
  if (FAlign == Value) return;
  FAlign = Value;
  // Told also when a handler run by the control's own placement changes it (the rules are not taken then).
  if (FParent != nullptr) FParent->LayoutChanged();
  UpdateAnchorRules();
  RequestAlign();
}

void TControl::SetAnchors(TAnchors Value) {
  if (Anchors() == Value) return;
  FAnchors = static_cast<std::uint8_t>(Value.Bits());
  if (FParent != nullptr) FParent->LayoutChanged();
  UpdateAnchorRules();
  if (FAlign != alNone) RequestAlign();
}

void TControl::RequestAlign() {
  if (FParent != nullptr) FParent->Realign();
}

void TControl::UpdateAnchorRules() {
  if (FAnchorMove || FParent == nullptr) return;
  RecordAnchorRules();
  FParent->LayoutChanged();
}

void TControl::RecordAnchorRules() {
  const TRect client = FParent->GetClientRect();
  FOriginalBounds = BoundsRect();
  FOriginalParentSize = Point(client.Width(), client.Height());
}

TRect TControl::AnchoredBounds(TPoint ParentSize) {
  if (!HasAnchorRules()) {
    // Rules taken by the layout itself: they place the control where it is, which a later layout repeats.
    if (!FAnchorMove && FParent != nullptr) RecordAnchorRules();
    return BoundsRect();
  }
  const TAxis h = AnchorAxis(Anchors().Contains(akLeft), Anchors().Contains(akRight), {FLeft, FWidth},
                             {FOriginalBounds.Left, FOriginalBounds.Width()}, ParentSize.X, FOriginalParentSize.X);
  const TAxis v = AnchorAxis(Anchors().Contains(akTop), Anchors().Contains(akBottom), {FTop, FHeight},
                             {FOriginalBounds.Top, FOriginalBounds.Height()}, ParentSize.Y, FOriginalParentSize.Y);
  return RectOf({h.Pos, v.Pos, h.Size, v.Size});
}

// ---- TControl: state ------------------------------------------------------------------------------------------------

void TControl::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  if (FParent != nullptr) FParent->LayoutChanged();
  Invalidate();
  RequestAlign();
}

void TControl::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  Invalidate();
}

void TControl::SetShowHint(bool Value) {
  FParentShowHint = false;
  if (FShowHint == Value) return;
  FShowHint = Value;
  ShowHintChanged();
}

void TControl::SetParentShowHint(bool Value) {
  if (FParentShowHint == Value) return;
  FParentShowHint = Value;
  TakeParentShowHint();
}

void TControl::TakeParentShowHint() {
  if (!FParentShowHint || FParent == nullptr || FShowHint == FParent->ShowHint()) return;
  FShowHint = FParent->ShowHint();
  ShowHintChanged();
}

void TControl::SetHint(const std::string& Value) {
  if (FHint)
    *FHint = Value;
  else if (!Value.empty())
    FHint = std::make_unique<std::string>(Value);
}

void TControl::SetText(const std::string& Value) {
  if (FText == Value) return;
  FText = Value;
  CMTextChanged();
}

void TControl::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  CMColorChanged();
}

// ---- TControl: z-order ----------------------------------------------------------------------------------------------

void TControl::SetZOrder(bool TopMost) {
  if (FParent == nullptr) return;
  std::vector<TControl*>& list = FParent->FControls;
  const auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  if (TopMost ? it + 1 == list.end() : it == list.begin()) return;
  list.erase(it);
  if (TopMost)
    list.push_back(this);
  else
    list.insert(list.begin(), this);
  FParent->LayoutChanged();
  Invalidate();
}

// ---- TWinControl: life ----------------------------------------------------------------------------------------------

// Owned children have been freed (and have left) by now; the others are only let go.
TWinControl::~TWinControl() { DetachChildren(); }

void TWinControl::Loaded() {
  inherited::Loaded();
  Realign();
}

void TWinControl::DetachChildren() noexcept {
  for (TControl* c : FControls) c->FParent = nullptr;
  FControls.clear();
  FWinControlChildren = 0;
  ++FDepartures;
  LayoutChanged();
}

// ---- TWinControl: children ------------------------------------------------------------------------------------------

TControl* TWinControl::Controls(int Index) const {
  if (Index < 0 || Index >= ControlCount()) throw EListError(Format(kIndexOutOfBounds, {Index}));
  return FControls[static_cast<std::size_t>(Index)];
}

bool TWinControl::Contains(const TControl* AControl) const noexcept {
  return std::find(FControls.begin(), FControls.end(), AControl) != FControls.end();
}

void TWinControl::ValidateInsert(const TControl* AControl) const {
  if (AControl == this) throw EInvalidOperation(kParentSetToSelf);
  for (const TWinControl* p = FParent; p != nullptr; p = p->FParent)
    if (p == AControl) throw EInvalidOperation(kParentInsideSelf);
}

void TWinControl::InsertControl(TControl* AControl) {
  if (AControl == nullptr || AControl->FParent == this) return;
  ValidateInsert(AControl);
  if (AControl->FParent != nullptr) AControl->FParent->RemoveControl(AControl);
  FControls.push_back(AControl);
  if (IsWinControl(AControl)) ++FWinControlChildren;
  AControl->FParent = this;
  LayoutChanged();
  AControl->TakeParentShowHint();
  AControl->UpdateAnchorRules();
  CMControlChange(AControl, true);
  PlaceInserted(AControl);
}

void TWinControl::PlaceInserted(TControl* AControl) {
  // A child placed by its anchors alone moves none of the others while the client area stays as it was: only the
  // child is placed (laying out every child for each one inserted made building a form quadratic).
  const bool alone = AControl->FAlign == alNone && !FAligning && !FAlignPending && !IsDestroying() &&
                     !AlignDisabled() && !IsLoading();
  if (!alone) {
    Realign();
    return;
  }
  if (!TakesPart(AControl)) return;
  TFlagGuard aligning(FAligning);
  const TRect client = GetClientRect();
  PlaceChild(AControl, AControl->AnchoredBounds(Point(client.Width(), client.Height())));
}

void TWinControl::RemoveControl(TControl* AControl) {
  if (AControl == nullptr || AControl->FParent != this) return;
  const bool destroying = IsDestroying();
  if (!destroying) CMControlChange(AControl, false);
  Unlink(AControl);
  if (!destroying) Realign();
}

void TWinControl::Unlink(TControl* AControl) noexcept {
  // Children mostly leave last first (a parent frees them from the end).
  const auto it = std::find(FControls.rbegin(), FControls.rend(), AControl);
  if (it != FControls.rend()) {
    FControls.erase(std::next(it).base());
    if (IsWinControl(AControl)) --FWinControlChildren;
  }
  AControl->FParent = nullptr;
  ++FDepartures;
  LayoutChanged();
}

void TWinControl::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) {
  for (TControl* c : FControls)
    if (c->Owner() == Root) Proc(c);
}

void TWinControl::ShowHintChanged() {
  const std::vector<TControl*> children = FControls;
  for (TControl* c : children) c->TakeParentShowHint();
}

// ---- TWinControl: window messages ------------------------------------------------------------------------------

void TWinControl::PostLButtonDown(const TWMMouse& Message) {
  if (!FPostedMessages) FPostedMessages = std::make_unique<std::vector<TWMMouse>>();
  FPostedMessages->push_back(Message);
}

void TWinControl::DispatchPostedMessages() {
  // Each message leaves the queue before it is delivered, so that a handler may post again.
  while (FPostedMessages && !FPostedMessages->empty()) {
    const TWMMouse message = FPostedMessages->front();
    FPostedMessages->erase(FPostedMessages->begin());
    WMLButtonDown(message);
  }
}

// ---- TWinControl: layout --------------------------------------------------------------------------------------------

void TWinControl::Realign() {
  if (FAligning || IsDestroying()) return;
  if (AlignDisabled() || IsLoading()) {
    FAlignPending = true;
    return;
  }
  FAlignPending = false;
  const TRect client = GetClientRect();
  TRect area = client;
  AdjustClientRect(area);
  if (LayoutHolds(client, area)) return;
  FLaidOut = false;
  FLaidOutClient = client;
  FLaidOutArea = area;
  const std::uint32_t changes = FLayoutChanges;
  AlignControls(area);
  // A change made while the children were placed (by a handler that a move ran) is laid out the next time.
  FLaidOut = FLayoutChanges == changes;
  FLaidOutAt = FLayoutChanges;
}

bool TWinControl::LayoutHolds(const TRect& AClient, const TRect& AArea) const noexcept {
  if (!FLaidOut || FLaidOutAt != FLayoutChanges || !(AClient == FLaidOutClient) || !(AArea == FLaidOutArea))
    return false;
  if (ComponentState().Contains(csDesigning)) return false;
  for (const TControl* c : FControls)
    if (c->ComponentState().Contains(csDestroying) || c->ComponentState().Contains(csDesigning)) return false;
  return true;
}

void TWinControl::EnableAlign() {
  if (FAlignLevel == 0) return;
  if (--FAlignLevel == 0 && FAlignPending) Realign();
}

void TWinControl::SizeChanged() {
  Resizing(wsNormal);
  Realign();
  inherited::SizeChanged();
}

void TWinControl::SetBorderWidth(int Value) {
  if (FBorderWidth == Value) return;
  FBorderWidth = Value;
  Realign();
}

void TWinControl::AdjustClientRect(TRect& Rect) {
  Rect = RectOf({std::int64_t{Rect.Left} + FBorderWidth, std::int64_t{Rect.Top} + FBorderWidth,
                 std::int64_t{Rect.Right} - Rect.Left - 2 * std::int64_t{FBorderWidth},
                 std::int64_t{Rect.Bottom} - Rect.Top - 2 * std::int64_t{FBorderWidth}});
}

bool TWinControl::TakesPart(const TControl* AControl) const noexcept {
  if (AControl->IsDestroying()) return false;
  return AControl->FVisible || AControl->ComponentState().Contains(csDesigning);
}

// The children of one alignment group, copied before any of them is placed (a handler run by a move may change the
// list). A layout runs six groups each time a container is aligned, mostly with few children or none: they are kept
// on the stack, and only a long list takes memory, once.
class TWinControl::TAlignGroup {
 public:
  explicit TAlignGroup(std::size_t AMost) noexcept : FMost(AMost) {}
  TAlignGroup(const TAlignGroup&) = delete;
  TAlignGroup& operator=(const TAlignGroup&) = delete;

  void Add(TControl* AControl) {
    if (FCount < kOnStack) {
      FOnStack[FCount++] = AControl;
      return;
    }
    if (FMore.empty()) {
      FMore.reserve(std::max(FMost, kOnStack + 1));
      FMore.assign(FOnStack.begin(), FOnStack.end());
    }
    FMore.push_back(AControl);
    ++FCount;
  }
  TControl** begin() noexcept { return FMore.empty() ? FOnStack.data() : FMore.data(); }
  TControl** end() noexcept { return begin() + FCount; }
  std::size_t size() const noexcept { return FCount; }

 private:
  static constexpr std::size_t kOnStack = 64;
  std::array<TControl*, kOnStack> FOnStack;
  std::vector<TControl*> FMore;
  std::size_t FCount = 0;
  std::size_t FMost;
};

namespace {

// Groups up to this size are sorted by insertion (stable, and without the buffer a merge sort takes).
constexpr std::ptrdiff_t kInsertionSortUpTo = 32;

void SortForPlacement(TAlign Align, TControl** AFirst, TControl** ALast) {
  if (ALast - AFirst < 2) return;
  const auto before = [Align](const TControl* a, const TControl* b) {
    return PlacementKey(Align, a) < PlacementKey(Align, b);
  };
  if (ALast - AFirst > kInsertionSortUpTo) return std::stable_sort(AFirst, ALast, before);
  for (TControl** i = AFirst + 1; i != ALast; ++i) {
    TControl* c = *i;
    TControl** j = i;
    for (; j != AFirst && before(c, *(j - 1)); --j) *j = *(j - 1);
    *j = c;
  }
}

}  // namespace

void TWinControl::AlignGroup(TAlign Align, TAlignGroup& AGroup) const {
  for (TControl* c : FControls)
    if (c->FAlign == Align && TakesPart(c)) AGroup.Add(c);
  if (Align != alNone) SortForPlacement(Align, AGroup.begin(), AGroup.end());
}

void TWinControl::PlaceChild(TControl* AControl, const TRect& Bounds) {
  {
    TFlagGuard move(AControl->FAnchorMove);
    AControl->SetBounds(Bounds.Left, Bounds.Top, Bounds.Width(), Bounds.Height());
  }
  // A control that did not take the place it was given (its SetBounds keeps it elsewhere, or a handler moved it) is
  // placed again by the next layout.
  if (AControl->FParent != nullptr && !(AControl->BoundsRect() == Bounds)) AControl->FParent->LayoutChanged();
}

bool TWinControl::ChildrenStayPut() const noexcept {
  if (AdjustsChildBounds()) return false;
  const auto unanchored = static_cast<std::uint8_t>(AnchorAlign[alNone].Bits());
  for (const TControl* c : FControls)
    if (c->FAlign != alNone || c->FAnchors != unanchored) return false;
  return true;
}

void TWinControl::AlignControls(TRect& Rect) {
  if (FAligning) return;
  // Most forms hold only controls placed where they were put: a layout would give each the bounds it has. Their
  // anchor rules, not taken here, are taken again whenever alignment or anchors change, before anyone reads them.
  if (ChildrenStayPut()) {
    Rect = RectOf(BoxOf(Rect));
    return;
  }
  TFlagGuard aligning(FAligning);
  const TRect client = GetClientRect();
  const TPoint parentSize = Point(client.Width(), client.Height());
  TBox area = BoxOf(Rect);
  // A handler run by an earlier move may have taken a child away.
  const std::uint64_t departures = FDepartures;
  const auto stillHere = [&](const TControl* c) { return FDepartures == departures || Contains(c); };
  // The groups that have members: most containers hold anchored controls only, and the others are not walked for.
  // After a change made during the layout (by a handler) every group is walked, as the children may have moved.
  std::uint32_t present = 0;
  for (const TControl* c : FControls) present |= 1u << static_cast<unsigned>(c->FAlign);
  const std::uint32_t changes = FLayoutChanges;
  for (TAlign align : kPlacedAlignments) {
    if ((present & (1u << static_cast<unsigned>(align))) == 0 && FLayoutChanges == changes) continue;
    TAlignGroup group(FControls.size());
    AlignGroup(align, group);
    for (TControl* c : group) {
      if (!stillHere(c)) continue;
      const TRect start = c->Anchors() == AnchorAlign[align] ? c->BoundsRect() : c->AnchoredBounds(parentSize);
      PlaceChild(c, RectOf(PlaceInArea(align, BoxOf(start), area)));
    }
  }
  TAlignGroup unaligned(FControls.size());
  AlignGroup(alNone, unaligned);
  for (TControl* c : unaligned)
    if (stillHere(c)) PlaceChild(c, c->AnchoredBounds(parentSize));
  Rect = RectOf(area);
}

}  // namespace korvella

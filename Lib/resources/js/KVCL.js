// Client objects: each control's page element, extended so that it knows its owner, its rectangle, its alignment
// and anchors. When the window is resized the root object (the page body) re-aligns its children the way the server
// laid them out, and reports the new window size to the server after a pause.

var KVCLForm;

var alNone = 0;
var alTop = 1;
var alBottom = 2;
var alLeft = 3;
var alRight = 4;
var alClient = 5;
var alCustom = 6;

var kvclBase = 0;
var kvclDBBase = 1000;
var kvclLabel = 1;
var kvclEdit = 2;
var kvclComboBox = 3;
var kvclCheckBox = 4;
var kvclListBox = 5;
var kvclMemo = 6;
var kvclTreeView = 7;
var kvclDBNav = 1001;
var kvclDBGrid = 1002;

var GResizeScroll = true;

// The pending size report, and the timer that gives up waiting for its answer.
var kvSizeReportTimer = null;
// The size the server was last told of on this page; null: the size the page was laid out for.
var kvServerSize = null;
var kvSizeReportGuard = null;

// --- Geometry ---------------------------------------------------------------------------------------------------

function Rect(ALeft, ATop, AWidth, AHeight) {
  this.Left = ALeft;
  this.Top = ATop;
  this.Width = AWidth;
  this.Height = AHeight;
}
Rect.prototype.equals = function (ARect) {
  return ARect != null && this.Left == ARect.Left && this.Top == ARect.Top && this.Width == ARect.Width &&
      this.Height == ARect.Height;
};

function RectSize(AWidth, AHeight) {
  this.Width = AWidth;
  this.Height = AHeight;
}

function Point(AX, AY) {
  this.X = AX;
  this.Y = AY;
}

function CreateAnchors(ALeft, ARight, ATop, ABottom) {
  this.Left = ALeft;
  this.Right = ARight;
  this.Top = ATop;
  this.Bottom = ABottom;
}

function CopyRect(ARect) {
  return new Rect(ARect.Left, ARect.Top, ARect.Width, ARect.Height);
}

function InflateRect(ARect, ADWidth, ADHeight) {
  ARect.Width += 2 * ADWidth;
  ARect.Height += 2 * ADHeight;
  return ARect;
}

// --- Creation and release ---------------------------------------------------------------------------------------

function InitRects(AWidth, AHeight) {
  if (KVCLForm) KVCLForm.KVRelease();
  kvServerSize = null;
  var form = document.body;
  form.BorderWidthPixels = 0;
  form.Rect = new Rect(0, 0, AWidth, AHeight);
  form.OriginalRect = new Rect(0, 0, AWidth, AHeight);
  form.ClientRect = new Rect(0, 0, AWidth, AHeight);
  form.OwnedComps = [];
  form.Visible = true;
  form.UpdateRects = KVCL_UpdateRects;
  form.HookEvent = KVCL_HookEvent;
  form.KVRelease = KVCLForm_Release;
  KVCLForm = form;
}

function NewKVCL(AOwner, AId, AVisibility) {
  var object = CreateKVCLObject(AOwner, AId, AId + "KVCL");
  // The server tells whether the control is visible: an invisible control takes no room in the alignment. Only the
  // control's own visibility counts, so that the controls of a page that is hidden for now keep their place.
  if (object) object.Visible = AVisibility ? true : false;
  return object;
}

function CreateKVCLObject(AOwner, AId, AVarName) {
  var element = document.getElementById(AId);
  if (!element) return null;
  element.Owner = AOwner;
  element.BorderWidthPixels = 0;
  element.Align = alNone;
  element.VarName = AVarName;
  element.Anchors = new CreateAnchors(true, false, true, false);
  element.Visible = true;
  element.OwnedComps = [];
  element.IEEventHandlers = [];
  element.SetKVCLTypeMehtodList = [];
  element.KVShow = KVCL_Show;
  element.KVHide = KVCL_Hide;
  element.KVSetVisible = KVCL_SetVisible;
  element.SetAlign = KVCL_SetAlign;
  element.SetAnchors = KVCL_SetAnchors;
  element.SetDataSet = KVCL_SetDataSet;
  element.SetFieldName = KVCL_SetFieldName;
  element.SetOnChange = KVCL_SetOnChange;
  element.DoOnChange = KVCL_DoOnChange;
  element.SetKVCLType = KVCL_SetKVCLType;
  element.SetRect = KVCL_SetRect;
  element.OverrideKVCLType = KVCL_OverrideKVCLType;
  element.UpdateRects = KVCL_UpdateRects;
  element.UpdateTopLeft = KVCL_UpdateTopLeft;
  element.HookEvent = KVCL_HookEvent;
  element.KVRelease = KVCL_Release;
  if (!element.OriginalRect) element.OriginalRect = CreateRect(element);
  element.Rect = CopyRect(element.OriginalRect);
  if (AOwner && AOwner.OwnedComps) AOwner.OwnedComps.push(element);
  return element;
}

function CreateRect(AElement) {
  var rect = new Rect(AElement.offsetLeft, AElement.offsetTop, AElement.offsetWidth, AElement.offsetHeight);
  if (ns6 || opera_browser) {
    var owner = AElement.Owner;
    if (owner && owner != KVCLForm && hasClip(owner)) {
      rect.Left -= owner.BorderWidthPixels;
      rect.Top -= owner.BorderWidthPixels;
    }
    if (hasClip(AElement)) InflateRect(rect, -AElement.BorderWidthPixels, -AElement.BorderWidthPixels);
  }
  return rect;
}

function ReleaseKVCL() {
  if (KVCLForm) KVCLForm.KVRelease();
  KVCLForm = null;
}

function kvReleaseOwned(AObject) {
  var owned = AObject.OwnedComps || [];
  AObject.OwnedComps = [];
  for (var i = 0; i < owned.length; i++) {
    if (owned[i] && owned[i].KVRelease) owned[i].KVRelease();
  }
}

function KVCL_Release() {
  kvReleaseOwned(this);
  var handlers = this.IEEventHandlers || [];
  for (var slot = 0; slot < handlers.length; slot++) {
    if (handlers[slot] && typeof eventList != "undefined") this["on" + eventList[slot]] = null;
  }
  this.IEEventHandlers = [];
  this.SetKVCLTypeMehtodList = [];
  this.Owner = null;
  this.DataSet = null;
  if (this.VarName && window[this.VarName] == this) window[this.VarName] = null;
}

function KVCLForm_Release() {
  kvReleaseOwned(this);
  this.CursorElements = [];
  this.Cursors = [];
}

// --- Look-up ----------------------------------------------------------------------------------------------------

// Calls AFunction on the element or on every member of the collection and answers the last one visited; without a
// function a collection is searched for the member whose id is AId.
function kvVisit(AFound, AId, AFunction) {
  if (!AFound) return null;
  if (AFound.nodeType || typeof AFound.length != "number") {
    if (AFunction) AFunction(AFound);
    return AFound;
  }
  var last = null;
  for (var i = 0; i < AFound.length; i++) {
    last = AFound[i];
    if (AFunction) AFunction(last);
    else if (last.id == AId) break;
  }
  return last;
}

function LocateInputElement(AId, AForm, AFunction) {
  var found = typeof FindElem == "function" ? FindElem(AId, AForm) : null;
  if (!found && (ns6 || KHTML_browser)) found = document.getElementById(AId);
  return kvVisit(found, AId, AFunction);
}

function LocateElement(AId, AForm, AFunction) {
  var found = document.getElementById ? document.getElementById(AId) : null;
  if (!found && document.all) found = document.all[AId];
  return kvVisit(found, AId, AFunction);
}

function FindSubmitElement(AName) {
  var form = getSubmitForm();
  return form ? kvFormField(form, AName) : null;
}

// The overlay that locks the page; a page has one.
function createKVLocker(AImageURL) {
  var locker = document.getElementById("KVLocker");
  if (locker) return locker;
  if (!document.body) return null;
  locker = document.createElement("div");
  locker.id = "KVLocker";
  var style = locker.style;
  style.position = "absolute";
  style.left = "0px";
  style.top = "0px";
  style.width = "100%";
  style.height = "100%";
  style.zIndex = "10000";
  style.backgroundColor = "transparent";
  style.visibility = "hidden";
  if (AImageURL) {
    style.backgroundImage = "url(\"" + String(AImageURL).replace(/[\r\n]/g, "").replace(/["\\]/g, "\\$&") + "\")";
    style.backgroundPosition = "center center";
    style.backgroundRepeat = "no-repeat";
  }
  document.body.appendChild(locker);
  return locker;
}

// --- Visibility and clipping ------------------------------------------------------------------------------------

function kvComputedStyle(AElement) {
  if (AElement.currentStyle) return AElement.currentStyle;
  if (window.getComputedStyle) return window.getComputedStyle(AElement, null);
  return AElement.style;
}

function hasClip(AElement) {
  if (!AElement || !AElement.style) return false;
  if (opera_browser || KHTML_browser) return AElement.style.clip != "" && AElement.style.clip != "auto";
  if (ie4 && AElement.currentStyle) return AElement.currentStyle.clipTop != "auto";
  var clip = kvComputedStyle(AElement).clip;
  return clip != "" && clip != "auto";
}

function isNotClipped(AElement) {
  for (var element = AElement; element && element != document.body; element = element.parentNode) {
    if (hasClip(element)) return false;
  }
  return true;
}

function VisibilityStyle(AElement) {
  return kvComputedStyle(AElement).visibility;
}

function SetVisibility(AObject, AVisible) {
  if (!AObject) return;
  AObject.Visible = AVisible && VisibilityStyle(AObject) != "hidden";
}

function IsVisible(AObject) {
  if (AObject == KVCLForm) return true;
  return AObject.Visible && (!AObject.Owner || IsVisible(AObject.Owner));
}

function findObjectInArray(AArray, AObject) {
  for (var i = 0; i < AArray.length; i++) {
    if (AArray[i] == AObject) return i;
  }
  return -1;
}

// --- Members of client objects ----------------------------------------------------------------------------------

function KVCL_SetAlign(AAlign) {
  this.Align = AAlign;
}

function KVCL_SetAnchors(AAnchors) {
  this.Anchors = AAnchors;
}

function KVCL_SetFieldName(AName) {
  this.FieldName = AName;
}

function KVCL_SetOnChange(AValue) {
  this.SetOnChnage = AValue;
}

function KVCL_SetDataSet(ADataSet) {
  this.DataSet = ADataSet;
  if (ADataSet) {
    if (!ADataSet.OnChangeList) ADataSet.OnChangeList = [];
    ADataSet.OnChangeList.push(this);
  }
  this.DoOnChange(ADataSet);
}

function KVCL_DoOnChange(ADataSet) {
}

// The data hooks of a client object: a data set offers GetFieldValue (field name), BOF and EOF; a navigator's
// images carry the id of the navigator followed by "_" and the button name, and their two sources in the
// attributes "enabledsrc" and "disabledsrc".
var kvNavigatorButtons = [["First", "BOF"], ["Prior", "BOF"], ["Next", "EOF"], ["Last", "EOF"], ["Refresh", ""]];

function kvLabelOnChange(ADataSet) {
  if (ADataSet && ADataSet.GetFieldValue) this.textContent = ADataSet.GetFieldValue(this.FieldName);
}

function kvNavigatorOnChange(ADataSet) {
  if (!ADataSet) return;
  for (var i = 0; i < kvNavigatorButtons.length; i++) {
    var image = document.getElementById(this.id + "_" + kvNavigatorButtons[i][0]);
    if (!image) continue;
    var disabled = kvNavigatorButtons[i][1] != "" && ADataSet[kvNavigatorButtons[i][1]];
    var source = image.getAttribute(disabled ? "disabledsrc" : "enabledsrc");
    if (source) image.src = source;
  }
}

function KVCL_SetKVCLType(AKind) {
  switch (AKind) {
    case kvclLabel:
      this.DoOnChange = kvLabelOnChange;
      return;
    case kvclDBNav:
      this.DoOnChange = kvNavigatorOnChange;
      return;
    case kvclBase: case kvclDBBase: case kvclEdit: case kvclComboBox: case kvclCheckBox: case kvclListBox:
    case kvclMemo: case kvclTreeView: case kvclDBGrid:
      return;
  }
  for (var i = 0; i < this.SetKVCLTypeMehtodList.length; i++) this.SetKVCLTypeMehtodList[i].call(this, AKind);
}

function KVCL_OverrideKVCLType(ASetter) {
  this.SetKVCLTypeMehtodList.push(ASetter);
}

function kvHasClass(AElement, AClass) {
  return (" " + AElement.className + " ").indexOf(" " + AClass + " ") >= 0;
}

function KVCL_SetVisible(AVisible) {
  if (!kvHasClass(this, "tab-page")) {
    this.style.visibility = AVisible ? "visible" : "hidden";
    this.style.display = AVisible ? "" : "none";
  }
  for (var i = 0; i < this.OwnedComps.length; i++) this.OwnedComps[i].KVSetVisible(AVisible);
}

function KVCL_Show() {
  this.KVSetVisible(IsVisible(this));
}

function KVCL_Hide() {
  this.KVSetVisible(false);
}

// --- Alignment --------------------------------------------------------------------------------------------------

function KVCL_SetRect(ARect) {
  if (ARect.equals(this.Rect)) return;
  if (ARect.Left + ARect.Width < 0 || ARect.Top + ARect.Height < 0 || ARect.Width < 0 || ARect.Height < 0) return;
  this.style.left = ARect.Left + "px";
  this.style.top = ARect.Top + "px";
  var border = ns6 ? 2 * this.BorderWidthPixels : 0;
  var width = ARect.Width - border;
  var height = ARect.Height - border;
  if (this.Rect && ARect.Width == this.Rect.Width && ARect.Height == this.Rect.Height) return;
  this.style.width = Math.max(width, 0) + "px";
  this.style.height = Math.max(height, 0) + "px";
  if (this != KVCLForm && !ns6 && hasClip(this)) this.style.clip = kvClipRect(width, height);
  if (ns6 && hasClip(this)) this.style.clip = kvClipRect(width + border, height + border);
}

function kvClipRect(AWidth, AHeight) {
  return "rect(0px," + AWidth + "px," + AHeight + "px,0px)";
}

function KVCL_UpdateTopLeft() {
  this.style.left = this.Rect.Left + "px";
  this.style.top = this.Rect.Top + "px";
}

function KVCL_UpdateRects(ARect) {
  if (this == KVCLForm) kvScheduleSizeReport(ARect);
  this.ClientRect = new Rect(0, 0, ARect.Width, ARect.Height);
  this.Rect = CopyRect(ARect);
  if (this.OwnedComps && this.OwnedComps.length > 0) {
    var order = [alTop, alBottom, alLeft, alRight, alClient, alNone];
    for (var i = 0; i < order.length; i++) DoAlign(this, order[i]);
  }
  if (ns6 && typeof removeNS6SCDeadLock == "function") removeNS6SCDeadLock(this);
}

// The size report waits until the window has kept its size for GOnResizetimeout milliseconds, and goes only when
// that size is not the one the server laid the page out for or was told last: the passes of one resize may pass
// through other sizes on their way back to it.
function kvScheduleSizeReport(ARect) {
  var changed = ARect.Width != KVCLForm.Rect.Width || ARect.Height != KVCLForm.Rect.Height;
  if (changed && kvSizeReportTimer) {
    clearTimeout(kvSizeReportTimer);
    kvSizeReportTimer = null;
  }
  var known = kvServerSize || KVCLForm.OriginalRect;
  var news = !known || ARect.Width != known.Width || ARect.Height != known.Height;
  if (changed && news && kvResizeFrame()) {
    var width = ARect.Width;
    var height = ARect.Height;
    kvSizeReportTimer = setTimeout(function () {
      kvSizeReportTimer = null;
      KVCL_SendNewSize(width, height);
    }, typeof GOnResizetimeout == "number" ? GOnResizetimeout : 1000);
  }
  var form = typeof getSubmitForm == "function" ? getSubmitForm() : null;
  var widthField = form ? kvFormField(form, "KV_width") : null;
  var heightField = form ? kvFormField(form, "KV_height") : null;
  if (widthField && heightField) {
    widthField.value = ARect.Width;
    heightField.value = ARect.Height;
  }
}

// The page's hidden frame that carries size reports; the page has one only when the form wants them.
function kvResizeFrame() {
  return document.getElementById("onresize");
}

// The anchors each alignment implies, by alignment value: an object anchored otherwise is moved by its anchors first.
var kvAlignAnchors = [
  [true, false, true, false],
  [true, true, true, false],
  [true, true, false, true],
  [true, false, true, true],
  [false, true, true, true],
  [true, true, true, true]
];

function kvSameAnchors(AAnchors, AAlign) {
  var implied = kvAlignAnchors[AAlign];
  if (!implied || !AAnchors) return false;
  return AAnchors.Left == implied[0] && AAnchors.Right == implied[1] && AAnchors.Top == implied[2] &&
      AAnchors.Bottom == implied[3];
}

var kvAlignOrder = [];
kvAlignOrder[alTop] = function (A, B) { return A.Rect.Top - B.Rect.Top; };
kvAlignOrder[alBottom] = function (A, B) { return (B.Rect.Top + B.Rect.Height) - (A.Rect.Top + A.Rect.Height); };
kvAlignOrder[alLeft] = function (A, B) { return A.Rect.Left - B.Rect.Left; };
kvAlignOrder[alRight] = function (A, B) { return (B.Rect.Left + B.Rect.Width) - (A.Rect.Left + A.Rect.Width); };
kvAlignOrder[alClient] = kvAlignOrder[alTop];

function DoAlign(AParent, AAlign) {
  var list = [];
  var i;
  for (i = 0; i < AParent.OwnedComps.length; i++) {
    var object = AParent.OwnedComps[i];
    if (object.Visible && object.Align == AAlign) list.push(object);
  }
  if (AAlign != alNone) list.sort(kvAlignOrder[AAlign]);
  for (i = 0; i < list.length; i++) DoUpdateRects(AParent, AAlign, list[i]);
}

// One axis of the anchors: the position and size of an object whose parent changed size by ADelta.
function kvAnchorAxis(ANear, AFar, AStart, ASize, AOriginalStart, AOriginalSize, AParentSize, AParentOriginal, ADelta) {
  if (ANear && AFar) return [AStart, ADelta + AOriginalSize];
  if (AFar) return [AOriginalStart + ADelta, ASize];
  if (!ANear && AParentOriginal != 0)
    return [((AOriginalStart + AOriginalSize / 2) * AParentSize) / AParentOriginal - ASize / 2, ASize];
  return [AStart, ASize];
}

function kvApplyAnchors(AParent, AObject, ARect) {
  var anchors = AObject.Anchors;
  var original = AObject.OriginalRect;
  var parent = AParent.Rect;
  var parentOriginal = AParent.OriginalRect;
  var x = kvAnchorAxis(anchors.Left, anchors.Right, ARect.Left, ARect.Width, original.Left, original.Width,
      parent.Width, parentOriginal.Width, parent.Width - parentOriginal.Width);
  var y = kvAnchorAxis(anchors.Top, anchors.Bottom, ARect.Top, ARect.Height, original.Top, original.Height,
      parent.Height, parentOriginal.Height, parent.Height - parentOriginal.Height);
  ARect.Left = x[0];
  ARect.Width = x[1];
  ARect.Top = y[0];
  ARect.Height = y[1];
}

function DoUpdateRects(AParent, AAlign, AObject) {
  var rect = CopyRect(AObject.Rect);
  if (AAlign == alNone || !kvSameAnchors(AObject.Anchors, AAlign)) kvApplyAnchors(AParent, AObject, rect);
  var client = AParent.ClientRect;
  var border = 2 * (AParent.BorderWidthPixels || 0);
  switch (AObject.Align) {
    case alTop:
      rect.Top = client.Top;
      rect.Left = client.Left;
      rect.Width = client.Width - border;
      client.Top += rect.Height;
      client.Height -= rect.Height;
      break;
    case alBottom:
      rect.Top = client.Top + client.Height - rect.Height - border;
      rect.Left = client.Left;
      rect.Width = client.Width - border;
      client.Height -= rect.Height;
      break;
    case alLeft:
      rect.Left = client.Left;
      rect.Top = client.Top;
      rect.Height = client.Height - border;
      client.Left += rect.Width;
      client.Width -= rect.Width;
      break;
    case alRight:
      rect.Left = client.Left + client.Width - rect.Width - border;
      rect.Top = client.Top;
      rect.Height = client.Height - border;
      client.Width -= rect.Width;
      break;
    case alClient:
      rect.Left = client.Left;
      rect.Top = client.Top;
      rect.Width = client.Width - border;
      rect.Height = client.Height - border;
      break;
  }
  AObject.SetRect(rect);
  AObject.UpdateRects(rect);
}

// --- Size report ------------------------------------------------------------------------------------------------

// Loads the size report into the hidden frame. The server's answer clears GSubmitting; should the answer never come
// or fail to say so, the frame's load or the request time-out clears it, so that submits are not refused for good.
function KVCL_SendNewSize(AWidth, AHeight) {
  if (GSubmitting) return;
  var frame = kvResizeFrame();
  if (!frame || typeof GResizeURL == "undefined") return;
  GSubmitting = true;
  kvServerSize = new Rect(0, 0, AWidth, AHeight);
  var url = GResizeURL + "&KV_width=" + encodeURIComponent(AWidth) + "&KV_height=" + encodeURIComponent(AHeight);
  if (!frame.kvLoadHooked) {
    frame.kvLoadHooked = true;
    var loaded = function () { kvSizeReportDone(); };
    if (frame.addEventListener) frame.addEventListener("load", loaded, false);
    else if (frame.attachEvent) frame.attachEvent("onload", loaded);
  }
  if (kvSizeReportGuard) clearTimeout(kvSizeReportGuard);
  kvSizeReportGuard = setTimeout(kvSizeReportDone, typeof GAjaxTimeout == "number" ? GAjaxTimeout : 60000);
  try {
    frame.contentWindow.location.replace(url);
  } catch (e) {
    frame.src = url;
  }
}

function kvSizeReportDone() {
  if (kvSizeReportGuard) clearTimeout(kvSizeReportGuard);
  kvSizeReportGuard = null;
  GSubmitting = false;
}

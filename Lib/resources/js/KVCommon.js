// Common page script: browser flags, the error hook, copying the values of the page's controls into the page form,
// the synchronous submit (with confirmation, validation and the page lock) and small helpers that controls call from
// their markup.

var ie4 = document.all ? true : false;
var ns6 = document.getElementById && !ie4 ? true : false;
var opera_browser = window.opera ? true : false;
var KHTML_browser = (navigator.vendor == "KDE" ||
    (document.childNodes && !document.all && !navigator.taintEnabled)) ? true : false;
if (ns6 && !window.getComputedStyle) {
  ns6 = false;
  KHTML_browser = true;
}

var GSubmitting = false;
var ValidClick = true;

// The name of the page form's field that proves a request comes from the session's own page.
var kvTokenField = "KV_Token";

// A failing script line must never leave the page refusing every later submit.
function KVOnError(AMessage, AURL, ALine) {
  GSubmitting = false;
  kvFailSafeReset();
  return false;
}
window.onError = KVOnError;
window.onerror = KVOnError;

// Undoes what a broken submit or script could leave behind: the lock, and the processing mark when no callback is
// really under way.
function kvFailSafeReset() {
  if (locked) ReleaseLock();
  if (window.eventProcessing && !(typeof kvCallbackBusy == "function" && kvCallbackBusy()))
    window.eventProcessing = false;
}

// The page's proof of origin, null when the page has none.
function kvToken() {
  var form = typeof getSubmitForm == "function" ? getSubmitForm() : null;
  var field = form ? kvFormField(form, kvTokenField) : null;
  return field ? field.value : null;
}

// The first element of a form that is named so: first among its form controls, then among its own hidden children.
function kvFormField(AForm, AName) {
  var elements = AForm.elements;
  var i;
  if (elements) {
    for (i = 0; i < elements.length; i++) {
      if (elements[i].name == AName) return elements[i];
    }
  }
  for (i = 0; i < AForm.childNodes.length; i++) {
    var child = AForm.childNodes[i];
    if (child.nodeType == 1 && child.name == AName && String(child.type).toLowerCase() == "hidden") return child;
  }
  return null;
}

// A single element, or the first member of a collection that look-ups may return.
function kvFirst(AElement) {
  if (AElement && !AElement.nodeType && typeof AElement.length == "number") return AElement.length ? AElement[0] : null;
  return AElement || null;
}

function cloneNode(ANode) {
  var input = document.createElement("input");
  input.type = ANode.type;
  input.name = ANode.name;
  input.value = ANode.value;
  return input;
}

// The value a control posts, in the form the server reads it; undefined when the control posts nothing.
function kvPostedValue(AElement) {
  var i;
  switch (String(AElement.type).toLowerCase()) {
    case "select-one":
      return AElement.selectedIndex >= 0 ? AElement.options[AElement.selectedIndex].value : -1;
    case "select-multiple": {
      // Each chosen value once, each followed by ",": the list reads the first as its item index and every one
      // as a selected item.
      var value = "";
      for (i = 0; i < AElement.options.length; i++) {
        var option = AElement.options[i];
        if (option.selected) value += option.value + ",";
      }
      return value == "" ? -1 : value;
    }
    case "checkbox":
      return AElement.checked ? "on" : "off";
    case "radio":
      return AElement.checked ? AElement.value : undefined;
    case "button":
      return undefined;
    default:
      return AElement.value;
  }
}

function ProcessElement(AElement, AForm) {
  if (!AElement || !AElement.name || !AElement.form || AElement.form.name == "HiddenSubmitForm") return;
  var target = kvFormField(AForm, AElement.name);
  if (!target || target == AElement) return;
  var value = kvPostedValue(AElement);
  if (value !== undefined) target.value = value;
}

// Refused while the page is locked, a callback is processed or a submit is under way; a refused or declined submit
// leaves neither the lock nor the processing mark behind. Answers whether the page was submitted: a click that
// submitted nothing (declined, or not valid) must not go on to the browser's own submit of the form, whose handler
// would check and submit again.
function SubmitClickConfirm(AName, AParam, AValidate, AConfirmation) {
  if (locked || window.eventProcessing || GSubmitting) return false;
  window.eventProcessing = true;
  if (AConfirmation && !window.confirm(AConfirmation)) {
    window.eventProcessing = false;
    return false;
  }
  if (GActivateLock) ActivateLock();
  return SubmitClick(AName, AParam, AValidate);
}

function SubmitClick(AName, AParam, AValidate) {
  if (GSubmitting) return false;
  GSubmitting = true;
  var submitted = false;
  try {
    submitted = kvSubmit(AName, AParam, AValidate);
  } catch (e) {
    // The page stays usable; the error still reaches the browser.
    ReleaseLock();
    throw e;
  } finally {
    GSubmitting = false;
    window.eventProcessing = false;
  }
  return submitted;
}

function kvSubmit(AName, AParam, AValidate) {
  var focused = document.activeElement;
  GActiveControl = focused && focused.id ? focused.id : null;
  var form = getSubmitForm();
  var i;
  for (i = form.elements.length - 1; i >= 0; i--) {
    var field = form.elements[i];
    if (String(field.type).toLowerCase() != "hidden" && !kvNamesAnElement(field.name, field))
      field.parentNode.removeChild(field);
  }
  for (i = 0; i < form.elements.length; i++) {
    LocateInputElement(form.elements[i].name, form, function (AElement) { ProcessElement(AElement, form); });
  }
  if (AValidate && typeof Validate == "function" && !Validate()) return false;
  kvFormField(form, "KV_Action").value = AName;
  kvFormField(form, "KV_ActionParam").value = AParam;
  if (typeof PreScript != "undefined" && PreScript) PreProgressScript();
  form.submit();
  return true;
}

// Whether some element of the document other than AExcept carries the name or the id AName.
function kvNamesAnElement(AName, AExcept) {
  if (!AName) return false;
  var named = document.getElementsByName(AName);
  for (var i = 0; i < named.length; i++) {
    if (named[i] != AExcept) return true;
  }
  var byId = document.getElementById(AName);
  return byId != null && byId != AExcept;
}

function CheckReturnKey(AKey, AName, AValidate) {
  if (AKey != 13) return true;
  SubmitClick(AName, "", AValidate);
  return false;
}

function LoadURL(AURL) {
  window.location.replace(AURL);
  return true;
}

function NewWindow(AURL, AName, AOptions) {
  window.open(AURL, AName, AOptions);
  return true;
}

function Status(AText) {
  window.status = AText;
  return true;
}

function CoolCheckBoxToggle(AName, AImage, ASubmit) {
  var field = kvFirst(FindElem(AName));
  if (!field) return true;
  var on = field.value != "On";
  field.value = on ? "On" : "Off";
  // The field is written here, not by the user: marked changed, so that the next callback carries it.
  if (typeof AddChangedControl == "function") AddChangedControl(AName);
  var image = typeof AImage == "string" ? kvFirst(FindElem(AImage)) : AImage;
  var cached = on ? window.GImageCache_CoolCheckBox_True : window.GImageCache_CoolCheckBox_False;
  if (image && cached) image.src = cached.src;
  if (ASubmit) SubmitClick(AName, "", false);
  return true;
}

function layerWrite(AId, ANestRef, AText) {
  if (!ns6 && !ie4) return;
  var element = LocateElementById(AId);
  if (element) element.innerHTML = AText;
}

function layerWriteAppend(AId, ANestRef, AText) {
  if (!ns6 && !ie4) return;
  var element = LocateElementById(AId);
  if (element) element.innerHTML += AText;
}

// The element to focus: one element even where several share the name.
function FindFocus(AName) {
  return kvFirst(FindElem(AName));
}

function ValidateTimeEdit(AName) {
  var element = kvFirst(FindElem(AName));
  if (!element) return false;
  return /^(\d+[hmdw]?|\d+:\d+h?|\d+\.\d+[dhw])$/i.test(element.value);
}

function SelectRadioButton(AName, ASelected) {
  var group = document.getElementsByName(AName);
  for (var i = 0; i < group.length; i++) group[i].checked = false;
  var selected = kvFirst(FindElem(ASelected));
  if (selected) selected.checked = true;
}

function DoAXReWrite(AId) {
  var element = LocateElementById(AId);
  if (element) document.write(element.innerHTML);
}

function topmost() {
  try {
    if (window.parent && window.parent != window && typeof window.parent.KVTop == "function")
      return window.parent.KVTop();
  } catch (e) {
  }
  return window;
}

function delegate(AObject, AMethod) {
  var args = Array.prototype.slice.call(arguments, 2);
  return function () {
    var method = typeof AMethod == "function" ? AMethod : AObject[AMethod];
    return method.apply(AObject, args);
  };
}

// A frame with its own scroll bars. Browsers with layers drew the bars from images under GURLBase + "/gfx/sb_";
// every browser in use gets an IFRAME.
function fFrame(AName, AURL, AWidth, AHeight, AParent) {
  var frame = document.createElement("iframe");
  frame.name = AName;
  frame.id = AName;
  frame.src = AURL;
  frame.style.width = AWidth + "px";
  frame.style.height = AHeight + "px";
  frame.frameBorder = "0";
  (AParent || document.body).appendChild(frame);
  return frame;
}

// --- Shared by the per-browser scripts --------------------------------------------------------------------------

// Event names; the index of a name is the slot of its handlers in a client object's IEEventHandlers.
var eventList = ["abort", "blur", "change", "click", "dblclick", "dragdrop", "error", "focus", "keydown", "keypress",
    "keyup", "load", "mousedown", "mousemove", "mouseout", "mouseover", "mouseup", "move", "reset", "resize",
    "select", "submit", "unload"];

var lResizeTimeOut = null;
var lSecondResizeTimeOut = null;
var lResizing = false;

function kvEventSlot(AName) {
  var name = String(AName).toLowerCase();
  for (var i = 0; i < eventList.length; i++) {
    if (eventList[i] == name) return i;
  }
  return -1;
}

// Runs the handlers of AElement (the element the dispatcher is installed on), else of the first element with a
// handler table from the event's source up, with or without the event as argument. The first handler that answers
// false stops the rest and refuses a click.
function kvRunHandlers(AElement, AEvent, APassEvent) {
  var slot = kvEventSlot(AEvent.type);
  ValidClick = true;
  var element = AElement && AElement.IEEventHandlers ? AElement : AEvent.target || AEvent.srcElement;
  while (element && !element.IEEventHandlers) element = element.parentNode;
  if (!element || slot < 0) return true;
  var handlers = element.IEEventHandlers[slot] || [];
  for (var i = 0; i < handlers.length; i++) {
    var result = APassEvent ? handlers[i].call(element, AEvent) : handlers[i].call(element);
    if (result === false) {
      if (AEvent.type == "click") ValidClick = false;
      return false;
    }
  }
  return true;
}

// The HookEvent method of client objects. The element's own handler for the event, written into its markup, keeps
// running first. The dispatcher (KVEventHandler) is the per-browser script's.
function KVCL_HookEvent(AEventName, AHandler) {
  var slot = kvEventSlot(AEventName);
  if (slot < 0) return;
  if (typeof KVEventHandler != "function") {
    logMessage("No event dispatch for " + AEventName + " on this browser");
    return;
  }
  if (!this.IEEventHandlers) this.IEEventHandlers = [];
  var handlers = this.IEEventHandlers[slot];
  if (!handlers) {
    handlers = this.IEEventHandlers[slot] = [];
    var own = this["on" + eventList[slot]];
    if (typeof own == "function" && own != KVEventHandler) handlers.push(own);
    this["on" + eventList[slot]] = KVEventHandler;
  }
  handlers.push(AHandler);
}

function DoFocus() {
  return false;
}

function StaticInit() {
}

// Re-alignment on a timer: once the window has kept its size for 50 ms, and a second time 20 ms later with the
// scrolled size, unless the page reports sizes to the server (which answers with the positions).
function kvStartResizePasses() {
  if (lResizing) return;
  if (lResizeTimeOut) clearTimeout(lResizeTimeOut);
  lResizeTimeOut = setTimeout(kvFirstResizePass, 50);
}

function kvResizePass(AWidth, AHeight) {
  if (!KVCLForm) return;
  lResizing = true;
  try {
    KVCLForm.UpdateRects(new Rect(0, 0, AWidth, AHeight));
  } finally {
    lResizing = false;
  }
}

function kvFirstResizePass() {
  lResizeTimeOut = null;
  kvResizePass(document.body.clientWidth, document.body.clientHeight);
  if (document.getElementById("onresize")) return;
  if (lSecondResizeTimeOut) clearTimeout(lSecondResizeTimeOut);
  lSecondResizeTimeOut = setTimeout(kvSecondResizePass, 20);
}

function kvSecondResizePass() {
  lSecondResizeTimeOut = null;
  var body = document.body;
  kvResizePass(Math.max(body.clientWidth, body.scrollWidth), Math.max(body.clientHeight, body.scrollHeight));
}

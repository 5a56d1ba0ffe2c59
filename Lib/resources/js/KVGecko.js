// The per-browser script of Gecko, Safari and Chrome pages: event dispatch to the handlers that client objects
// hook, finding page elements by name, the page form, image clicks and the re-alignment when the window is resized.
// The parts all browsers share are in the common script.

var ImageCurrentName = "";
var ImageCurrentValidate = false;
var ImageCurrentConfirmation = "";

function KVEventHandler(AEvent) {
  return kvRunHandlers(this, AEvent || window.event, true);
}

function FindElem(AName, AIgnoredForm) {
  var pageForm = getSubmitForm();
  var ignored = AIgnoredForm || pageForm;
  var found = [];
  for (var f = document.forms.length - 1; f >= 0; f--) {
    var form = document.forms[f];
    if (form == ignored || form == pageForm) continue;
    for (var e = form.elements.length - 1; e >= 0; e--) {
      if (form.elements[e].name == AName) found.push(form.elements[e]);
    }
  }
  if (found.length == 0) return document.getElementById(AName);
  return found.length == 1 ? found[0] : found;
}

function getSubmitForm() {
  if (typeof GIsPartialUpdate != "undefined" && GIsPartialUpdate) {
    var frame = document.getElementById("SubmitFrame");
    return frame ? frame.contentDocument.forms["SubmitForm"] : null;
  }
  return document.forms["SubmitForm"];
}

function Body_OnResize() {
  if (lResizing || !KVCLForm) return true;
  lResizing = true;
  try {
    KVCLForm.UpdateRects(new Rect(0, 0, window.innerWidth - 21, window.innerHeight - 21));
    var width = window.innerWidth;
    var height = window.innerHeight;
    if (width < document.body.scrollWidth) {
      width = document.body.scrollWidth;
      height -= 17;
    } else {
      width -= 2;
    }
    if (height < document.body.scrollHeight) {
      height = document.body.scrollHeight;
      width -= 17;
    } else {
      height -= 1;
    }
    KVCLForm.UpdateRects(new Rect(0, 0, width, height));
  } finally {
    lResizing = false;
  }
  return true;
}

// Scroll bars that the content no longer needs stay until the overflow style is set anew.
function removeNS6SCDeadLock(AElement) {
  if (!AElement || !AElement.style || !window.getComputedStyle) return;
  var style = window.getComputedStyle(AElement, null);
  var horizontal = (parseInt(style.borderLeftWidth, 10) || 0) + (parseInt(style.borderRightWidth, 10) || 0);
  var vertical = (parseInt(style.borderTopWidth, 10) || 0) + (parseInt(style.borderBottomWidth, 10) || 0);
  if (AElement.clientWidth < AElement.scrollWidth && AElement.scrollWidth <= AElement.offsetWidth - horizontal &&
      AElement.clientHeight < AElement.scrollHeight && AElement.scrollHeight <= AElement.offsetHeight - vertical) {
    var overflow = style.overflow;
    AElement.style.overflow = "visible";
    if (AElement.offsetWidth >= 0) AElement.style.overflow = overflow;
  }
}

function ImageSetEvent(ALink, AImageName, AValidate, AConfirmation) {
  ImageCurrentName = AImageName;
  ImageCurrentValidate = AValidate;
  ImageCurrentConfirmation = AConfirmation;
  ALink.onmousedown = ImageClick;
  return true;
}

function ImageClick(AEvent) {
  return SubmitClickConfirm(ImageCurrentName, AEvent.layerX + "," + AEvent.layerY, ImageCurrentValidate,
      ImageCurrentConfirmation);
}

// The wait cursor on everything below the root; the old cursors are kept with the root's client object.
function SetCursor(ARoot) {
  if (!ARoot) return;
  var elements = ARoot.getElementsByTagName("*");
  ARoot.CursorElements = [];
  ARoot.Cursors = [];
  for (var i = 0; i < elements.length; i++) {
    ARoot.CursorElements.push(elements[i]);
    ARoot.Cursors.push(elements[i].style.cursor);
    elements[i].style.cursor = "wait";
  }
}

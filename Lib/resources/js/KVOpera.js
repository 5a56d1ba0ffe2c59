// The per-browser script of Opera pages: event dispatch to the handlers that client objects hook, finding page
// elements by name, the page form, image clicks and the re-alignment when the window is resized. The parts all
// browsers share are in the common script.

function KVEventHandler(AEvent) {
  return kvRunHandlers(this, AEvent || window.event, true);
}

// The first element of that name outside the ignored form, else the document's element of that name or id.
function FindElem(AName, AIgnoredForm) {
  var ignored = AIgnoredForm || getSubmitForm();
  for (var f = 0; f < document.forms.length; f++) {
    var form = document.forms[f];
    if (form == ignored) continue;
    for (var e = 0; e < form.elements.length; e++) {
      if (form.elements[e].name == AName) return form.elements[e];
    }
  }
  return document.all[AName] || null;
}

function getSubmitForm() {
  if (typeof GIsPartialUpdate != "undefined" && GIsPartialUpdate) {
    var frame = document.getElementById("SubmitFrame");
    return frame ? frame.contentDocument.forms["SubmitForm"] : null;
  }
  return document.forms["SubmitForm"];
}

function Body_OnResize() {
  kvStartResizePasses();
  return true;
}

function ImageClick(AName, AEvent, AValidate, AConfirmation) {
  var event = AEvent || window.event;
  return SubmitClickConfirm(AName, event.offsetX + "," + event.offsetY, AValidate, AConfirmation);
}

function KVCancel() {
  window.alert("cancel");
}

function SetCursor(ARoot) {
}

// The per-browser script of Internet Explorer pages: event dispatch to the handlers that client objects hook
// (handlers read the event from window.event), finding page elements by name, the page form, image clicks and the
// re-alignment when the window is resized. The parts all browsers share are in the common script.

function KVEventHandler() {
  return kvRunHandlers(this, window.event, false);
}

function FindElem(AName, AIgnoredForm) {
  var pageForm = getSubmitForm();
  var ignored = AIgnoredForm || pageForm;
  var found = [];
  for (var f = 0; f < document.forms.length; f++) {
    var form = document.forms[f];
    if (form == ignored || form == pageForm) continue;
    for (var e = 0; e < form.elements.length; e++) {
      if (form.elements[e].name == AName) found.push(form.elements[e]);
    }
  }
  if (found.length > 0) return found.length == 1 ? found[0] : found;
  var all = document.all[AName];
  if (!all) return null;
  if (all.nodeType) return all.form == ignored ? null : all;
  for (var i = 0; i < all.length; i++) {
    if (all[i].form != ignored) return all[i];
  }
  return null;
}

function getSubmitForm() {
  if (typeof GIsPartialUpdate != "undefined" && GIsPartialUpdate) {
    var frame = window.frames["SubmitFrame"];
    return frame ? frame.document.forms["SubmitForm"] : null;
  }
  return document.forms["SubmitForm"];
}

function Body_OnResize() {
  if (KVCLForm) kvStartResizePasses();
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

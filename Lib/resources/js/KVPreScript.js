// The first script of every page, loaded in the head before all others: the debug log, element look-up by id and
// the page lock (a transparent overlay that swallows clicks while a submit is under way or the page is loading).

var logMemo;
var logWindow;
var locked = false;
var GActivateLock = false;

// Messages go to the console, else to the page's element "KORVELLALOG", else to a window of their own; only while
// the page was written with debugging on. Logging never disturbs the page.
function logMessage(AMessage) {
  try {
    if (typeof KVDEBUG == "undefined" || !KVDEBUG) return;
    var text = String(AMessage);
    if (window.console && window.console.log) {
      window.console.log(text);
      return;
    }
    if (!logMemo) logMemo = document.getElementById("KORVELLALOG");
    if (logMemo) {
      if (logMemo.childNodes.length > 500) logMemo.innerHTML = "";
      logMemo.appendChild(document.createTextNode(text));
      logMemo.appendChild(document.createElement("br"));
      logMemo.appendChild(document.createTextNode("\n"));
      return;
    }
    if (!logWindow || logWindow.closed) {
      logWindow = window.open("", "KorvellaDebugLog",
          "width=400,height=200,scrollbars=yes,resizable=yes,status=no,location=no,menubar=no,toolbar=no");
      if (!logWindow) return;
      logWindow.document.title = "Debug Log";
    }
    var line = logWindow.document.createElement("div");
    line.appendChild(logWindow.document.createTextNode(text));
    logWindow.document.body.appendChild(line);
  } catch (e) {
  }
}

function LocateElementById(AId, APartial) {
  if (document.getElementById) {
    var element = document.getElementById(AId);
    if (element) return element;
  }
  if (document.layers && document.layers[AId]) return document.layers[AId];
  if (document.all && document.all[AId]) return document.all[AId];
  return null;
}

function ShowBusy(ABusy) {
  var locker = LocateElementById("KVLocker");
  if (!locker) locker = createKVLocker("");
  if (locker) locker.style.visibility = ABusy ? "visible" : "hidden";
  return true;
}

function ActivateLock() {
  locked = true;
  ShowBusy(true);
  return true;
}

function ReleaseLock() {
  locked = false;
  ShowBusy(false);
  return true;
}

function IsLocked() {
  return locked;
}

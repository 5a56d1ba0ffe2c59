// Asynchronous callbacks: turns a browser event of a control into a request to the session, one request in flight
// at a time and the rest queued first in first out; a GET when no control changed, otherwise a POST of the page's
// fields and the changed controls; then applies the XML reply to the page (property updates of controls, script to
// run, a new form action). Also the request helper, the client timer and helpers that reply scripts call.

window.eventProcessing = false;
window.eventQueue = [];
window.lastEvent = null;
window.serverProblem = false;
window.ChangedControls = "";
var gSentValue = null;
var gSenderName = null;

// Milliseconds after which a callback is given up, so that a request that never ends cannot hold the page.
var GAjaxTimeout = 60000;

// Sends that wait out their short delay before leaving.
var kvDelayedSends = 0;

// The names of the page form's fields that every POST callback carries.
var kvPageFields = ["KV_Action", "KV_ActionParam", "KV_FormName", "KV_FormClass", "KV_width", "KV_height",
    "KV_TrackID_", "KV_SessionID_", kvTokenField];

function kvCallbackBusy() {
  return kvDelayedSends > 0 || AjaxRequest.numActiveAjaxRequests > 0;
}

function kvPageTop() {
  return typeof KVTop == "function" ? KVTop() : window;
}

function kvFindOnPage(AName) {
  return kvFirst(kvPageTop().FindElem(AName));
}

// A problem the page survives: logged, and shown in the browser's console.
function kvReport(AText) {
  logMessage(AText);
  if (window.console && window.console.warn) window.console.warn(AText);
}

// An error of a script the server or the page provided: the rest of the reply is still applied, and the error
// reaches the browser (and the error hook) on its own.
function kvRethrowLater(AError) {
  setTimeout(function () { throw AError; }, 0);
}

// --- Request helper ---------------------------------------------------------------------------------------------

function AjaxRequest() {
  var xhr = AjaxRequest.getXmlHttpRequest();
  if (!xhr) return null;
  var req = {
    timeout: null,
    generateUniqueUrl: true,
    url: window.location.href,
    method: "GET",
    async: true,
    username: null,
    password: null,
    parameters: {},
    requestIndex: AjaxRequest.numAjaxRequests++,
    responseReceived: false,
    groupName: null,
    queryString: "",
    responseText: null,
    responseXML: null,
    status: null,
    statusText: null,
    aborted: false,
    xmlHttpRequest: xhr,
    onTimeout: null,
    onLoading: null,
    onLoaded: null,
    onInteractive: null,
    onComplete: null,
    onSuccess: null,
    onError: null,
    onGroupBegin: null,
    onGroupEnd: null
  };
  req.process = function () { kvProcessRequest(req); };
  req.handleArguments = function (AArguments) {
    for (var name in AArguments) {
      if (!Object.prototype.hasOwnProperty.call(AArguments, name)) continue;
      if (typeof req[name] == "undefined") req.parameters[name] = AArguments[name];
      else req[name] = AArguments[name];
    }
  };
  req.getAllResponseHeaders = function () { return xhr.getAllResponseHeaders(); };
  req.getResponseHeader = function (AName) { return xhr.getResponseHeader(AName); };
  return req;
}

AjaxRequest.numActiveAjaxRequests = 0;
AjaxRequest.numActiveAjaxGroupRequests = {};
AjaxRequest.numAjaxRequests = 0;

AjaxRequest.getXmlHttpRequest = function () {
  if (window.XMLHttpRequest) return new XMLHttpRequest();
  if (window.ActiveXObject) {
    try {
      return new ActiveXObject("Msxml2.XMLHTTP");
    } catch (e) {
      try {
        return new ActiveXObject("Microsoft.XMLHTTP");
      } catch (e2) {
      }
    }
  }
  return null;
};

function kvCallHandler(AHandler, ARequest) {
  if (typeof AHandler == "function") AHandler(ARequest);
}

function kvRequestBegins(ARequest) {
  if (AjaxRequest.numActiveAjaxRequests++ == 0 && typeof AjaxRequestBegin == "function") AjaxRequestBegin();
  var group = ARequest.groupName;
  if (group == null) return;
  var active = AjaxRequest.numActiveAjaxGroupRequests;
  if (!active[group]) active[group] = 0;
  if (active[group]++ == 0) kvCallHandler(ARequest.onGroupBegin, group);
}

function kvRequestEnds(ARequest) {
  if (--AjaxRequest.numActiveAjaxRequests == 0 && typeof AjaxRequestEnd == "function")
    AjaxRequestEnd(ARequest.groupName);
  var group = ARequest.groupName;
  if (group == null) return;
  if (--AjaxRequest.numActiveAjaxGroupRequests[group] == 0) kvCallHandler(ARequest.onGroupEnd, group);
}

function kvProcessRequest(ARequest) {
  var xhr = ARequest.xmlHttpRequest;
  var stateHandlers = [null, "onLoading", "onLoaded", "onInteractive", "onComplete"];
  var seen = [];
  var began = false;
  var finished = false;
  var timer = null;
  if (ARequest.method == "GET" && ARequest.generateUniqueUrl)
    ARequest.parameters["AjaxRequestUniqueId"] = new Date().getTime() + "" + ARequest.requestIndex;
  for (var name in ARequest.parameters) {
    if (!Object.prototype.hasOwnProperty.call(ARequest.parameters, name)) continue;
    if (ARequest.queryString.length > 0) ARequest.queryString += "&";
    ARequest.queryString += encodeURIComponent(name) + "=" + encodeURIComponent(ARequest.parameters[name]);
  }
  var url = ARequest.url;
  if (ARequest.method == "GET" && ARequest.queryString.length > 0)
    url += (url.indexOf("?") >= 0 ? "&" : "?") + ARequest.queryString;

  var finish = function () {
    if (finished) return;
    finished = true;
    if (timer) clearTimeout(timer);
    if (!ARequest.aborted) {
      ARequest.responseReceived = true;
      ARequest.status = xhr.status;
      ARequest.statusText = xhr.statusText;
      ARequest.responseText = xhr.responseText;
      ARequest.responseXML = xhr.responseXML;
    }
    if (began) kvRequestEnds(ARequest);
    if (ARequest.aborted) return;
    kvCallHandler(ARequest.status == 200 ? ARequest.onSuccess : ARequest.onError, ARequest);
  };
  xhr.onreadystatechange = function () {
    var state = xhr.readyState;
    if (state < 1 || state > 4 || seen[state]) return;
    seen[state] = true;
    if (!began) {
      began = true;
      kvRequestBegins(ARequest);
    }
    kvCallHandler(ARequest[stateHandlers[state]], ARequest);
    if (state == 4) finish();
  };
  xhr.open(ARequest.method, url, ARequest.async, ARequest.username, ARequest.password);
  var content = null;
  if (ARequest.method == "POST") {
    xhr.setRequestHeader("Content-type", "application/x-www-form-urlencoded");
    content = ARequest.queryString;
  }
  if (ARequest.timeout > 0) {
    timer = setTimeout(function () {
      timer = null;
      if (finished) return;
      ARequest.aborted = true;
      xhr.abort();
      finish();
      kvCallHandler(ARequest.onTimeout, ARequest);
    }, ARequest.timeout);
  }
  xhr.send(content);
}

AjaxRequest.doRequest = function (AMethod, AArguments) {
  var req = AjaxRequest();
  if (!req) return false;
  req.method = AMethod;
  req.handleArguments(AArguments);
  req.process();
  return true;
};

AjaxRequest.get = function (AArguments) {
  return AjaxRequest.doRequest("GET", AArguments);
};

AjaxRequest.post = function (AArguments) {
  return AjaxRequest.doRequest("POST", AArguments);
};

AjaxRequest.submit = function (AForm, AArguments) {
  var req = AjaxRequest();
  if (!req) return false;
  req.method = String(AForm.getAttribute("method") || AForm.method || "GET").toUpperCase();
  req.url = AForm.action;
  req.queryString = AjaxRequest.serializeForm(AForm);
  req.handleArguments(AArguments);
  req.process();
  return true;
};

AjaxRequest.isActive = function () {
  return AjaxRequest.numActiveAjaxRequests > 0;
};

AjaxRequest.serializeForm = function (AForm) {
  var pairs = [];
  var add = function (AName, AValue) { pairs.push(encodeURIComponent(AName) + "=" + encodeURIComponent(AValue)); };
  var elements = AForm.elements;
  for (var i = 0; i < elements.length; i++) {
    var element = elements[i];
    if (element.disabled || !element.name) continue;
    switch (String(element.type).toLowerCase()) {
      case "text": case "password": case "hidden": case "textarea":
        add(element.name, element.value);
        break;
      case "select-one":
        if (element.selectedIndex >= 0) add(element.name, element.options[element.selectedIndex].value);
        break;
      case "select-multiple":
        for (var j = 0; j < element.options.length; j++) {
          if (element.options[j].selected) add(element.name, element.options[j].value);
        }
        break;
      case "checkbox": case "radio":
        if (element.checked) add(element.name, element.value);
        break;
    }
  }
  return pairs.join("&");
};

// --- Events -----------------------------------------------------------------------------------------------------

function kvNumber(AValue) {
  return typeof AValue == "number" && !isNaN(AValue) ? AValue : 0;
}

function kvQueryPairs(APairs) {
  var query = "";
  for (var i = 0; i < APairs.length; i += 2) query += "&" + APairs[i] + "=" + encodeURIComponent(APairs[i + 1]);
  return query;
}

function kvEventModifiers(AEvent) {
  return (AEvent.altKey ? "ALT_MASK," : "") + (AEvent.ctrlKey ? "CTRL_MASK," : "") +
      (AEvent.metaKey ? "META_MASK," : "") + (AEvent.shiftKey ? "SHIFT_MASK" : "");
}

function kvEventPosition(AEvent) {
  return ["x", kvNumber(ie4 ? AEvent.offsetX : AEvent.layerX), "y", kvNumber(ie4 ? AEvent.offsetY : AEvent.layerY)];
}

// The value the clicked part of a control names (its "data-value" attribute, or that of the nearest element above it
// within the control), sent as the event's parameter "value"; null when none does.
function kvEventValue(AEvent) {
  var element = AEvent.target || AEvent.srcElement;
  for (; element && element.getAttribute; element = element.parentNode) {
    var value = element.getAttribute("data-value");
    if (value != null) return value;
    if (element == AEvent.currentTarget) break;
  }
  return null;
}

function kvMouseButtonParameters(AEvent) {
  var pairs = kvEventPosition(AEvent).concat(
      ["which", kvNumber(ie4 ? AEvent.button : AEvent.which), "modifiers", kvEventModifiers(AEvent)]);
  var value = kvEventValue(AEvent);
  if (value != null) pairs.push("value", value);
  return kvQueryPairs(pairs);
}

function kvKeyParameters(AEvent) {
  return kvQueryPairs(kvEventPosition(AEvent).concat(
      ["which", kvNumber(ie4 ? AEvent.keyCode : AEvent.which), "modifiers", kvEventModifiers(AEvent)]));
}

function kvPositionParameters(AEvent) {
  return kvQueryPairs(kvEventPosition(AEvent));
}

function kvNoParameters(AEvent) {
  return "";
}

var eventGenerators = {
  click: kvMouseButtonParameters,
  dblclick: kvMouseButtonParameters,
  mousedown: kvMouseButtonParameters,
  mouseup: kvMouseButtonParameters,
  keydown: kvKeyParameters,
  keypress: kvKeyParameters,
  keyup: kvKeyParameters,
  mousemove: kvPositionParameters,
  mouseout: kvPositionParameters,
  mouseover: kvPositionParameters,
  blur: kvNoParameters,
  change: kvNoParameters,
  dragdrop: kvNoParameters,
  focus: kvNoParameters,
  load: kvNoParameters,
  select: kvNoParameters
};

function constructEventURL(AEvent) {
  var event = AEvent || window.event;
  if (!event || !event.type) return "";
  var generator = Object.prototype.hasOwnProperty.call(eventGenerators, event.type) ? eventGenerators[event.type] :
      null;
  return generator ? generator(event) : "";
}

function processAjaxEvent(AEvent, ASender, ACallback, ADirect, ASendControl, AAppend) {
  executeAjaxEvent(constructEventURL(AEvent), ASender, ACallback, ADirect, ASendControl, AAppend);
  return true;
}

function executeAjaxEvent(AParameters, ASender, ACallback, ADirect, ASendControl, AAppend) {
  if (window.serverProblem) return;
  var send = function () { SendRequest(AParameters, ASender, ACallback, ASendControl, AAppend); };
  if (window.eventProcessing) {
    window.eventQueue.push(send);
    return;
  }
  window.eventProcessing = true;
  if (ADirect) {
    send();
    return;
  }
  kvDelayedSends++;
  setTimeout(function () {
    kvDelayedSends--;
    send();
  }, 10);
}

// Runs the next queued send; with nothing queued the page is free for the next event. The processing mark stays
// set while a queued callback is sent, so that one request is in flight at a time.
function processEventQueue() {
  if (window.serverProblem) window.eventQueue = [];
  if (window.eventQueue.length > 0) {
    window.eventQueue.shift()();
    return;
  }
  window.lastEvent = null;
  window.eventProcessing = false;
}

// A client object, given itself or by the name of its global variable.
function kvSender(ASender) {
  if (typeof ASender != "string") return ASender || null;
  var object = window[ASender];
  return object && object.nodeType ? object : LocateElementById(ASender);
}

function SendRequest(AParameters, ASender, ACallback, ASendControl, AAppend) {
  try {
    if (!(AAppend || window.lastEvent == null || window.eventQueue.length == 0 || ACallback != window.lastEvent)) {
      processEventQueue();
      return;
    }
    window.lastEvent = ACallback;
    var sender = kvSender(ASender);
    if (window.ChangedControls == "") {
      kvSendGetRequest(AParameters, sender, ACallback, ASendControl);
      return;
    }
    if (sender) AddChangedControl(sender.id);
    SendPostRequest(AParameters, sender, ACallback);
  } catch (e) {
    logMessage("The callback " + ACallback + " could not be sent: " + e);
    processEventQueue();
  }
}

function kvCallbackURL(ACallback, AParameters) {
  return GURLBase + "/callback?callback=" + encodeURIComponent(ACallback) + AParameters;
}

// What the page does with the outcome of a callback; APost runs around the POST callbacks.
function kvCallbackHandlers(APost) {
  var done = function () {
    if (APost) kvRunPageFunction("PostAsyncScript", "PostAsyncProgressScript");
    processEventQueue();
  };
  return {
    timeout: GAjaxTimeout,
    onSuccess: function (ARequest) {
      try {
        var reply = loadAjaxResponse(ARequest.responseText);
        if (reply) processAjaxResponse(reply);
        else kvReport("The reply to a callback is not well-formed XML; nothing of it was applied.");
      } finally {
        done();
      }
    },
    onError: function (ARequest) {
      if (!ARequest.responseText) window.serverProblem = true;
      done();
    },
    onTimeout: function (ARequest) {
      kvReport("A callback got no reply within " + GAjaxTimeout + " ms and was given up.");
      done();
    }
  };
}

// Runs a page function that the page announces with a flag, such as PreAsyncProgressScript with PreAsyncScript.
function kvRunPageFunction(AFlag, AFunction) {
  if (!window[AFlag] || typeof window[AFunction] != "function") return;
  try {
    window[AFunction]();
  } catch (e) {
    kvRethrowLater(e);
  }
}

function kvSendGetRequest(AParameters, ASender, ACallback, ASendControl) {
  var url = kvCallbackURL(ACallback, "");
  if (ASendControl && ASender) {
    url += "&" + encodeURIComponent(ASender.name || ASender.id) + "=" +
        encodeURIComponent(ASender.value == null ? "" : ASender.value);
  }
  url += AParameters;
  var token = kvToken();
  if (token != null) url += "&" + kvTokenField + "=" + encodeURIComponent(token);
  var handlers = kvCallbackHandlers(false);
  handlers.url = url;
  if (!AjaxRequest.get(handlers)) processEventQueue();
}

function SendPostRequest(AParameters, ASender, ACallback) {
  var form = PrepareSubmitter(ASender);
  window.ChangedControls = "";
  form.setAttribute("action", kvCallbackURL(ACallback, AParameters));
  kvRunPageFunction("PreAsyncScript", "PreAsyncProgressScript");
  if (!AjaxRequest.submit(form, kvCallbackHandlers(true))) {
    kvRunPageFunction("PostAsyncScript", "PostAsyncProgressScript");
    processEventQueue();
  }
}

function kvIsPageField(AName) {
  for (var i = 0; i < kvPageFields.length; i++) {
    if (kvPageFields[i] == AName) return true;
  }
  return false;
}

// A copy of the page form holding the page's own fields and the changed controls, with the page's current values.
function PrepareSubmitter(ASender) {
  var pageForm = getSubmitForm();
  var copy = pageForm.cloneNode(true);
  var i;
  if (!copy.firstChild) {
    var source = document.forms["SubmitForm"];
    for (i = source.elements.length - 1; i >= 0; i--) copy.appendChild(cloneNode(source.elements[i]));
  }
  for (i = copy.childNodes.length - 1; i >= 0; i--) {
    var child = copy.childNodes[i];
    if (String(child.nodeName).toUpperCase() != "INPUT" || (!kvIsPageField(child.name) && !containsName(child.name)))
      copy.removeChild(child);
  }
  var copyValue = function (AElement) { ProcessElement(AElement, copy); };
  for (i = 0; i < copy.childNodes.length; i++) {
    var field = copy.childNodes[i];
    LocateInputElement(field.name, pageForm, copyValue);
    AddChangedControl(field.name);
    if (ASender && (field.name == ASender.id || field.name == ASender.name)) {
      gSentValue = field.value;
      gSenderName = field.name;
    }
  }
  if (ASender) {
    var action = kvFormField(copy, "KV_Action");
    if (action) action.value = ASender.name || ASender.id;
  }
  return copy;
}

function OnControlContentChange(AEventOrElement) {
  var target = null;
  if (AEventOrElement && AEventOrElement.nodeType == 1) {
    target = AEventOrElement;
  } else {
    var event = AEventOrElement || window.event;
    if (event) target = event.target || event.srcElement;
  }
  while (target && target.nodeType == 1 && !target.id) target = target.parentNode;
  if (!target || target.nodeType != 1) return true;
  var name = target.name || target.id;
  AddChangedControl(name);
  if (target.getAttribute("type") == "RADIOGROUP") AddChangedControl(name + "_INPUT");
  return true;
}

function updateChangeEvent(AElement) {
  return OnControlContentChange(AElement);
}

function AddChangedControl(AName) {
  if (!AName || containsName(AName)) return;
  window.ChangedControls += AName + ",";
}

function containsName(AName) {
  return ("," + window.ChangedControls).indexOf("," + AName + ",") >= 0;
}

// --- Replies ----------------------------------------------------------------------------------------------------

// The reply as an XML document; null when it is no well-formed XML.
function loadAjaxResponse(AText) {
  if (!AText) return null;
  try {
    if (window.DOMParser) {
      var parsed = new DOMParser().parseFromString(AText, "text/xml");
      if (!parsed || !parsed.documentElement || parsed.getElementsByTagName("parsererror").length > 0) return null;
      return parsed;
    }
    if (window.ActiveXObject) {
      var xml = new ActiveXObject("Microsoft.XMLDOM");
      xml.async = false;
      return xml.loadXML(AText) ? xml : null;
    }
  } catch (e) {
  }
  return null;
}

// The text of an XML element: its character data, escaped characters and line breaks as sent.
function kvText(ANode) {
  if (typeof ANode.textContent == "string") return ANode.textContent;
  return ANode.text || "";
}

function kvChildElements(ANode, AName) {
  var children = [];
  for (var i = 0; i < ANode.childNodes.length; i++) {
    var child = ANode.childNodes[i];
    if (child.nodeType == 1 && (!AName || child.nodeName == AName)) children.push(child);
  }
  return children;
}

function processAjaxResponse(ADocument) {
  var responses = ADocument.getElementsByTagName("response");
  if (responses.length != 1) return;
  var response = responses[0];
  var submits = kvChildElements(response, "submit");
  var form = getSubmitForm();
  if (submits.length > 0 && form) form.action = kvText(submits[0]);
  var updates = kvChildElements(response, "update");
  if (updates.length > 0) processAjaxUpdate(updates[0].childNodes);
  var executes = kvChildElements(response, "execute");
  if (executes.length > 0) processAjaxExecute(executes[0].childNodes);
}

function processAjaxUpdate(ANodes) {
  for (var i = 0; i < ANodes.length; i++) {
    if (ANodes[i].nodeType != 1) continue;
    try {
      processNodeElement(ANodes[i]);
    } catch (e) {
      kvRethrowLater(e);
    }
  }
}

function kvGlobalEval(ACode) {
  if (window.execScript) window.execScript(ACode);
  else (0, eval)(ACode);
}

function processAjaxExecute(ANodes) {
  for (var i = 0; i < ANodes.length; i++) {
    if (ANodes[i].nodeType != 1) continue;
    try {
      kvGlobalEval(kvText(ANodes[i]));
    } catch (e) {
      kvRethrowLater(e);
    }
  }
}

// The form's own element carries its hidden fields; they go into the page form, so that the next submit posts them.
function kvApplyHiddenFields(AUpdate) {
  var form = getSubmitForm();
  if (!form) return;
  var fields = kvChildElements(AUpdate, "hiddenfield");
  for (var i = 0; i < fields.length; i++) {
    var name = fields[i].getAttribute("id");
    if (!name) continue;
    var input = kvFormField(form, name);
    if (!input) {
      input = document.createElement("input");
      input.type = "hidden";
      input.name = name;
      input.id = "HIDDEN_" + name;
      form.appendChild(input);
    }
    input.value = kvText(fields[i]);
  }
}

function processNodeElement(AElement) {
  var id = String(AElement.getAttribute("id") || "").toUpperCase();
  var type = String(AElement.getAttribute("type") || "").toUpperCase();
  if (type == "KVFORM") {
    kvApplyHiddenFields(AElement);
    return;
  }
  var replacements = kvChildElements(AElement, "outerhtml");
  var target = replacements.length > 0 ? kvReplaceElement(id, kvText(replacements[0])) : kvFindOnPage(id);
  if (!target) return;
  var properties = kvChildElements(AElement);
  for (var i = 0; i < properties.length; i++) {
    var name = String(properties[i].nodeName).toLowerCase();
    if (!Object.prototype.hasOwnProperty.call(kvPropertyAppliers, name)) continue;
    kvPropertyAppliers[name]({target: target, id: id, type: type, property: properties[i], update: AElement,
        value: kvText(properties[i])});
  }
}

// A control whose element changes kind (an edit that becomes a label, a scripted drop-down built anew) sends the new
// element whole, as the page writes it: it takes the place of the page's element of that id, and takes over its
// client object (the members the page's start-up code gave it, the handlers hooked on it, its place among its
// owner's children and the global that names it); its scripts run, as they would in a page. Answers the new element;
// null when the page has no element of that id or the markup makes none.
function kvReplaceElement(AId, AHTML) {
  var page = kvPageTop();
  var old = page.document.getElementById(AId);
  if (!old || !old.parentNode) return null;
  var holder = page.document.createElement("div");
  holder.innerHTML = AHTML;
  var fresh = kvChildElements(holder)[0];
  if (!fresh) return null;
  kvTakeClientObject(old, fresh, page);
  old.parentNode.replaceChild(fresh, old);
  var scripts = fresh.getElementsByTagName("script");
  for (var i = 0; i < scripts.length; i++) {
    try {
      kvGlobalEval(kvText(scripts[i]));
    } catch (e) {
      kvRethrowLater(e);
    }
  }
  return fresh;
}

// The members a client object was given are the element's own properties (the element's standard ones belong to
// its kind); the hooked events are routed to the dispatcher again, which finds the handlers among those members.
function kvTakeClientObject(AOld, AFresh, APage) {
  for (var member in AOld) {
    if (Object.prototype.hasOwnProperty.call(AOld, member)) AFresh[member] = AOld[member];
  }
  var handlers = AOld.IEEventHandlers || [];
  for (var slot = 0; slot < handlers.length; slot++) {
    if (handlers[slot] && typeof KVEventHandler == "function") AFresh["on" + eventList[slot]] = KVEventHandler;
  }
  var siblings = AOld.Owner && AOld.Owner.OwnedComps;
  for (var i = 0; siblings && i < siblings.length; i++) {
    if (siblings[i] == AOld) siblings[i] = AFresh;
  }
  var children = AOld.OwnedComps || [];
  for (var j = 0; j < children.length; j++) children[j].Owner = AFresh;
  if (AOld.VarName && APage[AOld.VarName] == AOld) APage[AOld.VarName] = AFresh;
}

function kvBlanksAsNbsp(AText) {
  return AText.replace(/ /g, "&nbsp;");
}

function kvSetInnerHTML(AName, AHTML) {
  var element = kvFindOnPage(AName);
  if (element) element.innerHTML = AHTML;
}

function kvApplyText(AUpdate) {
  switch (AUpdate.type) {
    case "KVEDITASLABEL":
      AUpdate.target.innerHTML = kvBlanksAsNbsp(AUpdate.value);
      return;
    case "KVCHECKBOX":
      kvSetInnerHTML(AUpdate.id + "_CHKBCAPTION", kvBlanksAsNbsp(AUpdate.value));
      return;
    case "KVRADIOBUTTON":
      kvSetInnerHTML(AUpdate.id + "_CAPTRADIOBUTTON", kvBlanksAsNbsp(AUpdate.value));
      return;
    default:
      // What the user typed after the callback left is newer than the reply: it stays, and goes with the next one.
      if (!containsName(AUpdate.id)) AUpdate.target.value = AUpdate.value;
  }
}

function kvApplyInnerHTML(AUpdate) {
  if (containsName(AUpdate.id)) return;
  var html = AUpdate.value.replace(/&amp;nbsp;/gi, "&nbsp;");
  if (AUpdate.target.innerHTML != html) AUpdate.target.innerHTML = html;
}

function kvApplyTextContent(AUpdate) {
  if (containsName(AUpdate.id)) return;
  var target = AUpdate.target;
  if (typeof target.textContent == "string" && target.textContent != AUpdate.value)
    target.textContent = AUpdate.value;
  if (typeof target.innerText == "string" && target.innerText != AUpdate.value) target.innerText = AUpdate.value;
}

function kvApplyStyle(AUpdate) {
  var attributes = kvChildElements(AUpdate.property, "attribute");
  for (var i = 0; i < attributes.length; i++) {
    var name = attributes[i].getAttribute("name");
    if (name) AUpdate.target.style[name] = kvText(attributes[i]) || "";
  }
}

function kvApplyEnabled(AUpdate) {
  var enabled = AUpdate.value == "true";
  if (AUpdate.type != "KVCHECKBOX") {
    AUpdate.target.disabled = !enabled;
    return;
  }
  var box = kvFindOnPage(AUpdate.id + "_CHECKBOX");
  if (!box) return;
  if (enabled) box.removeAttribute("disabled");
  else box.setAttribute("disabled", "true");
}

function kvApplyMaxLength(AUpdate) {
  var length = parseInt(AUpdate.value, 10);
  if (isNaN(length)) return;
  if (length == 0) length = 2147483647;
  else if (length == -1) length = 0;
  if (length >= 0) AUpdate.target.maxLength = length;
}

function kvApplyChecked(AUpdate) {
  var suffix = AUpdate.type == "KVCHECKBOX" ? "_CHECKBOX" : AUpdate.type == "KVRADIOBUTTON" ? "_INPUT" : null;
  var box = suffix ? kvFindOnPage(AUpdate.id + suffix) : null;
  var checked = AUpdate.value == "true";
  if (box && box.checked != checked) box.checked = checked;
}

function kvApplySelectType(AUpdate) {
  if (AUpdate.type != "KVLISTBOX") return;
  var multiple = AUpdate.value != "select-one";
  var target = AUpdate.target;
  if (ie4 || opera_browser) target.multiple = multiple;
  else if (multiple) target.setAttribute("multiple", "multiple");
  else target.removeAttribute("multiple");
}

function kvApplyItems(AUpdate) {
  var type = AUpdate.type;
  if (type != "KVLISTBOX" && type != "KVCOMBOBOX" && type != "KVRADIOGROUP") return;
  var target = AUpdate.target;
  while (target.firstChild) target.removeChild(target.firstChild);
  var items = kvChildElements(AUpdate.property);
  if (type == "KVRADIOGROUP") kvRadioItems(AUpdate, items);
  else kvOptionItems(target, items);
}

// The server sends item texts as markup (escaped text); an option shows plain text, so the markup is read back to
// the text it stands for. A text area takes markup as text only: nothing in it becomes an element or runs.
function kvHTMLToText(AHTML) {
  var reader = document.createElement("textarea");
  reader.innerHTML = AHTML;
  return reader.value;
}

// Blanks of the texts under ANode become non-breaking spaces, as the page writes them.
function kvKeepBlanks(ANode) {
  for (var child = ANode.firstChild; child; child = child.nextSibling) {
    if (child.nodeType == 3) child.nodeValue = child.nodeValue.replace(/ /g, "\u00a0");
    else kvKeepBlanks(child);
  }
}

function kvOptionItems(ATarget, AItems) {
  var oldBrowser = ie4 || opera_browser;
  var selected = [];
  for (var i = 0; i < AItems.length; i++) {
    var text = kvHTMLToText(kvText(AItems[i]));
    var option = document.createElement("option");
    option.value = AItems[i].getAttribute("value") || "";
    option.text = oldBrowser ? text : text.replace(/ /g, "\u00a0");
    ATarget.appendChild(option);
    if (AItems[i].getAttribute("selected") == null) continue;
    if (oldBrowser) selected.push(option);
    else option.selected = true;
  }
  if (selected.length > 0) {
    setTimeout(function () {
      for (var j = 0; j < selected.length; j++) selected[j].selected = true;
    }, 1);
  }
}

function kvRadioItems(AUpdate, AItems) {
  var target = AUpdate.target;
  var vertical = String(AUpdate.update.getAttribute("layout") || "").toLowerCase() == "vertical";
  for (var i = 0; i < AItems.length; i++) {
    var radio = document.createElement("input");
    radio.type = "radio";
    radio.name = AUpdate.id + "_INPUT";
    // The page numbers a group's inputs from 1; the update keeps those ids, so that scripts find the same inputs.
    radio.id = AUpdate.id + "_INPUT_" + (i + 1);
    radio.value = AItems[i].getAttribute("value") || "";
    target.appendChild(radio);
    if (AItems[i].getAttribute("selected") != null) radio.checked = true;
    var caption = document.createElement("span");
    caption.onclick = kvCheckRadio(radio.id);
    // The caption arrives as escaped markup (line breaks as breaks), the same markup the page would show.
    caption.innerHTML = kvText(AItems[i]);
    kvKeepBlanks(caption);
    target.appendChild(caption);
    if (vertical) target.appendChild(document.createElement("br"));
  }
}

function kvCheckRadio(AId) {
  return function () {
    var radio = kvFindOnPage(AId);
    if (radio) radio.checked = true;
  };
}

// What each property of a control's update does to the page element.
var kvPropertyAppliers = {
  text: kvApplyText,
  caption: kvApplyText,
  innerhtml: kvApplyInnerHTML,
  textcontent: kvApplyTextContent,
  css: function (AUpdate) { AUpdate.target.className = AUpdate.value; },
  style: kvApplyStyle,
  enabled: kvApplyEnabled,
  readonly: function (AUpdate) { AUpdate.target.readOnly = AUpdate.value == "true"; },
  maxlength: kvApplyMaxLength,
  hint: function (AUpdate) { logMessage("Hint of " + AUpdate.id + ": " + AUpdate.value); },
  src: function (AUpdate) { AUpdate.target.src = AUpdate.value; },
  checked: kvApplyChecked,
  select_type: kvApplySelectType,
  items: kvApplyItems
};

// --- Timer and helpers ------------------------------------------------------------------------------------------

function KVTimer(AEnabled, AInterval, ACallback) {
  if (!(this instanceof KVTimer)) return new KVTimer(AEnabled, AInterval, ACallback);
  this.enabled = false;
  this.interval = AInterval;
  this.callback = ACallback;
  this.timer = null;
  if (AEnabled) this.startTimer();
}

KVTimer.prototype.startTimer = function () {
  var self = this;
  this.enabled = true;
  if (this.timer) clearTimeout(this.timer);
  this.timer = setTimeout(function () {
    self.timer = null;
    self.tick();
  }, this.interval);
};

KVTimer.prototype.stopTimer = function () {
  this.enabled = false;
  if (this.timer) clearTimeout(this.timer);
  this.timer = null;
};

KVTimer.prototype.tick = function () {
  if (!this.enabled) return;
  this.enabled = false;
  executeAjaxEvent("", null, this.callback, true);
  if (this.enabled && !this.timer) this.startTimer();
};

function checkBoxClick(AEvent, AName) {
  AddChangedControl(AName + "_CHECKBOX");
  var box = kvFindOnPage(AName + "_CHECKBOX");
  if (box) box.checked = !box.checked;
  var control = kvFindOnPage(AName);
  if (control && typeof control.onclick == "function") control.onclick(AEvent);
}

function setObjectDisabled(AName, ADisabled) {
  var element = kvFindOnPage(AName);
  if (element) element.disabled = ADisabled;
}

function setObjectReadOnly(AName, AReadOnly) {
  var element = kvFindOnPage(AName);
  if (element) element.readOnly = AReadOnly;
}

function setObjectVisibility(AName, AVisible) {
  var element = kvFindOnPage(AName);
  if (element) element.style.visibility = AVisible ? "inherit" : "hidden";
}

function moveObjectTo(AName, AX, AY, AZ) {
  var element = kvFindOnPage(AName);
  if (!element) return;
  element.style.left = AX + "px";
  element.style.top = AY + "px";
  if (AZ != -1) element.style.zIndex = AZ;
}

function addItemListBox(AName, AText, AValue) {
  var list = kvFindOnPage(AName);
  if (!list) return;
  var option = document.createElement("option");
  option.text = AText;
  option.value = AValue;
  list.appendChild(option);
}

// The progress bar's update: the bar's width (one pixel at 0 % and below), its colour (none at 0 %), and the
// percentage when the bar shows it.
function kvSetProgress(AId, APercent, AColor, AShowText) {
  var bar = kvFindOnPage(AId);
  if (!bar) return;
  bar.style.width = APercent <= 0 ? "1px" : APercent + "%";
  if (APercent <= 0) bar.removeAttribute("bgcolor");
  else bar.setAttribute("bgcolor", AColor);
  if (!AShowText) return;
  var text = bar.getElementsByTagName("span")[0];
  if (text) text.textContent = APercent + "%";
}

// Tab controls: shows one page of a tab control at a time, styles the page titles from the control's two style
// holders, keeps the shown index in the control's hidden field HTML name + "_input", and submits or raises the
// asynchronous event when the control asks for it.

var kvTabSupport = null;

function hasSupport() {
  if (kvTabSupport !== null) return kvTabSupport;
  var ua = navigator.userAgent.toLowerCase();
  var ie55 = /msie 5\.[5-9]/.test(ua);
  kvTabSupport = (document.implementation && document.implementation.hasFeature &&
                  document.implementation.hasFeature("HTML", "1.0")) || ie55;
  if (ie55) {
    document._getElementsByTagName = document.getElementsByTagName;
    document.getElementsByTagName = function (ATagName) {
      return ATagName == "*" ? document.all : document._getElementsByTagName(ATagName);
    };
  }
  return kvTabSupport;
}

function kvTabField(AId) {
  var top = typeof KVTop == "function" ? KVTop() : window;
  var found = top.FindElem ? top.FindElem(AId) : document.getElementById(AId);
  if (found && found.length !== undefined && !found.tagName) found = found[0];
  return found || document.getElementById(AId);
}

function JSTabControl(AElement) {
  if (!hasSupport() || !AElement) return;
  this.element = AElement;
  AElement.tabPane = this;
  this.pages = [];
  this.selectedIndex = 0;
  this.SubmitOnChange = false;
  this.SubmitOnAsync = false;
}

JSTabControl.prototype.classNameTag = "tab-control";

JSTabControl.prototype.setSelectedIndex = function (n) {
  if (this.selectedIndex != n) {
    if (this.selectedIndex != null && this.pages[this.selectedIndex] != null) this.pages[this.selectedIndex].hide();
    this.selectedIndex = n;
    if (this.pages[n]) this.pages[n].show();
  }
  var field = kvTabField(this.element.id + "_input");
  if (field) field.value = n;
  if (this.SubmitOnChange) SubmitClick(this.element.id, "", false);
  if (this.SubmitOnAsync)
    executeAjaxEvent("&page=" + n, this.element.id + "KVCL", this.element.id + ".DoOnAsyncChange", true);
};

JSTabControl.prototype.getSelectedIndex = function () {
  return this.selectedIndex;
};

JSTabControl.prototype.addTabPage = function (AElement, ATitleId) {
  if (!hasSupport() || !AElement) return null;
  if (AElement.tabPage && AElement.tabPage.tabControl == this) return AElement.tabPage;
  var page = new JSTabPage(AElement, this, this.pages.length, ATitleId);
  this.pages[page.index] = page;
  if (page.index == this.selectedIndex) page.show();
  else page.hide();
  return page;
};

JSTabControl.prototype.dispose = function () {
  for (var i = 0; i < this.pages.length; i++) this.pages[i].dispose();
  this.pages = null;
  if (this.element) this.element.tabPane = null;
  this.element = null;
};

function JSTabPage(AElement, ATabControl, AIndex, ATitleId) {
  this.element = AElement;
  this.element.tabPage = this;
  this.tabControl = ATabControl;
  this.index = AIndex;
  this.title = document.getElementById(ATitleId);
  var page = this;
  if (this.title) {
    this.title.onclick = function () {
      page.select();
    };
  }
}

JSTabPage.prototype.select = function () {
  this.tabControl.setSelectedIndex(this.index);
};

JSTabPage.prototype.copyStyle = function (ASuffix) {
  var holder = document.getElementById("STYLEHOLDER_" + this.tabControl.element.id + ASuffix);
  if (holder && this.title) this.title.style.cssText = holder.style.cssText;
};

JSTabPage.prototype.show = function () {
  this.copyStyle("_ACTIVE");
  this.element.style.display = "block";
};

JSTabPage.prototype.hide = function () {
  this.copyStyle("_INACTIVE");
  this.element.style.display = "none";
};

JSTabPage.prototype.dispose = function () {
  if (this.title) this.title.onclick = null;
  this.element.tabPage = null;
  this.title = null;
  this.element = null;
  this.tabControl = null;
};

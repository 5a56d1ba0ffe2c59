// Tree view: opens and closes branches of a tree in the page. The server writes one item record per item
// (AddTVItem: name, first child, next sibling) and calls InitTreeView with the tree's client object. The list of
// open items (",a,,b,") lives in the tree's hidden field (tree id + "status"), which goes back with the form.

function setCookie(AName, AValue) {
  var element = FindElem(AName);
  if (element) element.value = escape(AValue);
}

function getCookie(AName) {
  var element = FindElem(AName);
  if (!element || !element.value) return "";
  return unescape(element.value);
}

function AddTVItem(ATree, AName, AChilds, ANext) {
  this.State = false;
  this.Next = ANext;
  this.Childs = AChilds;
  this.Name = AName;
  this.Element = document.getElementById(AName);
  this.Tree = ATree;
}

function kvTreeStatusName(ATree) {
  return ATree.id + "status";
}

function kvTreeShow(AElement, AShow) {
  if (!AElement) return;
  AElement.style.visibility = AShow ? "visible" : "hidden";
  AElement.style.display = AShow ? "" : "none";
}

function kvTreeRoots(ATree) {
  var roots = [];
  for (var item = ATree.Items; item; item = item.Next) roots.push(item);
  return roots;
}

// The container as large as its root elements: first room for everything, then the measured size.
function kvTreeSize(ATree) {
  var container = ATree.TreeContainer;
  if (!container) return;
  container.style.width = "4096px";
  container.style.height = "4096px";
  var width = 0;
  var height = 0;
  var roots = kvTreeRoots(ATree);
  for (var i = 0; i < roots.length; i++) {
    var element = roots[i].Element;
    if (!element) continue;
    if (element.offsetWidth > width) width = element.offsetWidth;
    height += element.offsetHeight;
  }
  container.style.width = width + "px";
  container.style.height = height + "px";
}

function FindItem(AItem, AName) {
  for (var item = AItem; item; item = item.Next) {
    if (item.Name == AName) return item;
    var found = FindItem(item.Childs, AName);
    if (found) return found;
  }
  return null;
}

// Shows or hides the children of AItem, and below them the children of the open ones.
function kvTreeShowChilds(AItem, AShow) {
  for (var child = AItem.Childs; child; child = child.Next) {
    kvTreeShow(child.Element, AShow);
    if (child.Childs && child.State) kvTreeShowChilds(child, AShow);
  }
}

function kvTreeOpen(AName) {
  var item = FindItem(this.Items, AName);
  if (!item) return;
  item.State = true;
  var list = getCookie(kvTreeStatusName(this));
  if (list.indexOf("," + AName + ",") < 0) setCookie(kvTreeStatusName(this), list + "," + AName + ",");
  kvTreeShow(document.getElementById("plusImg_" + AName), false);
  kvTreeShow(document.getElementById("minusImg_" + AName), true);
  kvTreeShowChilds(item, true);
  kvTreeSize(this);
}

function kvTreeClose(AName) {
  var item = FindItem(this.Items, AName);
  if (!item) return;
  item.State = false;
  setCookie(kvTreeStatusName(this), getCookie(kvTreeStatusName(this)).replace("," + AName + ",", ""));
  kvTreeShow(document.getElementById("plusImg_" + AName), true);
  kvTreeShow(document.getElementById("minusImg_" + AName), false);
  kvTreeShowChilds(item, false);
  kvTreeSize(this);
}

function kvTreeMarkAll(AItem, AState) {
  for (var item = AItem; item; item = item.Next) {
    if (item.Childs) item.State = AState;
    kvTreeMarkAll(item.Childs, AState);
  }
}

function ExpandAll() {
  kvTreeMarkAll(this.Items, true);
}

function CloseAll() {
  kvTreeMarkAll(this.Items, false);
}

function FreeTree(AItem) {
  var item = AItem;
  while (item) {
    var next = item.Next;
    FreeTree(item.Childs);
    item.Childs = null;
    item.Next = null;
    item.Element = null;
    item.Tree = null;
    item = next;
  }
}

function KVTree_Release() {
  var previous = this.KVTreePreviousRelease;
  this.OpenTreeItem = null;
  this.CloseTreeItem = null;
  this.CloseAll = null;
  this.ExpandAll = null;
  FreeTree(this.Items);
  this.Items = null;
  this.TreeContainer = null;
  this.KVTreePreviousRelease = null;
  this.KVRelease = previous;
  if (previous) previous.call(this);
}

function InitTreeView(ATree, AContainerName) {
  ATree.OpenTreeItem = kvTreeOpen;
  ATree.CloseTreeItem = kvTreeClose;
  ATree.CloseAll = CloseAll;
  ATree.ExpandAll = ExpandAll;
  ATree.TreeContainer = document.getElementById(AContainerName);
  ATree.KVTreePreviousRelease = ATree.KVRelease;
  ATree.KVRelease = KVTree_Release;
  kvTreeMarkAll(ATree.Items, false);
  kvTreeSize(ATree);
  if (typeof CreateRect == "function") ATree.OriginalRect = CreateRect(ATree);
  var list = getCookie(kvTreeStatusName(ATree));
  var names = list.split(",");
  for (var i = 0; i < names.length; i++) {
    if (!names[i]) continue;
    var item = FindItem(ATree.Items, names[i]);
    if (item && item.Childs) item.State = true;
  }
}

// Menu: a bar of item tables with drop-down submenu tables. The server writes the tree of items (initMenu and
// addMenuItem inside "with" blocks); a click on the bar opens submenus, after which they follow the pointer; a leaf
// submits the menu's name with the item's id. 1.5 seconds after the pointer leaves, everything closes.

var moHorizontal = 0;
var moVertical = 1;

function getItemStyle() {
  if (this.ItemStyle) return this.ItemStyle;
  if (this.ParentMenu && this.ParentMenu.getItemStyle) return this.ParentMenu.getItemStyle();
  return "";
}

function getSelectedItemStyle() {
  if (this.SelectedItemStyle) return this.SelectedItemStyle;
  if (this.ParentMenu && this.ParentMenu.getSelectedItemStyle) return this.ParentMenu.getSelectedItemStyle();
  return "";
}

function findMenuItem(AId) {
  for (var i = 0; i < this.MenuItems.length; i++) {
    var item = this.MenuItems[i];
    if (item.id == AId) return item;
    var found = item.findMenuItem(AId);
    if (found) return found;
  }
  return null;
}

function getMainMenu() {
  var menu = this;
  while (menu.ParentMenu) menu = menu.ParentMenu;
  return menu;
}

function kvMenuPagePosition(AElement, AStop) {
  var x = 0;
  var y = 0;
  for (var e = AElement; e && e != AStop; e = e.offsetParent) {
    x += e.offsetLeft;
    y += e.offsetTop;
  }
  return {x: x, y: y};
}

function kvMenuShow(AElement, AShow) {
  if (!AElement) return;
  AElement.style.visibility = AShow ? "visible" : "hidden";
  AElement.style.display = AShow ? "" : "none";
}

// Shows the submenu table of AItem below it (horizontal parent) or to its right (vertical parent).
function kvMenuOpen(AItem) {
  var table = document.getElementById(AItem.id + "_table");
  if (!table) return;
  kvMenuShow(table, true);
  var at = kvMenuPagePosition(AItem, table.offsetParent);
  if (AItem.ParentMenu.MenuOrientation == moHorizontal) {
    table.style.left = at.x + "px";
    table.style.top = at.y + AItem.offsetHeight + "px";
  } else {
    table.style.left = at.x + AItem.offsetWidth + "px";
    table.style.top = at.y + "px";
  }
}

// Closes the chain of selections below AMenu.
function kvMenuUnwind(AMenu) {
  var item = AMenu.Selected;
  while (item) {
    item.className = item.getItemStyle();
    if (item.MenuItems.length > 0) kvMenuShow(document.getElementById(item.id + "_table"), false);
    var next = item.Selected;
    item.Selected = null;
    item = next;
  }
  AMenu.Selected = null;
}

function kvMenuSelects(AVisible) {
  var elements = document.getElementsByTagName("select");
  for (var i = 0; i < elements.length; i++) {
    var e = elements[i];
    if ((e.type != "select-one" && e.type != "select-multi") || !e.AutoHide) continue;
    if (!AVisible && e.KVHide) e.KVHide();
    else e.style.visibility = AVisible ? "visible" : "hidden";
  }
}

function kvMenuOver() {
  var main = this.getMainMenu();
  if (main.HideTimer) {
    clearTimeout(main.HideTimer);
    main.HideTimer = null;
  }
  var parent = this.ParentMenu;
  if (parent.Selected == this) return;
  if (!parent.Selected && main.ComboBoxHide) kvMenuSelects(false);
  kvMenuUnwind(parent);
  this.className = this.getSelectedItemStyle();
  parent.Selected = this;
  if (main.submenuvisble && this.MenuItems.length > 0) kvMenuOpen(this);
}

function kvMenuOut() {
  var main = this.getMainMenu();
  if (main.HideTimer) clearTimeout(main.HideTimer);
  main.HideTimer = setTimeout(function () { main.hideAll(); }, 1500);
}

function kvMenuClick() {
  var main = this.getMainMenu();
  var parent = this.ParentMenu;
  if (parent.Selected != this) kvMenuUnwind(parent);
  parent.Selected = this;
  this.className = parent.getSelectedItemStyle();
  if (parent == main) main.submenuvisble = true;
  if (this.MenuItems.length > 0) {
    kvMenuOpen(this);
    return false;
  }
  this.ValidClick = true;
  var name = main.id;
  var cut = name.indexOf("_menu");
  if (cut > 0) name = name.substring(0, cut);
  var result;
  if (typeof SubmitNextFile == "function") result = SubmitNextFile(name, this.id, false, "");
  else result = SubmitClickConfirm(name, this.id, false, "");
  main.hideAll();
  return result;
}

function hideAll() {
  kvMenuUnwind(this);
  if (this.ComboBoxHide) kvMenuSelects(true);
  this.submenuvisble = false;
  if (this.HideTimer) {
    clearTimeout(this.HideTimer);
    this.HideTimer = null;
  }
}

function CreateMenu(AId) {
  var menu = document.getElementById(AId);
  if (!menu) return null;
  menu.ItemStyle = menu.className;
  menu.SelectedItemStyle = "";
  menu.Selected = null;
  menu.ParentMenu = null;
  menu.MenuItems = [];
  menu.MenuOrientation = -1;
  menu.getItemStyle = getItemStyle;
  menu.getSelectedItemStyle = getSelectedItemStyle;
  menu.findMenuItem = findMenuItem;
  menu.getMainMenu = getMainMenu;
  menu.onmouseover = kvMenuOver;
  menu.onmouseout = kvMenuOut;
  menu.onclick = kvMenuClick;
  return menu;
}

function initMenu(AId) {
  var menu = CreateMenu(AId);
  if (!menu) return null;
  menu.submenuvisble = false;
  menu.hideAll = hideAll;
  menu.HideTimer = null;
  menu.onmouseover = null;
  menu.onmouseout = null;
  menu.onclick = null;
  return menu;
}

function addMenuItem(AItemId, AParentId) {
  var item = CreateMenu(AItemId);
  if (!item) return null;
  item.ParentMenu = document.getElementById(AParentId);
  item.ParentMenu.MenuItems.push(item);
  return item;
}

// Splitter grips of edge-aligned regions: dragging a grip resizes its region in the page, re-aligns the region's
// neighbours and writes the new position and size into the region's hidden field HTML name + "_data", which the next
// submit or asynchronous request posts.

var GSplitterInfo = null;

function kvSplitterGecko() {
  return typeof ns6 != "undefined" && ns6;
}

function kvSplitterScroll() {
  var body = document.body;
  var root = document.documentElement;
  return {
    Left: (body ? body.scrollLeft : 0) + (root ? root.scrollLeft : 0),
    Top: (body ? body.scrollTop : 0) + (root ? root.scrollTop : 0)
  };
}

function kvSplitterOverflowVisible(AElement) {
  var style = window.getComputedStyle ? window.getComputedStyle(AElement, null) : AElement.currentStyle;
  return !style || style.overflow == "visible";
}

function GripMouseDown(AEvent, AGripType) {
  var e = AEvent || window.event;
  var grip = e.target || e.srcElement;
  var element = grip.parentNode;
  var scroll = kvSplitterScroll();
  var info = {
    Element: element,
    GripType: AGripType,
    MouseX: e.clientX + scroll.Left,
    MouseY: e.clientY + scroll.Top,
    Overflow: element.style.overflow,
    OverflowX: element.style.overflowX,
    OverflowY: element.style.overflowY
  };
  if (kvSplitterGecko()) {
    var parent = element.offsetParent;
    var border = parent && !kvSplitterOverflowVisible(parent) ? parent.clientLeft || 0 : 0;
    var borderTop = parent && !kvSplitterOverflowVisible(parent) ? parent.clientTop || 0 : 0;
    info.Width = element.clientWidth;
    info.Height = element.clientHeight;
    info.Left = element.offsetLeft - border;
    info.Top = element.offsetTop - borderTop;
  } else {
    info.Width = element.offsetWidth;
    info.Height = element.offsetHeight;
    info.Left = element.offsetLeft;
    info.Top = element.offsetTop;
  }
  GSplitterInfo = info;
  if (document.addEventListener) {
    document.addEventListener("mousemove", kvSplitterMouseMove, true);
    document.addEventListener("mouseup", kvSplitterMouseUp, true);
  } else {
    document.attachEvent("onmousemove", kvSplitterMouseMove);
    document.attachEvent("onmouseup", kvSplitterMouseUp);
  }
  element.style.overflow = "hidden";
  if (e.preventDefault) e.preventDefault();
  return false;
}

// The new rectangle for a movement of (ADX, ADY); null when it would be too small or larger than the parent.
function kvSplitterRect(AInfo, ADX, ADY) {
  var left = AInfo.Left, top = AInfo.Top, width = AInfo.Width, height = AInfo.Height;
  var minimum = 5;
  switch (AInfo.GripType) {
    case "bottom":
      height = AInfo.Height + ADY;
      break;
    case "top":
      height = AInfo.Height - ADY;
      top = AInfo.Top + ADY;
      break;
    case "right":
      width = AInfo.Width + ADX;
      break;
    case "left":
      width = AInfo.Width - ADX;
      left = AInfo.Left + ADX;
      minimum = 3;
      break;
  }
  var parent = AInfo.Element.offsetParent || document.body;
  var vertical = AInfo.GripType == "top" || AInfo.GripType == "bottom";
  var size = vertical ? height : width;
  var limit = vertical ? parent.scrollHeight : parent.scrollWidth;
  if (size < minimum || size > limit) return null;
  return new Rect(left, top, width, height);
}

function kvSplitterMouseMove(AEvent) {
  var info = GSplitterInfo;
  if (!info) return true;
  var e = AEvent || window.event;
  var scroll = kvSplitterScroll();
  var rect = kvSplitterRect(info, e.clientX + scroll.Left - info.MouseX, e.clientY + scroll.Top - info.MouseY);
  if (!rect) return false;
  var element = info.Element;
  var object = window[element.id + "KVCL"] || element;
  if (object.SetRect) {
    object.SetRect(rect);
    object.UpdateRects(rect);
  } else {
    element.style.left = rect.Left + "px";
    element.style.top = rect.Top + "px";
    element.style.width = rect.Width + "px";
    element.style.height = rect.Height + "px";
  }
  if (object.Owner && object.Owner.UpdateRects && object.Owner.Rect) object.Owner.UpdateRects(object.Owner.Rect);
  if (kvSplitterGecko() && typeof removeNS6SCDeadLock == "function") removeNS6SCDeadLock(element);
  var field = document.getElementById(element.id + "_data");
  if (field) {
    var vertical = info.GripType == "top" || info.GripType == "bottom";
    if (typeof GIsPartialUpdate != "undefined" && GIsPartialUpdate) {
      field.value = "";
    } else {
      field.value = vertical ? element.offsetTop + "," + element.offsetHeight : element.offsetLeft + "," + element.offsetWidth;
    }
  }
  if (e.preventDefault) e.preventDefault();
  return false;
}

function kvSplitterMouseUp(AEvent) {
  var info = GSplitterInfo;
  if (!info) return true;
  info.Element.style.overflow = info.Overflow;
  if (info.OverflowX) info.Element.style.overflowX = info.OverflowX;
  if (info.OverflowY) info.Element.style.overflowY = info.OverflowY;
  if (document.removeEventListener) {
    document.removeEventListener("mousemove", kvSplitterMouseMove, true);
    document.removeEventListener("mouseup", kvSplitterMouseUp, true);
  } else {
    document.detachEvent("onmousemove", kvSplitterMouseMove);
    document.detachEvent("onmouseup", kvSplitterMouseUp);
  }
  GSplitterInfo = null;
  return false;
}

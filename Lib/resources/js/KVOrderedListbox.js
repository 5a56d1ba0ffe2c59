// The ordered list box: moves the selected entries of a select up or down and keeps the control's hidden field
// up to date with every entry's value in the new order, the selected ones marked with "*".

function kvOrderedElement(AName) {
  var found = null;
  LocateElement(AName, null, function (AElement) { if (!found) found = AElement; });
  if (!found && typeof FindElem == "function") found = kvFirst(FindElem(AName));
  return found;
}

// Writes the order into every field of that name (the control's own and the page form's copy).
function GetOrderedListValues(ASelect, AHiddenName) {
  var text = "";
  for (var i = 0; i < ASelect.options.length; i++) {
    var option = ASelect.options[i];
    text += (option.selected ? "*" : "") + option.value + ";";
  }
  var fields = document.getElementsByName(AHiddenName);
  for (var j = 0; j < fields.length; j++) fields[j].value = text;
  // The field is written here, not by the user: marked changed, so that the next callback carries it.
  if (typeof AddChangedControl == "function") AddChangedControl(AHiddenName);
}

// Whether some selected option has a neighbour in ADirection (1: up, -1: down) that is not selected.
function CanMove(ASelect, ADirection) {
  var options = ASelect.options;
  var count = options.length;
  for (var k = 0; k < count; k++) {
    var i = ADirection == 1 ? k : count - 1 - k;
    var j = i - ADirection;
    if (options[i].selected && j >= 0 && j < count && !options[j].selected) return true;
  }
  return false;
}

function DoOrderedListClick(ASelect, AUpName, ADownName, AHiddenName) {
  var up = kvOrderedElement(AUpName);
  var down = kvOrderedElement(ADownName);
  if (down) down.disabled = !CanMove(ASelect, -1);
  if (up) up.disabled = !CanMove(ASelect, 1);
  GetOrderedListValues(ASelect, AHiddenName);
}

function MoveOrderedListItem(ADirection, ASelectName, AUpName, ADownName, AHiddenName) {
  var select = kvOrderedElement(ASelectName);
  if (!select) return;
  var options = select.options;
  var count = options.length;
  for (var k = 0; k < count; k++) {
    var i = ADirection == 1 ? k : count - 1 - k;
    var j = i - ADirection;
    if (!options[i].selected || j < 0 || j >= count || options[j].selected) continue;
    var moving = new Option(options[i].text, options[i].value);
    var other = new Option(options[j].text, options[j].value);
    options[j] = moving;
    options[i] = other;
    options[j].selected = true;
    options[i].selected = false;
  }
  DoOrderedListClick(select, AUpName, ADownName, AHiddenName);
  GetOrderedListValues(select, AHiddenName);
}

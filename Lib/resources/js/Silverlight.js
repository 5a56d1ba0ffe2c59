// The player support script the player controls call. Browsers no longer run the player plug-in, so this stand-in
// only builds the element the plug-in would fill: an OBJECT of the player's type inside the parent element, carrying
// the source and the settings as attributes and a note as its fallback content, so the page stays whole and the
// element can be inspected.
var Silverlight = {
  // The note shown where the player would be.
  unavailableText: "This player needs a browser plug-in that this browser does not run.",

  createObjectEx: function (AParams) {
    var parent = AParams.parentElement;
    if (!parent) return null;
    var properties = AParams.properties || {};
    var player = document.createElement("object");
    // The parent element carries the control's id already; the player names it without taking it again.
    player.setAttribute("data-id", AParams.id || "");
    player.type = "application/x-silverlight";
    player.setAttribute("data-source", AParams.source || "");
    for (var name in properties) {
      if (Object.prototype.hasOwnProperty.call(properties, name)) player.setAttribute("data-" + name.toLowerCase(), String(properties[name]));
    }
    if (properties.width) player.style.width = properties.width + "px";
    if (properties.height) player.style.height = properties.height + "px";
    if (properties.background) player.style.background = properties.background;
    player.appendChild(document.createTextNode(Silverlight.unavailableText));
    parent.appendChild(player);
    return player;
  }
};

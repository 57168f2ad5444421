// Script prelude: the library put in front of every script of a data-entry form.
// $("#FIELD") wraps the control of a field; action opens objects, fills the pick
// list, moves in the form's table and keeps global variables; alert, prompt and
// window behave as in a web browser; helpers work on colours, strings and dates.
// The host is reached through Host.Call(name, ...), which runs a host function
// and answers with a text, Host.Set(target, event, handler), which registers an
// event handler, and Form, the form, whose controls are its properties named
// "_" + field name (Form._CITY.Left). Error line numbers count the whole text
// run, this prelude and then the form's script: the prelude has exactly 321
// lines, the last two empty, so a form's script starts on line 322.

// ---- Browser-style functions ------------------------------------------------
// Shows msg in an information box ("#10" breaks the line) until it is closed.
function alert(msg) {
    Host.Alert(msg === undefined ? "" : msg);
}

// Asks for a text, preset with def: the text entered, or empty text on Cancel.
function prompt(msg, def) {
    return Host.Call("prompt", msg === undefined ? "" : msg, def === undefined ? "" : def);
}

// The browser's window object, as far as form scripts use it.
var window = { alert: alert, prompt: prompt };

// True unless value is undefined (a missing argument, an unknown member).
function isDefined(value) {
    return typeof value !== "undefined";
}

// The plain text of an HTML text: tags and scripts dropped, entities decoded.
function HTML2Text(html) {
    return Host.Call("HTML2Text", html);
}

// ---- Colours ----------------------------------------------------------------
// Scripts write colours the HTML way, "#RRGGBB"; controls hold the number
// 0x00BBGGRR, red in the low byte.

// "#RRGGBB" -> the text "0xBBGGRR", letter case kept, as the host reads numbers.
function HTML2Color(color) {
    var s = String(color);
    return "0x" + s.substr(5, 2) + s.substr(3, 2) + s.substr(1, 2);
}

// A colour 0x00BBGGRR (a number, or a text holding one) -> "#rrggbb", low 24 bits;
// a negative value (a system colour) or anything not a number gives an empty text.
function color2HTML(color) {
    var n = typeof color === "number" ? color : /\S/.test(String(color)) ? Number(color) : NaN;
    if (!isFinite(n) || n < 0)
        return "";
    var hex = ("00000" + (Math.floor(n) % 0x1000000).toString(16)).slice(-6);
    return "#" + hex.substr(4, 2) + hex.substr(2, 2) + hex.substr(0, 2);
}

// ---- Control wrapper --------------------------------------------------------
// A control of the form, reached the jQuery way. objectId is the control's
// name: the id with its first "#" replaced by "_" ("#CITY" -> "_CITY", the
// control of field CITY); an id without "#" is used as it is.
function EmuleJQuery(id) {
    this.objectId = String(id).replace("#", "_");
}

// The host keeps a handler as the body of its source text: what lies between
// the first "{" and the last character. A function goes as it is; a text of
// statements is put between braces first so that it survives whole; no handler
// removes the registration. A handler runs later as a script of its own: no
// arguments, none of the variables of the script that registered it.
EmuleJQuery.handler = function (func) {
    if (typeof func === "function")
        return func;
    return "function () {\r\n" + (func === undefined || func === null ? "" : func) + "\r\n}";
};

// Event handlers of the control: click, dblclick, mouseover and mouseleave.
["click", "dblclick", "mouseover", "mouseleave"].forEach(function (event) {
    EmuleJQuery.prototype[event] = function (func) {
        Host.Set(this.objectId, event, EmuleJQuery.handler(func));
    };
});

// Reads or writes a property of the control:
//   css("color"[, "#RRGGBB"])       the font colour; a read gives "#rrggbb"
//   css("background-color"[, c])    the property Color; a value is written
//                                   "#RRGGBB", a read gives the number
//   css("x"[, v]), css("y"[, v])    the properties Left and Top
//   css(name[, v])                  any other property, letter case ignored
//                                   ("visible", "Caption", "Width" ...)
// A value is never run as code: numbers and booleans are written as they
// are, and so is a text holding one; a text in quotes is written without
// them (css("Caption", "'Total'")); any other text as it is. Without a value
// the property is read into the global gvalue and returned; "visible" reads
// as the text "True" or "False".
EmuleJQuery.prototype.css = function (style, value) {
    var given = value !== undefined;
    if (style === "color") {
        if (!given)
            return color2HTML(Host.Call("getColor", this.objectId));
        Host.Call("setColor", this.objectId, HTML2Color(value));
        return;
    }
    if (style === "background-color") {
        style = "Color";
        if (given)
            value = HTML2Color(value);
    } else if (style === "x") {
        style = "left";
    } else if (style === "y") {
        style = "top";
    }
    // Reached by its names ("font.color": a property of a property), never
    // through a text that is evaluated.
    var names = String(style).split("."), owner = Form[this.objectId], i;
    for (i = 0; i < names.length - 1; i++)
        owner = owner[names[i]];
    if (given)
        return void (owner[names[i]] = EmuleJQuery.literal(value));
    gvalue = owner[names[i]];
    return style === "font.color" ? (gvalue = color2HTML(gvalue)) : gvalue;
};

// What a value given to css stands for (see above).
EmuleJQuery.literal = function (value) {
    var s = String(value).replace(/^\s+|\s+$/g, ""), q = /^'((?:[^'\\]|\\.)*)'$|^"((?:[^"\\]|\\.)*)"$/.exec(s);
    if (typeof value !== "string")
        return value;
    if (/^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$|^0[xX][0-9a-fA-F]+$/.test(s))
        return Number(s);
    if (s === "true" || s === "false")
        return s === "true";
    return q ? (q[1] !== undefined ? q[1] : q[2]).replace(/\\(.)/g, "$1") : value;
};

// attr("src", url) loads the picture at url (an http:// address) into the
// control's field; other attributes do nothing.
EmuleJQuery.prototype.attr = function (attr, value) {
    if (attr === "src")
        Host.Call("loadImage", this.objectId.substr(1), value);
};

// val() reads the control's value as a text: its field's value, or the
// caption of a label or button. val(value) writes it; val(null) clears it.
EmuleJQuery.prototype.val = function (value) {
    if (value === undefined)
        return Host.Call("getValue", this.objectId);
    Host.Call("setValue", this.objectId, value === null ? "" : value);
};

// The last property value that css read.
var gvalue;

// $("#FIELD") -> the wrapper of the control of field FIELD.
function $(id) {
    return new EmuleJQuery(id);
}

// ---- Actions ----------------------------------------------------------------
// The host answers with texts: a count comes back as a text ("3" + 1 is "31").
function Action() {
}

// Open the form, view or report of the given object key.
Action.prototype.showForm = function (form) { Host.Call("showForm", form); };
Action.prototype.showView = function (view) { Host.Call("showView", view); };
Action.prototype.showReport = function (report) { Host.Call("showReport", report); };

// Shows or hides the control of field obj (true or false); reads whether shown.
Action.prototype.setDisplay = function (obj, value) { $("#" + obj).css("visible", value); };
Action.prototype.getDisplay = function (obj) {
    return String($("#" + obj).css("visible")).toLowerCase() === "true";
};

// A web page's body (empty on failure); opening an address or a document.
Action.prototype.getHTTP = function (url) { return Host.Call("getHTTP", url); };
Action.prototype.gotoURL = function (url) { Host.Call("gotoURL", url); };

// The shared pick list: clear it; add an entry (title shown, value kept);
// show it under a window title (answers the chosen value, or an empty text);
// look for a title (letter case counts); count its entries (as a text).
Action.prototype.pickListClear = function () { Host.Call("pickListClear"); };
Action.prototype.pickListAdd = function (title, val) { Host.Call("pickListAdd", title, val); };
Action.prototype.pickListShow = function (title) { return Host.Call("pickListShow", title); };
Action.prototype.pickListExist = function (item) {
    return Host.Call("pickListExist", item) === "true";
};
Action.prototype.pickListCount = function () { return Host.Call("pickListCount"); };

// Runs func whenever the form's table meets evt: "ON_EDIT", "ON_INSERT",
// "ON_DELETE", "ON_POST" or "ON_DATA_CHANGE" (handlers as for click).
Action.prototype.onDatasetEvent = function (evt, func) {
    Host.Set("DATASET", evt, EmuleJQuery.handler(func));
};

// Moves in or changes the form's table: "FIRST", "NEXT", "PREVIOUS", "LAST",
// "EDIT", "INSERT", "POST", "DELETE", "GOTO" (param: records to move on from
// the first) or "SEEK" (param: the key in the current index).
Action.prototype.doDataset = function (action, param) {
    Host.Call("doDataset", action, param === undefined ? "" : param);
};

// True when the table is at its start ("FIRST") or at its end ("LAST").
Action.prototype.stateDataset = function (state) {
    return Host.Call("stateDataset", state) === "true";
};

// Global variables, shared by every form while the program runs. Names ignore
// letter case; an empty value removes the variable.
Action.prototype.getGlobalVar = function (varname) { return Host.Call("getGlobalVar", varname); };
Action.prototype.setGlobalVar = function (varname, value) {
    Host.Call("setGlobalVar", varname, value);
    return "";
};

var action = new Action();

// ---- String helpers ---------------------------------------------------------
// The string without white space at either end.
String.prototype.trim = function () {
    return String(this).replace(/^\s+|\s+$/g, "");
};

// Replaces the first occurrence of stringToFind until none is left ("aaaa" with
// "aa" -> "a" gives "a"). An empty stringToFind changes nothing; a stringToReplace
// holding it replaces each occurrence once ("a'b", "'" -> "''" gives "a''b"); a text
// growing without end raises a RangeError. RegExp or replacer: the built-in method.
String.prototype.replaceAll = (function (builtIn) {
    return function (stringToFind, stringToReplace) {
        if (stringToFind instanceof RegExp || typeof stringToReplace === "function")
            return builtIn.call(this, stringToFind, stringToReplace);
        var s = String(this), find = String(stringToFind), repl = String(stringToReplace);
        if (find === "")
            return s;
        if (repl.indexOf(find) >= 0)
            return s.split(find).join(repl);
        var limit = 16 * s.length + 16384, at = s.indexOf(find);
        while (at >= 0) {
            s = s.substr(0, at) + repl + s.substr(at + find.length);
            if (s.length > limit)
                throw new RangeError("replaceAll: the text keeps growing");
            // The text before the replaced part held no occurrence: the next
            // one starts at most find.length - 1 characters before the new text.
            at = s.indexOf(find, Math.max(0, at - find.length + 1));
        }
        return s;
    };
})(String.prototype.replaceAll);

// The text after (before) the first occurrence of toFind; empty when none.
String.prototype.textAfter = function (toFind) {
    var s = String(this), find = String(toFind), at = s.indexOf(find);
    return at < 0 ? "" : s.substr(at + find.length);
};
String.prototype.textBefore = function (toFind) {
    var s = String(this), at = s.indexOf(String(toFind));
    return at < 0 ? "" : s.substr(0, at);
};

// The text of the first element tag: after "<tag" and its first ">" (so
// attributes are skipped), up to "</tag>"; empty when the tag is not found.
// A tag name that starts another one ("b", "body") finds the first of both.
String.prototype.tagValue = function (tag) {
    var s = String(this).textAfter("<" + tag);
    return s === "" ? "" : s.textAfter(">").textBefore("</" + tag + ">");
};

// The string in lower case with accented letters folded (a with any accent -> a,
// ae ligature -> ae, c cedilla -> c, e i o u n y likewise, oe ligature -> oe).
String.prototype.noAccents = function () {
    return String(this).toLowerCase()
        .replace(/[\u00e0\u00e1\u00e2\u00e3\u00e4\u00e5]/g, "a").replace(/\u00e6/g, "ae")
        .replace(/\u00e7/g, "c").replace(/[\u00e8\u00e9\u00ea\u00eb]/g, "e")
        .replace(/[\u00ec\u00ed\u00ee\u00ef]/g, "i").replace(/\u00f1/g, "n")
        .replace(/[\u00f2\u00f3\u00f4\u00f5\u00f6]/g, "o").replace(/\u0153/g, "oe")
        .replace(/[\u00f9\u00fa\u00fb\u00fc]/g, "u").replace(/[\u00fd\u00ff]/g, "y");
};

// ---- Date helpers -----------------------------------------------------------
// A new date at local midnight read from src, "yyyy-mm-dd" or "dd/mm/yyyy" (months
// from 1, parts read from their leading digits, years as written); a text without
// "-" or "/", a bad part or a day that does not exist gives back the date itself.
Date.prototype.encode = function (src) {
    var s = String(src), ymd = s.indexOf("-") >= 0;
    if (!ymd && s.indexOf("/") < 0)
        return this;
    var p = s.split(ymd ? "-" : "/").map(function (t) {
        return /^\s*\d/.test(t) ? parseInt(t, 10) : NaN;
    });
    var y = p[ymd ? 0 : 2], m = p[1], d = p[ymd ? 2 : 0], date = new Date(2000, 0, 1);
    date.setFullYear(y, m - 1, d);
    // A part that is missing or unreadable, or a day the month lacks, fails here.
    if (date.getFullYear() !== y || date.getMonth() !== m - 1 || date.getDate() !== d)
        return this;
    return date;
};

// fmt with its tokens replaced by the date's parts: "dd" day, "mm" month (01
// to 12), "yyyy" year, "hh" hour (00 to 23), "nn" minutes, "ss" seconds; other
// text stays: "dd/mm/yyyy hh:nn:ss" gives for example "05/03/2021 07:04:09".
Date.prototype.format = function (fmt) {
    var two = function (n) { return (n < 10 ? "0" : "") + n; };
    return String(fmt).replaceAll("dd", two(this.getDate()))
        .replaceAll("mm", two(this.getMonth() + 1))
        .replaceAll("yyyy", String(this.getFullYear()))
        .replaceAll("hh", two(this.getHours())).replaceAll("nn", two(this.getMinutes()))
        .replaceAll("ss", two(this.getSeconds()));
};

// ---- Colour from percentages ------------------------------------------------
// "#rrggbb" from red, green and blue in percent, each read as a number (else 0),
// kept within 0..100, multiplied by 2.55 and rounded: colour_rgb(100, 50, 0)
// gives "#ff7f00" (in floating point 50 * 2.55 is just below 127.5).
function colour_rgb(r, g, b) {
    var pair = function (v) {
        var n = Number(v);
        n = Math.round(Math.min(100, Math.max(0, isNaN(n) ? 0 : n)) * 2.55);
        return (n < 16 ? "0" : "") + n.toString(16);
    };
    return "#" + pair(r) + pair(g) + pair(b);
}



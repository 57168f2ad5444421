// SpiderMonkey's rooted values register their own address with the context,
// which GCC 12 takes for a dangling pointer.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

#include <js/CallArgs.h>
#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/GlobalObject.h>
#include <js/LocaleSensitive.h>
#include <js/PropertyAndElement.h>
#include <js/Realm.h>
#include <js/SourceText.h>
#include <js/String.h>
#include <jsapi.h>

#include "UJScriptCompat.h"
#include "UJScriptGlobal.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Globals that JScript has and SpiderMonkey lacks, each made from a short
// script when a script first names it.
struct TExtraGlobal {
    const char* Name;
    const char* Source; // an expression giving the value
};

const std::string kVersionSources[] = {
    "(function ScriptEngine() { return 'JScript'; })",
    "(function ScriptEngineMajorVersion() { return " + std::to_string(kJScriptMajorVersion) +
        "; })",
    "(function ScriptEngineMinorVersion() { return " + std::to_string(kJScriptMinorVersion) +
        "; })",
    "(function ScriptEngineBuildVersion() { return " + std::to_string(kJScriptBuildVersion) +
        "; })",
};

const char kVBArraySource[] = R"js((function () {
  var state = Symbol('VBArray');
  function VBArray(safeArray) {
    if (!(this instanceof VBArray)) return new VBArray(safeArray);
    var data = safeArray instanceof VBArray ? safeArray[state] : safeArray;
    if (!Array.isArray(data)) throw new TypeError('VBArray expected');
    Object.defineProperty(this, state, { value: data });
  }
  function level(a, dimension) {
    for (var k = 1; k < (dimension || 1); k++) a = a[0];
    if (!Array.isArray(a)) throw new RangeError('Subscript out of range');
    return a;
  }
  VBArray.prototype.dimensions = function () {
    var n = 0;
    for (var a = this[state]; Array.isArray(a); a = a[0]) n++;
    return n;
  };
  VBArray.prototype.lbound = function (dimension) { level(this[state], dimension); return 0; };
  VBArray.prototype.ubound = function (dimension) { return level(this[state], dimension).length - 1; };
  VBArray.prototype.getItem = function () {
    var a = this[state];
    for (var k = 0; k < arguments.length; k++) a = a[arguments[k]];
    return a;
  };
  VBArray.prototype.toArray = function () {
    var out = [];
    (function flat(a) { for (var k = 0; k < a.length; k++) Array.isArray(a[k]) ? flat(a[k]) : out.push(a[k]); })(this[state]);
    return out;
  };
  return VBArray;
})())js";

// Date.prototype.getVarDate: JScript's date for automation objects, which
// hosts read as text in the system's short format. Here a copy of the date
// that reads as "05/03/2021 07:04:09" ("05/03/2021" at midnight), so that a
// date handed to the host this way is read back as the same day.
const char kGetVarDateSource[] = R"js((function (P) {
  Object.defineProperty(P, 'getVarDate', { writable: true, configurable: true,
    value: function getVarDate() {
      var d = new Date(this.getTime());
      var text = d.toLocaleDateString() +
        (d.getHours() || d.getMinutes() || d.getSeconds() ? ' ' + d.toLocaleTimeString() : '');
      Object.defineProperty(d, 'toString', { value: function toString() { return text; } });
      return d;
    } });
})(Date.prototype))js";

const TExtraGlobal kExtras[] = {
    {"ScriptEngine", kVersionSources[0].c_str()},
    {"ScriptEngineMajorVersion", kVersionSources[1].c_str()},
    {"ScriptEngineMinorVersion", kVersionSources[2].c_str()},
    {"ScriptEngineBuildVersion", kVersionSources[3].c_str()},
    {"VBArray", kVBArraySource},
};

const TExtraGlobal* ExtraNamed(JS::PropertyKey id) {
    if (!id.isAtom())
        return nullptr;
    for (const TExtraGlobal& extra : kExtras) {
        if (JS_LinearStringEqualsAscii(id.toLinearString(), extra.Name))
            return &extra;
    }
    return nullptr;
}

bool Evaluate(JSContext* cx, const char* source, JS::MutableHandleValue result) {
    JS::CompileOptions options(cx);
    options.setFileAndLine("jscript", 1);
    JS::SourceText<mozilla::Utf8Unit> text;
    if (!text.init(cx, source, std::strlen(source), JS::SourceOwnership::Borrowed))
        return false;
    return JS::Evaluate(cx, options, text, result);
}

// Date.prototype.getYear as JScript counts: year - 1900 for the years of the
// twentieth century, the full year for every other.
bool DateGetYear(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JS::RootedObject self(cx, JS::ToObject(cx, args.thisv()));
    if (!self)
        return false;
    JS::RootedValue year(cx);
    if (!JS_CallFunctionName(cx, self, "getFullYear", JS::HandleValueArray::empty(), &year))
        return false;
    const double y = year.isNumber() ? year.toNumber() : std::nan("");
    args.rval().setNumber(y >= 1900 && y < 2000 ? y - 1900 : y);
    return true;
}

bool ErrorGetDescription(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (!args.thisv().isObject()) {
        args.rval().setUndefined();
        return true;
    }
    JS::RootedObject self(cx, &args.thisv().toObject());
    return JS_GetProperty(cx, self, "message", args.rval());
}

bool ErrorSetDescription(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    if (!args.thisv().isObject())
        return true;
    JS::RootedObject self(cx, &args.thisv().toObject());
    return JS_SetProperty(cx, self, "message", args.get(0));
}

bool PatchDatePrototype(JSContext* cx, JS::HandleObject global) {
    JS::RootedValue ctor(cx);
    if (!JS_GetProperty(cx, global, "Date", &ctor) || !ctor.isObject())
        return false;
    JS::RootedObject date(cx, &ctor.toObject());
    JS::RootedValue proto(cx);
    if (!JS_GetProperty(cx, date, "prototype", &proto) || !proto.isObject())
        return false;
    JS::RootedObject prototype(cx, &proto.toObject());
    JS::RootedValue ignored(cx);
    return JS_DefineFunction(cx, prototype, "getYear", DateGetYear, 0, 0) &&
           Evaluate(cx, kGetVarDateSource, &ignored);
}

bool ResolveGlobal(JSContext* cx, JS::HandleObject global, JS::HandleId id, bool* resolved) {
    if (!JS_ResolveStandardClass(cx, global, id, resolved))
        return false;
    if (*resolved) {
        if (id.isAtom() && JS_LinearStringEqualsAscii(id.toLinearString(), "Date"))
            return PatchDatePrototype(cx, global);
        return true;
    }
    const TExtraGlobal* extra = ExtraNamed(id);
    if (!extra)
        return true;
    JS::RootedValue value(cx);
    if (!Evaluate(cx, extra->Source, &value) ||
        !JS_DefinePropertyById(cx, global, id, value, JSPROP_RESOLVING))
        return false;
    *resolved = true;
    return true;
}

bool MayResolveGlobal(const JSAtomState& names, jsid id, JSObject* maybeGlobal) {
    return JS_MayResolveStandardClass(names, id, maybeGlobal) || ExtraNamed(id) != nullptr;
}

} // namespace

const JSClassOps kJScriptGlobalClassOps = {
    nullptr,                        // addProperty
    nullptr,                        // delProperty
    nullptr,                        // enumerate
    JS_NewEnumerateStandardClasses, // newEnumerate
    ResolveGlobal,                  // resolve
    MayResolveGlobal,               // mayResolve
    nullptr,                        // finalize
    nullptr,                        // call
    nullptr,                        // construct
    JS_GlobalObjectTraceHook,       // trace
};

bool InitJScriptGlobal(JSContext* cx, JSObject* globalObject) {
    // Dates and numbers read as text (toLocaleDateString, toLocaleString ...)
    // follow the French conventions, as on the machines the scripts were
    // written for, whatever the system's locale: "05/03/2021 07:04:09", "1 234,5".
    static JSRuntime* frenchRuntime = nullptr;
    if (JS_GetRuntime(cx) != frenchRuntime) {
        if (!JS_SetDefaultLocale(JS_GetRuntime(cx), "fr-FR"))
            return false;
        frenchRuntime = JS_GetRuntime(cx);
    }
    JS::RootedObject global(cx, globalObject);
    // Errors thrown by the engine itself reach Error.prototype without the
    // script naming Error, so "description" is put there at once.
    JS::RootedObject errorPrototype(cx, JS::GetRealmErrorPrototype(cx));
    if (!errorPrototype)
        return false;
    return JS_DefineProperty(cx, errorPrototype, "description", ErrorGetDescription,
                             ErrorSetDescription, 0);
}

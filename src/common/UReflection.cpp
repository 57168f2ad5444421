/*
 * Gives scripts access to objects by name through Qt's meta-object system. Components are found by
 * a case-insensitive depth-first walk that does not enter objects marked as windows. Properties
 * are found by name in any case. Geometry parts, caption, hint, text, name and a dynamic tag are
 * mapped onto Qt properties, with registered providers as a last resort. A TPublishedProperty
 * remembers how it was found, and Read and Write go through that same mapping, converting text to
 * numbers or lines on writes. SetPropertyPath walks dotted paths through object-valued properties.
 */
#include "UReflection.h"

#include <QMetaObject>
#include <QRect>
#include <QRegularExpression>
#include <list>

namespace {

const char kWindowMarker[] = "orvWindow";
const char kTagProperty[] = "orvTag";

// Only a to z are folded to upper case; other letters must match exactly, so 'é' and 'É' differ.
bool SameNameIgnoringAsciiCase(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= u'a' && x <= u'z')
            x -= 32;
        if (y >= u'a' && y <= u'z')
            y -= 32;
        if (x != y)
            return false;
    }
    return true;
}

// Depth-first over the children, not entering other windows.
QObject* FindIn(const QObject* parent, const QString& name) {
    // A matching window is returned itself, but its own children are not searched.
    for (QObject* child : parent->children()) {
        if (SameNameIgnoringAsciiCase(child->objectName(), name))
            return child;
        if (IsWindowObject(child))
            continue;
        if (QObject* found = FindIn(child, name))
            return found;
    }
    return nullptr;
}

void CollectIn(const QObject* parent, QObjectList& out) {
    // A window below is listed, but its children are not.
    for (QObject* child : parent->children()) {
        out.append(child);
        if (!IsWindowObject(child))
            CollectIn(child, out);
    }
}

QMetaProperty FindMetaProperty(const QObject* object, const QString& name) {
    const QMetaObject* meta = object->metaObject();
    // Most derived class first, so that a class's own property wins over a
    // base-class property of the same name in another letter case.
    for (int i = meta->propertyCount() - 1; i >= 0; --i) {
        const QMetaProperty p = meta->property(i);
        if (QString::compare(QLatin1String(p.name()), name, Qt::CaseInsensitive) == 0)
            return p;
    }
    return {};
}

QMetaProperty ExactMetaProperty(const QObject* object, const char* name) {
    const int index = object->metaObject()->indexOfProperty(name);
    return index >= 0 ? object->metaObject()->property(index) : QMetaProperty();
}

// Any pointer-to-QObject type is Object, whatever its class; unlisted types such as double are
// Other.
TPublishedProperty::TKind KindOf(const QMetaProperty& p) {
    const QMetaType type = p.metaType();
    if (type.flags() & QMetaType::PointerToQObject)
        return TPublishedProperty::TKind::Object;
    switch (type.id()) {
    case QMetaType::QString:
        return TPublishedProperty::TKind::Text;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return TPublishedProperty::TKind::Integer;
    case QMetaType::Bool:
        return TPublishedProperty::TKind::Boolean;
    case QMetaType::QStringList:
        return TPublishedProperty::TKind::Lines;
    default:
        return TPublishedProperty::TKind::Other;
    }
}

std::list<TPropertyProvider>& Providers() {
    // A std::list keeps each provider at a fixed address, so the pointers stored in
    // TPublishedProperty stay valid when more providers are registered.
    static std::list<TPropertyProvider> providers;
    return providers;
}

} // namespace

void RegisterPublishedProperty(const TPropertyProvider& provider) {
    // Names match regardless of case; registering a name again overwrites the earlier provider in
    // place, so properties found earlier see the new one.
    for (TPropertyProvider& known : Providers())
        if (qstricmp(known.Name, provider.Name) == 0) {
            known = provider;
            return;
        }
    Providers().push_back(provider);
}

void MarkAsWindow(QObject* window) {
    window->setProperty(kWindowMarker, true);
}

// An object never marked has no such property, and the invalid value reads as false.
bool IsWindowObject(const QObject* object) {
    return object->property(kWindowMarker).toBool();
}

QObject* FindOwnedComponent(const QObject* window, const QString& name) {
    // A null window or an empty name finds nothing.
    if (!window || name.isEmpty())
        return nullptr;
    return FindIn(window, name);
}

QObjectList OwnedComponents(const QObject* window) {
    QObjectList out;
    if (window)
        CollectIn(window, out);
    return out;
}

TPublishedProperty FindPublishedProperty(const QObject* object, const QString& name) {
    TPublishedProperty result;
    if (!object || name.isEmpty())
        return result;
    using TAlias = TPublishedProperty::TAlias;
    const QString upper = name.toUpper();
    // Qt's own x, y, width and height are read-only: the bounds are published
    // as parts of the geometry instead.
    const QMetaProperty geometry = ExactMetaProperty(object, "geometry");
    // Left, Top, Width and Height go to the geometry only when the object has a QRect geometry;
    // otherwise they are looked up like any other name.
    const bool bounds =
        (upper == u"LEFT" || upper == u"TOP" || upper == u"WIDTH" || upper == u"HEIGHT") &&
        geometry.isValid() && geometry.metaType() == QMetaType::fromType<QRect>();
    if (!bounds) {
        // A real property of that name, in any letter case, comes before every alias below.
        if (QMetaProperty p = FindMetaProperty(object, name); p.isValid()) {
            result.m_meta = p;
            result.m_name = QLatin1String(p.name());
            result.m_kind = KindOf(p);
            return result;
        }
    }
    // Sets the result only when the Qt property exists, so callers test IsValid before trying the
    // next candidate.
    auto alias = [&](const char* published, const char* qtName) {
        const QMetaProperty p = ExactMetaProperty(object, qtName);
        if (p.isValid()) {
            result.m_meta = p;
            result.m_name = QLatin1String(published);
            result.m_kind = KindOf(p);
        }
    };
    if (upper == u"CAPTION") {
        // A window's caption is its title; a control's caption its text.
        if (IsWindowObject(object))
            alias("Caption", "windowTitle");
        // When the window title is not found, every object then tries text, then title, then
        // windowTitle.
        if (!result.IsValid())
            alias("Caption", "text");
        if (!result.IsValid())
            alias("Caption", "title");
        if (!result.IsValid())
            alias("Caption", "windowTitle");
    } else if (upper == u"HINT") {
        alias("Hint", "toolTip");
    } else if (upper == u"TEXT") {
        alias("Text", "plainText");
    } else if (upper == u"NAME") {
        alias("Name", "objectName");
    } else if (upper == u"TAG") {
        // Tag has no Qt property behind it; it reads and writes a dynamic property on the object.
        result.m_name = QStringLiteral("Tag");
        result.m_kind = TPublishedProperty::TKind::Integer;
        result.m_alias = TAlias::Tag;
    } else if (bounds) {
        {
            result.m_meta = geometry;
            result.m_kind = TPublishedProperty::TKind::Integer;
            static const struct {
                const char16_t* upper;
                const char* name;
                TAlias alias;
            } parts[] = {{u"LEFT", "Left", TAlias::GeometryLeft},
                         {u"TOP", "Top", TAlias::GeometryTop},
                         {u"WIDTH", "Width", TAlias::GeometryWidth},
                         {u"HEIGHT", "Height", TAlias::GeometryHeight}};
            // Picks the name and part for the requested bound; all four share the one geometry
            // property.
            for (const auto& part : parts)
                if (upper == QStringView(part.upper)) {
                    result.m_name = QLatin1String(part.name);
                    result.m_alias = part.alias;
                }
        }
    }
    if (!result.IsValid()) {
        // Providers are tried in registration order; the first whose name matches in any case and
        // which accepts the object wins.
        for (const TPropertyProvider& provider : Providers())
            if (upper == QString::fromLatin1(provider.Name).toUpper() && provider.Accepts(object)) {
                result.m_name = QLatin1String(provider.Name);
                result.m_kind = provider.Kind;
                result.m_alias = TAlias::Provided;
                result.m_provider = &provider;
                break;
            }
    }
    return result;
}

bool TPublishedProperty::IsWritable() const {
    // Tag is always writable; a provider is writable only when it has a write function; the rest
    // follow the Qt property.
    if (m_alias == TAlias::Tag)
        return true;
    if (m_alias == TAlias::Provided)
        return m_provider->Write != nullptr;
    return m_meta.isValid() && m_meta.isWritable();
}

QVariant TPublishedProperty::Read(const QObject* object) const {
    if (!IsValid() || !object)
        return {};
    switch (m_alias) {
    case TAlias::Tag:
        // An object with no tag set reads as 0.
        return object->property(kTagProperty).toInt();
    case TAlias::Provided:
        return m_provider->Read(object);
    case TAlias::GeometryLeft:
        return m_meta.read(object).toRect().x();
    case TAlias::GeometryTop:
        return m_meta.read(object).toRect().y();
    case TAlias::GeometryWidth:
        return m_meta.read(object).toRect().width();
    case TAlias::GeometryHeight:
        return m_meta.read(object).toRect().height();
    case TAlias::None:
        break;
    }
    return m_meta.read(object);
}

bool TPublishedProperty::Write(QObject* object, const QVariant& value) const {
    if (!IsValid() || !object || !IsWritable())
        return false;
    if (m_alias == TAlias::Provided)
        return m_provider->Write(object, value);
    // Aliases (Tag and the bounds) and integer properties take a number. Text is trimmed and
    // parsed, so ' 12 ' writes 12, and anything that does not parse fails the write.
    if (m_alias != TAlias::None || m_kind == TKind::Integer) {
        bool ok = false;
        const qlonglong n = value.metaType() == QMetaType::fromType<QString>()
                                ? value.toString().trimmed().toLongLong(&ok)
                                : value.toLongLong(&ok);
        if (!ok)
            return false;
        if (m_alias == TAlias::Tag) {
            object->setProperty(kTagProperty, int(n));
            return true;
        }
        if (m_alias != TAlias::None) {
            // A bound is written by changing one part of the current rectangle. From
            // (10,20,100,50), Left 30 moves it to (30,20,100,50) keeping its size, and Width 80
            // gives (10,20,80,50) keeping its position.
            QRect r = m_meta.read(object).toRect();
            switch (m_alias) {
            case TAlias::GeometryLeft:
                r.moveLeft(int(n));
                break;
            case TAlias::GeometryTop:
                r.moveTop(int(n));
                break;
            case TAlias::GeometryWidth:
                r.setWidth(int(n));
                break;
            case TAlias::GeometryHeight:
                r.setHeight(int(n));
                break;
            default:
                break;
            }
            return m_meta.write(object, r);
        }
        // The number is converted to the property's own integer type, for example unsigned or
        // 64-bit, before writing.
        QVariant v(n);
        return v.convert(m_meta.metaType()) && m_meta.write(object, v);
    }
    // A text written to a list-of-lines property is split into lines by SplitLinesValue.
    if (m_kind == TKind::Lines && value.metaType() == QMetaType::fromType<QString>())
        return m_meta.write(object, SplitLinesValue(value.toString()));
    QVariant v = value;
    // Other values are converted to the property's type first; a failed conversion fails the
    // write.
    if (v.metaType() != m_meta.metaType() && !v.convert(m_meta.metaType()))
        return false;
    return m_meta.write(object, v);
}

QVariant ReadPublishedProperty(const QObject* object, const QString& name, bool* found) {
    // found tells a missing property apart from one that reads as an empty value.
    const TPublishedProperty p = FindPublishedProperty(object, name);
    if (found)
        *found = p.IsValid();
    return p.Read(object);
}

bool WritePublishedProperty(QObject* object, const QString& name, const QVariant& value) {
    return FindPublishedProperty(object, name).Write(object, value);
}

QString TrimControl(const QString& text) {
    qsizetype begin = 0, end = text.size();
    // Every code unit up to 32 counts as blank, so carriage returns, tabs and other control
    // characters are cut from both ends.
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QStringList SplitLinesValue(const QString& value) {
    // Split on line feeds, with each piece trimmed: 'a\r\nb\r\n' gives 'a' and 'b'. Inner empty
    // lines are kept, but a blank last piece, left by a trailing line break, is dropped.
    QStringList pieces = value.split(u'\n');
    const QString last = pieces.takeLast();
    QStringList lines;
    lines.reserve(pieces.size() + 1);
    for (const QString& piece : pieces)
        lines.append(TrimControl(piece));
    if (!TrimControl(last).isEmpty())
        lines.append(TrimControl(last));
    return lines;
}

bool SetPropertyPath(QObject* target, const QString& path, const QString& value) {
    if (!target)
        return false;
    static const QRegularExpression separators(QStringLiteral("[. ]"));
    // Dots and spaces both separate parts, and empty parts are skipped, so 'Font.Size' and 'Font
    // Size' are the same path.
    const QStringList parts = path.split(separators, Qt::SkipEmptyParts);

    // The walk's current node: an object with published properties, or a list
    // of lines, which has none.
    QObject* current = target;
    bool currentIsLines = false;
    QString lastFound;
    for (const QString& part : parts) {
        // Once a list of lines is reached, the rest of the path is ignored.
        if (currentIsLines)
            continue;
        const TPublishedProperty p = FindPublishedProperty(current, part);
        // A part that names no property is skipped rather than failing the path.
        if (!p.IsValid())
            continue;
        lastFound = p.Name();
        if (p.Kind() == TPublishedProperty::TKind::Object) {
            // An object-valued property moves the walk into that object; a null value leaves the
            // walk where it is.
            if (QObject* inner = p.Read(current).value<QObject*>())
                current = inner;
        } else if (p.Kind() == TPublishedProperty::TKind::Lines) {
            currentIsLines = true;
        }
    }
    if (lastFound.isEmpty())
        return false;

    QObject* owner = nullptr;
    TPublishedProperty p;
    if (!currentIsLines) {
        // The last property found is looked up again on the node where the walk ended. When that
        // fails, or the walk ended on lines, it is looked up on the target itself.
        p = FindPublishedProperty(current, lastFound);
        if (p.IsValid())
            owner = current;
    }
    if (!owner) {
        p = FindPublishedProperty(target, lastFound);
        if (!p.IsValid())
            return false;
        owner = target;
    }
    // Object properties are never written from text, and the None case refuses as well.
    switch (p.Kind()) {
    case TPublishedProperty::TKind::Text:
    case TPublishedProperty::TKind::Integer:
    case TPublishedProperty::TKind::Lines:
        return p.Write(owner, value);
    case TPublishedProperty::TKind::Object:
    case TPublishedProperty::TKind::None:
        return false;
    default:
        // Other kinds do not occur in the language table; take what converts.
        return p.Write(owner, value);
    }
}

QString WindowSectionName(const QObject* window) {
    if (!window)
        return {};
    // Keeps the class name after any namespace and drops its first letter: 'ns::TMainForm' gives
    // 'MainForm'.
    QString name = QLatin1String(window->metaObject()->className());
    const qsizetype colon = name.lastIndexOf(u':');
    if (colon >= 0)
        name = name.mid(colon + 1);
    return name.mid(1);
}

/*
 * Builds the values that cross between scripts and the host, a dispatch object that walks a list
 * for a script's Enumerator, and the run limits shared by the whole process. Every TScriptValue
 * factory except Null ends in FromEngine, which stores kind, variant payload, text and object
 * together; ToText and ToVariant then read them back by kind. The enumerator holds its own list
 * and a cursor that its four methods move and read. The limits are atomics, so they can be set and
 * read from different threads without a lock.
 */
#include "UScriptEngine.h"

#include <QLocale>
#include <atomic>

namespace {

// Ten seconds of running time before the user is asked; 0 means never ask.
std::atomic<int> g_timeLimit{10000};
// 512 MiB by default; SetScriptMemoryLimit never lets it drop below 16 MiB.
std::atomic<qint64> g_memoryLimit{qint64(512) * 1024 * 1024};

} // namespace

TScriptValue TScriptValue::Null() {
    TScriptValue v;
    v.m_kind = TKind::Null;
    return v;
}

TScriptValue TScriptValue::FromBool(bool value) {
    return FromEngine(TKind::Boolean, value,
                      value ? QStringLiteral("true") : QStringLiteral("false"));
}

TScriptValue TScriptValue::FromNumber(double value) {
    // The shortest text that reads back as the same number, as scripts write it.
    QString text;
    // Comparing with 0 catches -0 as well, so it prints as "0"; NaN is the only value unequal to
    // itself. Other values take the shortest form, so 0.1 gives "0.1" rather than
    // "0.10000000000000001".
    if (value == 0)
        text = QStringLiteral("0");
    else if (value != value)
        text = QStringLiteral("NaN");
    else
        text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    return FromEngine(TKind::Number, value, text);
}

TScriptValue TScriptValue::FromText(const QString& value) {
    return FromEngine(TKind::Text, value, value);
}

TScriptValue TScriptValue::FromObject(std::shared_ptr<IScriptDispatch> object) {
    // A null pointer becomes a script null instead of an object with nothing behind it.
    if (!object)
        return Null();
    return FromEngine(TKind::Object, {}, {}, std::move(object));
}

TScriptValue TScriptValue::FromDateTime(const QDateTime& value) {
    // A valid date carries its ISO 8601 text as its string form.
    if (!value.isValid())
        return Null();
    return FromEngine(TKind::Date, value, value.toString(Qt::ISODate));
}

TScriptValue TScriptValue::FromEngine(TKind kind, const QVariant& value, const QString& text,
                                      std::shared_ptr<IScriptDispatch> object) {
    TScriptValue v;
    v.m_kind = kind;
    v.m_value = value;
    v.m_text = text;
    v.m_object = std::move(object);
    return v;
}

QString TScriptValue::ToText() const {
    // The stored text is ignored for empty and null, even when FromEngine was given some.
    return m_kind == TKind::Empty || m_kind == TKind::Null ? QString() : m_text;
}

QVariant TScriptValue::ToVariant() const {
    switch (m_kind) {
    case TKind::Empty:
    case TKind::Null:
        return {};
    case TKind::Boolean:
    case TKind::Number:
    case TKind::Text:
    case TKind::Date:
        return m_value;
    case TKind::Object:
        // Objects made by FromObject carry empty text; only those read from a script carry the
        // engine's conversion.
        return m_text;
    }
    return {};
}

namespace {

class TScriptEnumerator : public IScriptDispatch {
public:
    explicit TScriptEnumerator(TScriptArgs items) : m_items(std::move(items)) {}

    TDispResult GetIdOfName(const QString& name, TDispId& id) override {
        // Names match without regard to case; ids start at 1, so kNames[i] answers i + 1, matching
        // the cases of Invoke.
        for (TDispId i = 0; i < TDispId(std::size(kNames)); ++i)
            if (name.compare(QLatin1String(kNames[i]), Qt::CaseInsensitive) == 0) {
                id = i + 1;
                return TDispResult::Ok;
            }
        return TDispResult::UnknownName;
    }
    TDispResult Invoke(TDispId id, unsigned kind, const TScriptArgs&, TScriptValue* result,
                       QString*) override {
        // The kind is a bit mask: a call that also asks for a property get still passes, a plain
        // property get does not.
        if (!(kind & dkMethod))
            return TDispResult::MemberNotFound;
        TScriptValue value;
        switch (id) {
        case 1: // atEnd
            value = TScriptValue::FromBool(m_at >= m_items.size());
            break;
        case 2: // item: undefined past the end
            // At or past the end the result stays empty, which the script sees as undefined.
            if (m_at < m_items.size())
                value = m_items[m_at];
            break;
        case 3: // moveFirst
            m_at = 0;
            break;
        case 4: // moveNext
            // The cursor stops at the size, so further moveNext calls leave atEnd true.
            if (m_at < m_items.size())
                ++m_at;
            break;
        default:
            return TDispResult::MemberNotFound;
        }
        if (result)
            *result = value;
        return TDispResult::Ok;
    }

private:
    static constexpr const char* kNames[] = {"atEnd", "item", "moveFirst", "moveNext"};
    TScriptArgs m_items;
    qsizetype m_at = 0;
};

} // namespace

std::shared_ptr<IScriptDispatch> CreateScriptEnumerator(TScriptArgs items) {
    return std::make_shared<TScriptEnumerator>(std::move(items));
}

void SetScriptTimeLimit(int milliseconds) {
    // Negative values become 0, which never asks.
    g_timeLimit = std::max(0, milliseconds);
}

int ScriptTimeLimit() {
    return g_timeLimit;
}

void SetScriptMemoryLimit(qint64 bytes) {
    // Smaller values are raised to 16 MiB; 1000 becomes 16777216.
    g_memoryLimit = std::max<qint64>(qint64(16) * 1024 * 1024, bytes);
}

qint64 ScriptMemoryLimit() {
    return g_memoryLimit;
}

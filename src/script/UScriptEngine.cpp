#include "UScriptEngine.h"

#include <QLocale>
#include <atomic>

namespace {

std::atomic<int> g_timeLimit{10000};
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
    if (!object)
        return Null();
    return FromEngine(TKind::Object, {}, {}, std::move(object));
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
        return m_value;
    case TKind::Object:
        return m_text;
    }
    return {};
}

void SetScriptTimeLimit(int milliseconds) {
    g_timeLimit = std::max(0, milliseconds);
}

int ScriptTimeLimit() {
    return g_timeLimit;
}

void SetScriptMemoryLimit(qint64 bytes) {
    g_memoryLimit = std::max<qint64>(qint64(16) * 1024 * 1024, bytes);
}

qint64 ScriptMemoryLimit() {
    return g_memoryLimit;
}

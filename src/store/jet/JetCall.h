#pragma once

// One call of a Jet function from SQLite: its arguments read the Jet way, its
// result, and the errors that fail the statement.

#include "JetValues.h"

#include <QString>
#include <cmath>
#include <limits>
#include <optional>
#include <sqlite3.h>

namespace jetsql {

// An error a Jet function raises; the statement fails with its message.
struct TJetError {
    const char* Message;
};

const TJetError kTypeMismatch{"type mismatch"};

const TJetError kOverflow{"overflow"};

const TJetError kInvalidArgument{"invalid procedure call or argument"};

QString TextOf(sqlite3_value* v);

// One call of a Jet function: its arguments read the Jet way, its result.
class TCall {
public:
    TCall(sqlite3_context* ctx, int argc, sqlite3_value** argv)
        : m_ctx(ctx), m_argc(argc), m_argv(argv) {}

    int Count() const { return m_argc; }
    sqlite3_value* Value(int i) const { return m_argv[i]; }
    int Type(int i) const { return sqlite3_value_type(m_argv[i]); }
    bool IsNull(int i) const { return Type(i) == SQLITE_NULL; }
    bool Has(int i) const { return i < m_argc && !IsNull(i); }
    bool IsNumber(int i) const { return Type(i) == SQLITE_INTEGER || Type(i) == SQLITE_FLOAT; }

    // A text the way Jet converts a value to text (numbers with a decimal comma).
    QString Text(int i) const { return TextOf(m_argv[i]); }

    // A number: numbers as they are, numeric texts, dates as date numbers.
    std::optional<double> TryNumber(int i) const {
        switch (Type(i)) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            return sqlite3_value_double(m_argv[i]);
        case SQLITE_TEXT: {
            const QString t = Text(i);
            double v = 0;
            if (ParseNumberText(t, v))
                return v;
            TJetDate d;
            if (ParseIsoDate(t, d))
                return DateToSerial(d);
            return std::nullopt;
        }
        default:
            return std::nullopt;
        }
    }
    double Number(int i) const {
        const auto v = TryNumber(i);
        if (!v)
            throw kTypeMismatch;
        return *v;
    }
    // A whole number, rounded half to even as Jet does before integer operations.
    qint64 Whole(int i) const {
        if (Type(i) == SQLITE_INTEGER)
            return sqlite3_value_int64(m_argv[i]);
        const double v = RoundHalfEven(Number(i), 0);
        if (!(std::fabs(v) < 9.2e18))
            throw kOverflow;
        return static_cast<qint64>(v);
    }
    int Int32(int i) const {
        const qint64 v = Whole(i);
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            throw kOverflow;
        return static_cast<int>(v);
    }

    // A date: date texts (stored ISO 8601, or as a French system writes
    // them), date numbers.
    std::optional<TJetDate> TryDate(int i) const {
        if (IsNumber(i))
            return SerialToDate(sqlite3_value_double(m_argv[i]));
        if (Type(i) != SQLITE_TEXT)
            return std::nullopt;
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(m_argv[i]));
        const int bytes = sqlite3_value_bytes(m_argv[i]);
        TJetDate d;
        // The stored form is ASCII: read it without converting the text.
        if (bytes >= 10 && bytes <= 26) {
            char16_t buffer[26];
            bool ascii = true;
            for (int k = 0; k < bytes; ++k) {
                ascii = ascii && static_cast<unsigned char>(text[k]) < 0x80;
                buffer[k] = static_cast<char16_t>(text[k]);
            }
            if (ascii && ParseIsoDate(QStringView(buffer, bytes), d))
                return d;
        }
        if (ParseDateText(QString::fromUtf8(text, bytes), false, d))
            return d;
        return std::nullopt;
    }
    TJetDate Date(int i) const {
        const auto d = TryDate(i);
        if (!d)
            throw kTypeMismatch;
        return *d;
    }

    void SetNull() { sqlite3_result_null(m_ctx); }
    void SetText(const QString& s) {
        const QByteArray utf8 = s.toUtf8();
        sqlite3_result_text(m_ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void SetInteger(qint64 v) { sqlite3_result_int64(m_ctx, v); }
    void SetDouble(double v) {
        if (!std::isfinite(v))
            throw kOverflow;
        sqlite3_result_double(m_ctx, v);
    }
    // An integer when the value is whole, else a real.
    void SetNumber(double v) {
        if (v == std::trunc(v) && std::fabs(v) < 9e15)
            SetInteger(static_cast<qint64>(v));
        else
            SetDouble(v);
    }
    void SetBoolean(bool v) { SetInteger(v ? -1 : 0); }
    void SetDate(const std::optional<TJetDate>& d) {
        if (!d)
            throw kOverflow;
        SetText(DateText(*d));
    }
    void SetValue(int i) { sqlite3_result_value(m_ctx, m_argv[i]); }
    sqlite3_context* Context() const { return m_ctx; }

private:
    sqlite3_context* m_ctx;
    int m_argc;
    sqlite3_value** m_argv;
};

} // namespace jetsql

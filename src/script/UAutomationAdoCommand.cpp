// ADODB.Command: a statement with parameters run on the application's data database.
#include "UAutomationAdoInternal.h"

namespace adodetail {

// ---- command ----

// ADODB.Command: a statement with parameters, each typed value bound as a
// value so that it never changes the statement. Parameters are written
// ":NAME" in the text, or "?" in order.
class TAdoCommand : public TAutomationObject {
public:
    // The parameters collection is created once, and the same object is handed out by every read
    // of Parameters.
    explicit TAdoCommand(TAutomationContext context)
        : TAutomationObject({"Execute", "CreateParameter"},
                            {"CommandText", "ActiveConnection", "CommandType", "Parameters",
                             "CommandTimeout", "Prepared"},
                            std::move(context)),
          m_parameters(std::make_shared<TParameters>(Context())) {}

protected:
    class TParameter : public TAutomationObject {
    public:
        TParameter(QString name, TScriptValue value, TAutomationContext context)
            : TAutomationObject({}, {"Name", "Value", "Type", "Direction", "Size"},
                                std::move(context)),
              Name(std::move(name)), Value(std::move(value)) {}
        QString Name;
        TScriptValue Value;

        bool HasDefaultMember() const override { return true; }
        TDispResult InvokeDefault(unsigned kind, const TScriptArgs& args, TScriptValue* result,
                                  QString*) override {
            // A property read with no arguments returns the parameter's Value.
            if (!args.isEmpty() || !(kind & dkPropertyGet))
                return TDispResult::MemberNotFound;
            if (result)
                *result = Value;
            return TDispResult::Ok;
        }

    protected:
        void Call(const QString&, const TScriptArgs&, TScriptValue&) override {}
        // Type and Size always read 0 and Direction reads 1.
        void Get(const QString& name, TScriptValue& result) override {
            if (name == u"NAME")
                result = TScriptValue::FromText(Name);
            else if (name == u"VALUE")
                result = Value;
            else
                result = TScriptValue::FromNumber(name == u"DIRECTION" ? 1 : 0);
        }
        void Put(const QString& name, const TScriptValue& value) override {
            // Only Name and Value are stored; writes to Type, Direction and Size are accepted
            // without effect.
            if (name == u"NAME")
                Name = value.ToText();
            else if (name == u"VALUE")
                Value = value;
        }
    };

    class TParameters : public TAutomationObject {
    public:
        explicit TParameters(TAutomationContext context)
            : TAutomationObject({"Append", "Item", "Delete", "Refresh"}, {"Count"},
                                std::move(context)) {}
        QList<std::shared_ptr<TParameter>> Items;

        bool HasDefaultMember() const override { return true; }
        TDispResult InvokeDefault(unsigned, const TScriptArgs& args, TScriptValue* result,
                                  QString* failure) override {
            if (args.isEmpty())
                return TDispResult::MemberNotFound;
            // Forwards to Item through Call, so an IndexOf failure becomes the failure text.
            return Guard(failure, [&] {
                TScriptValue value;
                Call(QStringLiteral("Item"), args, value);
                if (result)
                    *result = value;
            });
        }

    protected:
        void Call(const QString& name, const TScriptArgs& args, TScriptValue& result) override {
            if (name == u"Append") {
                // Only a parameter object made by CreateParameter is accepted; anything else fails
                // with msgInvalidArgument.
                auto parameter = Missing(args, 0)
                                     ? nullptr
                                     : std::dynamic_pointer_cast<TParameter>(args[0].Object());
                if (!parameter)
                    Fail("msgInvalidArgument");
                Items.append(parameter);
            } else if (name == u"Item" || name == u"Delete") {
                const int index = IndexOf(Missing(args, 0) ? TScriptValue() : args[0]);
                if (name == u"Item")
                    result = TScriptValue::FromObject(Items[index]);
                else
                    Items.removeAt(index);
            }
        }
        void Get(const QString&, TScriptValue& result) override {
            result = TScriptValue::FromNumber(double(Items.size()));
        }

    private:
        // A number is a zero-based position checked against the count. Any other key is compared
        // with each name ignoring case, and the first match wins, e.g. "id" finds a parameter
        // named ID. Anything else fails.
        int IndexOf(const TScriptValue& key) const {
            if (key.Kind() == TScriptValue::TKind::Number) {
                const int index = key.ToVariant().toInt();
                if (index >= 0 && index < Items.size())
                    return index;
            } else {
                for (int i = 0; i < Items.size(); ++i)
                    if (Items[i]->Name.compare(key.ToText(), Qt::CaseInsensitive) == 0)
                        return i;
            }
            Fail("msgInvalidArgument");
        }
    };

    void Call(const QString& name, const TScriptArgs& args, TScriptValue& result) override {
        // From CreateParameter(name, type, direction, size, value), only the name and the fifth
        // argument are used. A missing value becomes null.
        if (name == u"CreateParameter") {
            result = TScriptValue::FromObject(std::make_shared<TParameter>(
                Text(args, 0), Missing(args, 4) ? TScriptValue::Null() : args[4], Context()));
            return;
        }
        // Execute(recordsAffected, parameters): values given here replace those
        // of the Parameters collection, in order.
        auto* connection = dynamic_cast<TAdoConnection*>(m_connection.get());
        // Execute needs an ActiveConnection that is a connection object; otherwise it fails with
        // msgObjectClosed.
        if (!connection)
            Fail("msgObjectClosed");
        QList<TScriptValue> values;
        for (const auto& parameter : m_parameters->Items)
            values.append(parameter->Value);
        QString sql = m_text;
        QVariantHash params;
        // "?" placeholders outside quotes become :P1, :P2 ...
        int next = 0;
        QChar quote;
        QString named;
        // A quote character is tracked, so a ? inside '...', "..." or [...] is kept. Outside
        // quotes, each ? becomes :P1, :P2 and so on. For example, A = ? AND B = '?' becomes A =
        // :P1 AND B = '?'.
        for (QChar c : sql) {
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'\'' || c == u'"' || c == u'[') {
                quote = c == u'[' ? QChar(u']') : c;
            } else if (c == u'?') {
                named += QStringLiteral(":P%1").arg(++next);
                continue;
            }
            named += c;
        }
        // When any ? was found, values bind by order as P1, P2 and so on. Otherwise each binds
        // under its upper-cased name, matching :NAME in the text.
        for (int i = 0; i < m_parameters->Items.size(); ++i) {
            const QVariant value = values[i].ToVariant();
            params.insert(next > 0 ? QStringLiteral("P%1").arg(i + 1)
                                   : m_parameters->Items[i]->Name.toUpper(),
                          value);
        }
        // The result is whatever object the connection's Execute returns for the rewritten text.
        result = TScriptValue::FromObject(connection->Execute(named, params));
    }

    // CommandType reads 1, while CommandTimeout and Prepared read 0.
    void Get(const QString& name, TScriptValue& result) override {
        if (name == u"COMMANDTEXT")
            result = TScriptValue::FromText(m_text);
        else if (name == u"ACTIVECONNECTION")
            result = m_connection ? TScriptValue::FromObject(m_connection) : TScriptValue::Null();
        else if (name == u"PARAMETERS")
            result = TScriptValue::FromObject(m_parameters);
        else
            result = TScriptValue::FromNumber(name == u"COMMANDTYPE" ? 1 : 0);
    }

    void Put(const QString& name, const TScriptValue& value) override {
        // Only CommandText and ActiveConnection are stored. Setting a non-object connection clears
        // it, so a later Execute fails.
        if (name == u"COMMANDTEXT")
            m_text = value.ToText();
        else if (name == u"ACTIVECONNECTION")
            m_connection = value.Kind() == TScriptValue::TKind::Object ? value.Object() : nullptr;
    }

private:
    QString m_text;
    std::shared_ptr<IScriptDispatch> m_connection;
    std::shared_ptr<TParameters> m_parameters;
};

} // namespace adodetail

using namespace adodetail;

std::shared_ptr<IScriptDispatch> CreateAdoCommand(const TAutomationContext& context) {
    return std::make_shared<TAdoCommand>(context);
}

// The translator's expressions: operators read with Jet's precedence, operands,
// names, groups, function calls and CASE.

#include "JetTranslator.h"
#include "UJetSql.h"

namespace jetsql {

// --- expressions --------------------------------------------------------

// Whether an operand can start at i.
bool TTranslator::CanStart(qsizetype i, qsizetype to) const {
    // The range ends at to, exclusive, so an index at or past it can start nothing.
    if (i >= to)
        return false;
    switch (m_tok[i].Kind) {
    case TTokenKind::Symbol:
        // Among symbols, only an opening parenthesis, a sign or the ? placeholder can begin an
        // operand. Any other symbol, such as a comma or a closing parenthesis, ends the
        // expression.
        return IsSymbol(i, u'(') || IsSymbol(i, u'-') || IsSymbol(i, u'+') || IsSymbol(i, u'?');
    case TTokenKind::Word:
        // A reserved word starts an operand only when it is written as a call, so words like AND,
        // FROM or THEN stop the expression. Numbers, strings, dates, parameters and bracketed
        // names all start one.
        return !IsReserved(m_tok[i].Keyword) || IsCall(i, to);
    default:
        return true;
    }
}

// Reports the binary operator at i with its precedence level, or a default whose Op is None when
// the token is no operator. The caller compares Level with its minimum to decide whether to take
// the operator.
TTranslator::TOperator TTranslator::OperatorAt(qsizetype i, qsizetype to) const {
    if (i >= to)
        return {};
    if (m_tok[i].Kind == TTokenKind::Symbol) {
        switch (m_tok[i].Symbol) {
        case u'=':
        case u'<':
        case u'>':
        case kNotEqual:
        case kLessEqual:
        case kGreaterEqual:
        case kBangEqual:
            return {LCompare, TOperator::Compare};
        case u'&':
            return {LConcat, TOperator::Concat};
        case kPipes:
            return {LConcat, TOperator::Pipe};
        case u'+':
            return {LAdd, TOperator::Add};
        case u'-':
            return {LAdd, TOperator::Sub};
        case u'\\':
            return {LIntDiv, TOperator::IntDiv};
        case u'*':
            return {LMul, TOperator::Mul};
        case u'/':
            return {LMul, TOperator::Div};
        case u'%':
            return {LMul, TOperator::Percent};
        case u'^':
            return {LPow, TOperator::Pow};
        default:
            return {};
        }
    }
    switch (Keyword(i)) {
    case TKeyword::Or:
        return {LOr, TOperator::Or};
    case TKeyword::And:
        return {LAnd, TOperator::And};
    case TKeyword::Xor:
        return {LXor, TOperator::Xor};
    case TKeyword::Eqv:
        return {LEqv, TOperator::Eqv};
    case TKeyword::Imp:
        return {LImp, TOperator::Imp};
    case TKeyword::Mod:
        return {LMod, TOperator::Mod};
    case TKeyword::Is:
        return {LCompare, TOperator::Is};
    case TKeyword::Like:
        return {LCompare, TOperator::Like};
    case TKeyword::Between:
        return {LCompare, TOperator::Between};
    case TKeyword::In:
        return {LCompare, TOperator::In};
    case TKeyword::Not:
        // NOT joined to LIKE, BETWEEN or IN is one operator of two tokens with Negated set, so the
        // caller skips both. NOT before anything else is no binary operator, and the expression
        // ends here.
        switch (Keyword(i + 1)) {
        case TKeyword::Like:
            return {LCompare, TOperator::Like, true, 2};
        case TKeyword::Between:
            return {LCompare, TOperator::Between, true, 2};
        case TKeyword::In:
            return {LCompare, TOperator::In, true, 2};
        default:
            return {};
        }
    default:
        return {};
    }
}

// Precedence climbing over Jet's operators. Leaves i at the first token
// that is not part of the expression; consumes nothing when no expression
// starts at i.
TExpr TTranslator::Expression(qsizetype& i, qsizetype to, int minLevel) {
    // Past kMaxDepth the rest of the range is copied untranslated and i jumps to to, which bounds
    // recursion on deeply nested input. m_depth is left alone because this path returns before the
    // increment that the end of the function undoes.
    if (m_depth > kMaxDepth) {
        TExpr raw;
        AddTokens(raw.Sql, i, to);
        i = to;
        return raw;
    }
    ++m_depth;
    TExpr left = Unary(i, to, minLevel);
    // An empty left means no operand started at i. The loop is skipped, and the empty result tells
    // the caller that nothing was read.
    while (!left.Sql.Empty()) {
        const TOperator op = OperatorAt(i, to);
        // An operator below minLevel binds more loosely than the caller permits, so it stays
        // unconsumed for an outer call's loop. An accepted operator mostly reads its right operand
        // at its own level plus one, which makes a - b - c group as (a - b) - c.
        if (op.Op == TOperator::None || op.Level < minLevel)
            break;
        const qsizetype at = i;
        const qsizetype operand = i + op.Tokens;
        // Only IS NULL and IS NOT NULL are accepted. IS before anything else ends the expression
        // with IS unconsumed. The tokens from IS to NULL are copied as they stand, and the result
        // is a truth value.
        if (op.Op == TOperator::Is) {
            // IS [NOT] NULL, as written.
            qsizetype j = operand;
            if (Keyword(j) == TKeyword::Not)
                ++j;
            if (Keyword(j) != TKeyword::Null)
                break;
            AddTokens(left.Sql, at, j + 1);
            left.Kind = TKind::Number;
            left.Literal = false;
            left.Truth = true;
            i = j + 1;
            continue;
        }
        // IN takes only a parenthesised list or subquery, which Primary reads through Group.
        // Without the parenthesis the expression ends before IN. A left side not known to be a
        // numeric column, a number or a date gets Collate before the list.
        if (op.Op == TOperator::In) {
            if (!IsSymbol(operand, u'('))
                break;
            qsizetype j = operand;
            const TExpr list = Primary(j, to);
            JetTruth(left);
            if (!IsNumericColumn(left) && !IsNumberOrDate(left.Kind))
                Collate(left);
            AddTokens(left.Sql, at, operand);
            Add(left.Sql, list.Sql);
            left.Kind = TKind::Number;
            left.Literal = false;
            left.Truth = true;
            i = j;
            continue;
        }
        // Every other operator needs an operand after it. When none can start, the operator is not
        // consumed and the expression ends before it.
        if (!CanStart(operand, to))
            break;
        i = operand;
        switch (op.Op) {
        case TOperator::Between: {
            // Both bounds are read at LConcat, so the AND between them stops the low bound rather
            // than being taken as a logical AND. Without that AND, the incomplete BETWEEN is
            // copied as written.
            const TExpr low = Expression(i, to, LConcat);
            if (Keyword(i) != TKeyword::And) {
                AddTokens(left.Sql, at, operand);
                Add(left.Sql, low.Sql);
                break;
            }
            const qsizetype andAt = i++;
            const TExpr high = Expression(i, to, LConcat);
            JetTruth(left);
            // Collation is added only when both bounds call for it.
            if (NeedsCollation(left, low) && NeedsCollation(left, high))
                Collate(left);
            AddTokens(left.Sql, at, operand);
            Add(left.Sql, low.Sql);
            AddTokens(left.Sql, andAt, andAt + 1);
            Add(left.Sql, high.Sql);
            break;
        }
        case TOperator::Like: {
            // LIKE becomes a JETLIKE(left, pattern) call, with NOT written before it when the
            // operator is negated.
            const TExpr pattern = Expression(i, to, LConcat);
            const QString lead = Lead(left.Sql);
            left.Sql = Call(op.Negated ? lead + QStringLiteral("NOT ") : lead,
                            QLatin1String("JETLIKE"), {&left.Sql, &pattern.Sql});
            left.Kind = TKind::Number;
            left.Literal = false;
            left.Truth = op.Negated; // JETLIKE gives -1 itself, NOT gives 1
            continue;
        }
        case TOperator::Compare: {
            // Parameters recorded while reading the right side are those from firstParam on. So
            // rightParams holds exactly the right operand's parameters, and TextEquality receives
            // them.
            const qsizetype firstParam = m_params.size();
            TExpr right = Expression(i, to, LConcat);
            const QStringList rightParams = m_params.mid(firstParam);
            JetTruth(left);
            JetTruth(right);
            // A lone = between a text-class operand without COLLATE and a simple value that has no
            // COLLATE is replaced by TextEquality.
            if (IsSymbol(at, u'=') && op.Tokens == 1 && ClassOf(left) == TColumnClass::Text &&
                !left.Collated && IsSimpleValue(right) && !right.Collated) {
                left.Sql = TextEquality(left, right, rightParams);
                left.Kind = TKind::Number;
                left.Literal = false;
                left.Column.clear();
                left.Truth = true;
                left.Collated = false;
                continue;
            }
            // The mirrored case, value = column, swaps the sides and needs the right side to have
            // added no parameter. When the left side is not a literal, its parameter is the last
            // one recorded before the right side, at firstParam - 1.
            if (IsSymbol(at, u'=') && op.Tokens == 1 && ClassOf(right) == TColumnClass::Text &&
                !right.Collated && IsSimpleValue(left) && !left.Collated && rightParams.isEmpty()) {
                const QStringList leftParams =
                    left.Literal ? QStringList() : QStringList{m_params.value(firstParam - 1)};
                left.Sql = TextEquality(right, left, leftParams);
                left.Kind = TKind::Number;
                left.Literal = false;
                left.Column.clear();
                left.Truth = true;
                left.Collated = false;
                continue;
            }
            // Otherwise, a comparison that needs collation gets it on the left when the left is
            // text or of unknown kind, and on the right in every other case.
            if (NeedsCollation(left, right)) {
                if (left.Kind == TKind::Text || left.Kind == TKind::Unknown)
                    Collate(left);
                else
                    Collate(right);
            }
            AddTokens(left.Sql, at, operand);
            Add(left.Sql, right.Sql);
            break;
        }
        case TOperator::Concat: {
            // a & b & c: one call over all the operands.
            JetTruth(left);
            DateAsText(left);
            QString text = Lead(left.Sql) + QStringLiteral("JETCONCAT(") + Stripped(left.Sql);
            // Each part is read at LConcat + 1 so it stops at the next &, which this loop consumes
            // itself; a & b & c becomes JETCONCAT(a, b, c). The loop stops at a token that is not
            // &, or at an & with no operand after it, leaving that & unconsumed.
            for (;;) {
                TExpr part = Expression(i, to, LConcat + 1);
                JetTruth(part);
                DateAsText(part);
                text += QStringLiteral(", ") + Stripped(part.Sql);
                if (OperatorAt(i, to).Op != TOperator::Concat || !CanStart(i + 1, to))
                    break;
                ++i;
            }
            left.Sql = OwnText(text + u')');
            left.Kind = TKind::Text;
            left.Literal = false;
            left.Truth = false;
            continue;
        }
        case TOperator::Add:
        case TOperator::Sub: {
            TExpr right = Expression(i, to, op.Level + 1);
            JetTruth(left);
            JetTruth(right);
            // Two numbers keep SQLite's own + and -. Any other pair becomes a JETADD or JETSUB
            // call whose kind follows the operands. Addition with a date gives a date, else with
            // text gives text. Subtraction of two dates gives a number, and of a date and anything
            // else a date. Every other pair is of unknown kind.
            if (left.Kind == TKind::Number && right.Kind == TKind::Number) {
                AddTokens(left.Sql, at, operand);
                Add(left.Sql, right.Sql);
                left.Literal = false;
                continue;
            }
            TKind kind = TKind::Unknown;
            if (op.Op == TOperator::Add) {
                if (left.Kind == TKind::Date || right.Kind == TKind::Date)
                    kind = TKind::Date;
                else if (left.Kind == TKind::Text || right.Kind == TKind::Text)
                    kind = TKind::Text;
            } else if (left.Kind == TKind::Date) {
                kind = right.Kind == TKind::Date ? TKind::Number : TKind::Date;
            }
            left.Sql =
                Call(Lead(left.Sql), QLatin1String(op.Op == TOperator::Add ? "JETADD" : "JETSUB"),
                     {&left.Sql, &right.Sql});
            left.Kind = kind;
            left.Literal = false;
            left.Truth = false;
            continue;
        }
        case TOperator::Mul:
        case TOperator::Percent:
        case TOperator::Pipe:
        case TOperator::And:
        case TOperator::Or: {
            // These stay SQLite operators. The operands of || are read at LConcat + 1, the others
            // at the operator's level plus one. AND and OR skip JetTruth on their operands, which
            // are conditions, and give a truth value. || gives text, and the rest give a number
            // only when both sides are numbers.
            const int next = op.Op == TOperator::Pipe ? LConcat + 1 : op.Level + 1;
            TExpr right = Expression(i, to, next);
            const bool logic = op.Op == TOperator::And || op.Op == TOperator::Or;
            if (!logic) {
                JetTruth(left);
                JetTruth(right);
            }
            const bool numbers = left.Kind == TKind::Number && right.Kind == TKind::Number;
            AddTokens(left.Sql, at, operand);
            Add(left.Sql, right.Sql);
            left.Kind = op.Op == TOperator::Pipe ? TKind::Text
                        : (numbers || op.Op == TOperator::And || op.Op == TOperator::Or)
                            ? TKind::Number
                            : TKind::Unknown;
            left.Literal = false;
            left.Truth = logic;
            continue;
        }
        default: {
            // Operators whose meaning SQLite lacks: a function call each.
            TExpr right = Expression(i, to, op.Level + 1);
            JetTruth(left);
            JetTruth(right);
            const char* name = op.Op == TOperator::Div      ? "JETDIV"
                               : op.Op == TOperator::IntDiv ? "JETIDIV"
                               : op.Op == TOperator::Mod    ? "JETMOD"
                               : op.Op == TOperator::Pow    ? "JETPOW"
                               : op.Op == TOperator::Xor    ? "JETXOR"
                               : op.Op == TOperator::Eqv    ? "JETEQV"
                                                            : "JETIMP";
            left.Sql = Call(Lead(left.Sql), QLatin1String(name), {&left.Sql, &right.Sql});
            left.Kind = TKind::Number;
            left.Literal = false;
            left.Truth = false;
            continue;
        }
        }
        // Comparisons and BETWEEN.
        left.Kind = TKind::Number;
        left.Literal = false;
        left.Truth = true;
        left.Collated = false;
    }
    --m_depth;
    return left;
}

// Prefix NOT and signs, then a primary.
TExpr TTranslator::Unary(qsizetype& i, qsizetype to, int minLevel) {
    if (i >= to)
        return {};
    // NOT reads its operand at LCompare, so NOT a = b negates the whole comparison.
    if (Keyword(i) == TKeyword::Not && CanStart(i + 1, to)) {
        const qsizetype notAt = i++;
        const TExpr operand = Expression(i, to, LCompare);
        TExpr e;
        if (minLevel > LNot) {
            // NOT where a tighter operand is expected (a = NOT b) keeps its scope.
            e.Sql = OwnText(LeadOf(notAt).toString() + u'(' + Text(notAt).toString() +
                            TextOf(operand.Sql) + u')');
        } else {
            // At its own level or below, NOT and its operand are written as they stand.
            AddTokens(e.Sql, notAt, notAt + 1);
            Add(e.Sql, operand.Sql);
        }
        e.Kind = TKind::Number;
        e.Truth = true;
        return e;
    }
    // A sign reads its operand at LPow, so -2 ^ 2 applies ^ first and gives -(2 ^ 2). The result
    // is a number only when the operand is one.
    if ((IsSymbol(i, u'-') || IsSymbol(i, u'+')) && CanStart(i + 1, to)) {
        TExpr e;
        AddTokens(e.Sql, i, i + 1);
        ++i;
        TExpr operand = Expression(i, to, LPow);
        JetTruth(operand);
        Add(e.Sql, operand.Sql);
        e.Kind = operand.Kind == TKind::Number ? TKind::Number : TKind::Unknown;
        return e;
    }
    return Primary(i, to);
}

TExpr TTranslator::Primary(qsizetype& i, qsizetype to) {
    // Reads one operand and advances i past it. A token that starts none leaves i in place and
    // gives an empty expression.
    TExpr e;
    if (i >= to)
        return e;
    const TToken& t = m_tok[i];
    switch (t.Kind) {
    case TTokenKind::Number:
        AddTokens(e.Sql, i, i + 1);
        e.Kind = TKind::Number;
        ++i;
        break;
    case TTokenKind::String:
        // Single-quoted: already as SQLite writes it; unterminated: left for
        // SQLite to report.
        if (Text(i).front() == u'\'' || !t.Closed)
            AddTokens(e.Sql, i, i + 1);
        else
            e.Sql = OwnText(LeadOf(i).toString() + QuoteString(StringValue(Text(i))));
        // Literal lets the mirrored text comparison in Expression know that this side recorded no
        // parameter.
        e.Kind = TKind::Text;
        e.Literal = true;
        ++i;
        break;
    case TTokenKind::Date: {
        // A literal that is no date is an error, as in Jet. Written as it
        // stands, SQLite could read it otherwise ("#Dat--1/2#" is a parameter
        // and a comment), so it goes as a lone "#" before its text quoted,
        // which SQLite rejects.
        const QStringView inner = Text(i).mid(1, Text(i).size() - 2);
        // DateLiteral fills literal with the translated date when inner, the text between the two
        // # signs, is one.
        QString literal;
        if (!DateLiteral(inner, literal))
            literal = QStringLiteral("# ") + QuoteString(inner) + QStringLiteral(" #");
        e.Sql = OwnText(LeadOf(i).toString() + literal);
        e.Kind = TKind::Date;
        ++i;
        break;
    }
    case TTokenKind::Parameter:
        // The parameter's name, without its first character, is appended to m_params, and ? takes
        // its place. Expression reads these entries back by position around comparisons.
        m_params.append(Text(i).mid(1).toString());
        e.Sql = OwnText(LeadOf(i).toString() + u'?');
        ++i;
        break;
    case TTokenKind::Bracket:
        e = Name(i, to);
        break;
    case TTokenKind::Symbol:
        // A parenthesis starts a group, and * and ? are copied. Any other symbol gives an empty
        // expression and leaves i in place.
        if (IsSymbol(i, u'(')) {
            e = Group(i, to);
        } else if (IsSymbol(i, u'*') || IsSymbol(i, u'?')) {
            AddTokens(e.Sql, i, i + 1);
            ++i;
        }
        break;
    case TTokenKind::Word:
        switch (t.Keyword) {
        case TKeyword::True:
            // Jet's True is -1 and False is 0.
            e.Sql = OwnText(LeadOf(i).toString() + QStringLiteral("-1"));
            e.Kind = TKind::Number;
            ++i;
            break;
        case TKeyword::False:
            e.Sql = OwnText(LeadOf(i).toString() + u'0');
            e.Kind = TKind::Number;
            ++i;
            break;
        case TKeyword::Null:
            AddTokens(e.Sql, i, i + 1);
            ++i;
            break;
        case TKeyword::Exists:
            // EXISTS counts only before a parenthesis; otherwise it gives nothing and i stays put.
            if (IsSymbol(i + 1, u'(')) {
                AddTokens(e.Sql, i, i + 1);
                ++i;
                Add(e.Sql, Group(i, to).Sql);
                e.Kind = TKind::Number;
                e.Truth = true;
            }
            break;
        case TKeyword::Case:
            e = CaseExpression(i, to);
            break;
        default:
            // A word followed by a call becomes a function. A reserved word that is not a call
            // gives an empty expression.
            if (IsCall(i, to))
                e = Function(i, to);
            else if (!IsReserved(t.Keyword))
                e = Name(i, to);
            break;
        }
        break;
    }
    // A postfix COLLATE keeps its place.
    if (!e.Sql.Empty() && Keyword(i) == TKeyword::Collate && i + 1 < to &&
        m_tok[i + 1].Kind == TTokenKind::Word) {
        // Collated is set so the text-equality rewrite in Expression does not apply to this
        // operand.
        AddTokens(e.Sql, i, i + 2);
        e.Collated = true;
        i += 2;
    }
    return e;
}

// A column name: name, [name], qualified with dots, or t.*.
TExpr TTranslator::Name(qsizetype& i, qsizetype to) {
    // Takes the first token, then each dot with the part after it. [Orders].[Total] gives Column
    // Total, a plain name gives itself, and t.* leaves Column empty.
    const qsizetype from = i++;
    while (i + 1 < to && IsSymbol(i, u'.') &&
           (m_tok[i + 1].Kind == TTokenKind::Word || m_tok[i + 1].Kind == TTokenKind::Bracket ||
            IsSymbol(i + 1, u'*')))
        i += 2;
    TExpr e;
    AddTokens(e.Sql, from, i);
    e.Kind = TKind::Column;
    const qsizetype last = i - 1;
    if (m_tok[last].Kind == TTokenKind::Bracket)
        e.Column = Text(last).mid(1, Text(last).size() - 2).toString();
    else if (m_tok[last].Kind == TTokenKind::Word)
        e.Column = Text(last).toString();
    return e;
}

// ( subquery ), ( expression ) or ( list ).
TExpr TTranslator::Group(qsizetype& i, qsizetype to, TClause clause, TExpr* single) {
    const qsizetype open = i;
    // close is the parenthesis matching open. When it equals to, the group is unclosed and no
    // closing token is appended.
    const qsizetype close = CloseOf(open, to);
    TExpr e;
    AddTokens(e.Sql, open, open + 1);
    if (m_depth > kMaxDepth) {
        // Past kMaxDepth the contents are copied untranslated.
        AddTokens(e.Sql, open + 1, close);
    } else if (open + 1 < close && Keyword(open + 1) == TKeyword::Select) {
        ++m_depth;
        Add(e.Sql, Sequence(open + 1, close));
        --m_depth;
    } else {
        ++m_depth;
        TExpr inner;
        Add(e.Sql, Range(open + 1, close, clause, &inner));
        --m_depth;
        e.Kind = inner.Kind;
        e.Truth = inner.Truth;
        // single passes that description back; Function uses it to see its argument's kind and
        // column.
        if (single)
            *single = inner;
    }
    if (close < to) {
        AddTokens(e.Sql, close, close + 1);
        i = close + 1;
    } else {
        i = close;
    }
    return e;
}

TExpr TTranslator::Function(qsizetype& i, qsizetype to) {
    // The name drops a trailing $ so that Left$ and Left translate alike. The stripped name is
    // written out when nothing renames it.
    QStringView name = Text(i);
    if (name.endsWith(u'$'))
        name.chop(1); // Left$, Mid$...: the same functions
    const qsizetype open = i + 1;
    // Date and Time become JETDATE and JETTIME only with empty parentheses, where the close is at
    // open + 1.
    const bool noArguments = CloseOf(open, to) == open + 1;
    QLatin1String rename;
    if (name.compare(u"Left", Qt::CaseInsensitive) == 0)
        rename = QLatin1String("JETLEFT");
    else if (name.compare(u"Right", Qt::CaseInsensitive) == 0)
        rename = QLatin1String("JETRIGHT");
    else if (name.compare(u"IsNull", Qt::CaseInsensitive) == 0)
        rename = QLatin1String("JETISNULL");
    else if (noArguments && name.compare(u"Date", Qt::CaseInsensitive) == 0)
        rename = QLatin1String("JETDATE");
    else if (noArguments && name.compare(u"Time", Qt::CaseInsensitive) == 0)
        rename = QLatin1String("JETTIME");
    TExpr e;
    if (rename.size())
        e.Sql = OwnText(LeadOf(i).toString() + rename);
    else if (name.size() < Text(i).size())
        e.Sql = OwnText(LeadOf(i).toString() + name.toString());
    else
        AddTokens(e.Sql, i, i + 1);
    // The kind is looked up under the new name when there is one.
    e.Kind = FunctionKind(rename.size() ? QString(rename) : name.toString());
    i = open;
    // Arguments get Jet's truth values; the conditions of IIf and Switch
    // only need to be true or false.
    const bool conditions = name.compare(u"IIf", Qt::CaseInsensitive) == 0 ||
                            name.compare(u"Switch", Qt::CaseInsensitive) == 0;
    // The text functions read a date argument as its text.
    static const char* const textFunctions[] = {
        "Asc",   "AscW", "CStr",    "InStr", "InStrRev", "Left",    "Right",      "LCase", "Len",
        "LTrim", "Mid",  "Replace", "RTrim", "StrComp",  "StrConv", "StrReverse", "Trim",  "UCase",
    };
    // text is set when the name matches any entry, ignoring case. Such functions get
    // TextArguments, IIf and Switch get Other, and the rest get Arguments.
    bool text = false;
    for (const char* f : textFunctions)
        text = text || name.compare(QLatin1String(f), Qt::CaseInsensitive) == 0;
    TExpr argument;
    Add(e.Sql,
        Group(i, to,
              conditions ? TClause::Other : (text ? TClause::TextArguments : TClause::Arguments),
              &argument)
            .Sql);
    // Max, Min, First and Last of a date (or of a column of numbers and
    // dates) give a value of that kind.
    if (argument.Kind == TKind::Date || !argument.Column.isEmpty()) {
        for (const char* f : {"Max", "Min", "First", "Last"})
            if (name.compare(QLatin1String(f), Qt::CaseInsensitive) == 0)
                e.Kind = TKind::Date;
    }
    return e;
}

// CASE ... END, kept as written with its expressions translated.
TExpr TTranslator::CaseExpression(qsizetype& i, qsizetype to) {
    // Finds the END that closes this CASE by counting nested CASE words. In CASE WHEN x THEN CASE
    // ... END END, the first END drops nesting from 1 to 0, and the second, seen at 0, stops the
    // scan. With no END, end reaches to and the rest of the range is translated without one.
    qsizetype end = i + 1;
    int nesting = 0;
    for (; end < to; end = Skip(end)) {
        if (Keyword(end) == TKeyword::Case)
            ++nesting;
        else if (Keyword(end) == TKeyword::End && nesting-- == 0)
            break;
    }
    TExpr e;
    AddTokens(e.Sql, i, i + 1);
    ++m_depth;
    // Everything between CASE and END is translated with m_depth raised, as for a group.
    Add(e.Sql, Range(i + 1, end, TClause::Other));
    --m_depth;
    if (end < to) {
        AddTokens(e.Sql, end, end + 1);
        ++end;
    }
    i = end;
    return e;
}

} // namespace jetsql

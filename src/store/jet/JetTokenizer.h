#pragma once

// Tokens of Jet SQL, for the translator.

#include "UJetSql.h"

#include <QString>

namespace jetsql {

enum class TTokenKind { String, Bracket, Word, Number, Parameter, Date, Symbol };

// The words the translator gives a meaning to.
enum class TKeyword {
    None,
    All,
    And,
    As,
    Asc,
    Between,
    By,
    Case,
    Collate,
    Cross,
    Delete,
    Desc,
    Distinct,
    DistinctRow,
    Drop,
    Else,
    End,
    Eqv,
    Exists,
    False,
    From,
    Full,
    Group,
    Having,
    Imp,
    In,
    Index,
    Inner,
    Insert,
    Into,
    Is,
    Join,
    Left,
    Like,
    Mod,
    Not,
    Null,
    On,
    Option,
    Or,
    Order,
    Outer,
    OwnerAccess,
    Parameters,
    Percent,
    Right,
    Select,
    Set,
    Then,
    Top,
    True,
    Union,
    Update,
    Values,
    When,
    Where,
    With,
    Xor,
};

bool IsReserved(TKeyword k);

// A token: its kind, the blanks before it ([Lead, Start)) and its text as
// written ([Start, End)), quotes and brackets included.
struct TToken {
    TTokenKind Kind;
    TKeyword Keyword;
    char16_t Symbol; // for a symbol: its character, or one of the pair codes
    bool Closed;     // for a string or a bracketed name: whether it ends
    qsizetype Lead;
    qsizetype Start;
    qsizetype End;
};

// Codes of the two-character symbols.
constexpr char16_t kNotEqual = 0xE001, kLessEqual = 0xE002, kGreaterEqual = 0xE003, kPipes = 0xE004,
                   kBangEqual = 0xE005;

QList<TToken> Tokenize(const QString& s);

QString QuoteString(QStringView value);

QString StringValue(QStringView quoted);

bool DateLiteral(QStringView text, QString& sql);

} // namespace jetsql

// Jet's value rules, from tables of cases: what the SQL functions, the
// editable table and the queries all convert through.

#include "jet/JetValues.h"
#include "UDataSetSupport.h"
#include "UDatabase.h"
#include "UExceptions.h"

#include <gtest/gtest.h>

using namespace jetsql;

TEST(JetValues, BooleanTextsAreOneSetAndNoOtherTextIsFalse) {
    struct TCase {
        const char* text;
        std::optional<bool> value;
    };
    const TCase cases[] = {
        {"true", true}, {"Vrai", true},    {" OUI ", true}, {"yes", true},    {"on", true},
        {"-1", true},   {"1", true},       {"2,5", true},   {"false", false}, {"FAUX", false},
        {"non", false}, {"No", false},     {"off", false},  {"0", false},     {"0,0", false},
        {"", {}},       {"peut-être", {}}, {"ouix", {}},    {"1 2", {}},
    };
    for (const TCase& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(ParseBooleanText(text), c.value) << c.text;
        // The editable table reads typed texts by the same rule.
        EXPECT_EQ(ParseBoolean(text), c.value) << c.text;
        // A query reading such a text as a boolean: the same answer, or an
        // error for a text that is no boolean; an empty text is no value.
        const QVariant v(text);
        if (c.value) {
            EXPECT_EQ(TQuery::ToBoolean(v), *c.value) << c.text;
        } else if (!text.isEmpty()) {
            EXPECT_THROW(TQuery::ToBoolean(v), EDatabaseError) << c.text;
        }
    }
    EXPECT_FALSE(TQuery::ToBoolean(QVariant(QString())));
    EXPECT_FALSE(TQuery::ToBoolean(QVariant()));
}

TEST(JetValues, CurrencyAndWholeNumbersRoundHalfToEvenOnTheDecimalDigits) {
    struct TCase {
        double value;
        double currency;
    };
    const TCase cases[] = {{0.00025, 0.0002},   {0.00035, 0.0004},
                           {-0.00025, -0.0002}, {1.23455, 1.2346},
                           {2.675, 2.675},      {99.99995, 100.0},
                           {1234.5, 1234.5},    {1234567890123456.0, 1234567890123456.0}};
    for (const TCase& c : cases) {
        EXPECT_DOUBLE_EQ(jetsql::RoundCurrency(c.value), c.currency) << c.value;
        EXPECT_DOUBLE_EQ(datasetdetail::RoundCurrency(c.value), c.currency)
            << c.value; // the table's
    }
    // Beyond 15 digits a whole number stays whole: no digit of it is lost.
    const std::pair<double, qint64> wholes[] = {{2.5, 2},
                                                {3.5, 4},
                                                {-2.5, -2},
                                                {0.49, 0},
                                                {7, 7},
                                                {1234567890123456.0, 1234567890123456},
                                                {-10845582669404258.0, -10845582669404258},
                                                {1e15 + 0.5, 1000000000000000},
                                                {1e15 + 1.5, 1000000000000002}};
    for (const auto& [value, whole] : wholes) {
        EXPECT_EQ(RoundToWhole(value), whole) << value;
        EXPECT_EQ(TQuery::ToInteger(QVariant(value)), whole) << value;
    }
    EXPECT_FALSE(RoundToWhole(1e300).has_value());
    EXPECT_EQ(TQuery::ToInteger(QVariant(QStringLiteral("12,5"))), 12);
    EXPECT_EQ(TQuery::ToInteger(QVariant(QStringLiteral("1 234"))), 1234);
    EXPECT_THROW(TQuery::ToInteger(QVariant(QStringLiteral("douze"))), EDatabaseError);
}

TEST(JetValues, TypedNumbersAreRefusedRatherThanMisread) {
    struct TCase {
        const char* text;
        std::optional<double> value;
    };
    const TCase cases[] = {
        {"12", 12},
        {"-3,5", -3.5},
        {"+0.25", 0.25},
        {",5", 0.5},
        {"1 234,50", 1234.5},
        {"1\u00A0234 567", 1234567},
        {"12 €", 12},
        {"3,", 3},
        {"1 2", {}},
        {"12 34", {}},
        {"1234 567", {}},
        {"1,2,3", {}},
        {"1.234,5", {}},
        {"1e3", {}},
        {"&H10", {}},
        {"", {}},
        {"-", {}},
        {"douze", {}},
    };
    for (const TCase& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(ParseTypedNumber(text), c.value) << c.text;
        EXPECT_EQ(ParseDecimal(text), c.value) << c.text; // the table's
    }
    // Jet's own conversions (CDbl, Val...) read more forms.
    double v = 0;
    EXPECT_TRUE(ParseNumberText(u"1.234,5", v));
    EXPECT_DOUBLE_EQ(v, 1234.5);
    EXPECT_TRUE(ParseNumberText(u"&H10", v));
    EXPECT_DOUBLE_EQ(v, 16);
}

// Val's hexadecimal and octal texts: the digits that no longer fit in 64 bits
// end the number instead of overflowing it.
TEST(JetValues, HexadecimalAndOctalTextsStopBeforeOverflowing) {
    const std::pair<const char16_t*, qint64> cases[] = {
        {u"&H1A", 26},
        {u"&hff zz", 255},
        {u"&O17", 15},
        {u"&H7FFFFFFFFFFFFFFF", std::numeric_limits<qint64>::max()},
        {u"&H66666666666666666666", 0x6666666666666666},
        {u"&O7777777777777777777777777", 0777777777777777777777},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(LeadingNumber(text), double(value)) << QString::fromUtf16(text).toStdString();
}

TEST(JetValues, DayNumbersCountTheTimeOfDayAwayFromZero) {
    struct TCase {
        double days;
        const char* text;
    };
    const TCase cases[] = {{0, "1899-12-30 00:00:00"},     {1.5, "1899-12-31 12:00:00"},
                           {-1.25, "1899-12-29 06:00:00"}, {-0.5, "1899-12-30 12:00:00"},
                           {-2, "1899-12-28 00:00:00"},    {35141.75, "1996-03-17 18:00:00"}};
    for (const TCase& c : cases) {
        EXPECT_EQ(FromDayCount(c.days).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                  QString::fromLatin1(c.text))
            << c.days;
        // Jet's own date numbers agree.
        const auto d = SerialToDate(c.days);
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(QDateTime(d->Date, QTime(0, 0)).addSecs(d->Seconds), FromDayCount(c.days));
        // A query reading a day number as a date.
        EXPECT_EQ(TQuery::ToDateTime(QVariant(c.days)), FromDayCount(c.days)) << c.days;
    }
    EXPECT_FALSE(FromDayCount(1e300).isValid());
}

TEST(JetValues, DatesAsTextAreFrenchShortDates) {
    const std::pair<TJetDate, const char*> cases[] = {
        {{QDate(1995, 3, 17), 0}, "17/03/1995"},
        {{QDate(1995, 3, 17), 10 * 3600 + 5 * 60 + 9}, "17/03/1995 10:05:09"},
        {{DayZero(), 3600}, "01:00:00"},
        {{DayZero(), 0}, "30/12/1899"},
    };
    for (const auto& [date, text] : cases)
        EXPECT_EQ(GeneralDateText(date), QString::fromLatin1(text));
}

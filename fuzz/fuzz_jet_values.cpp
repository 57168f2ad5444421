// Jet's value parsers: dates, numbers and booleans as users and files write
// them. Whatever they accept must be a value that writes back and reads again
// as itself.

#include "FuzzSupport.h"
#include "JetValues.h"

#include <cmath>
#include <cstring>

using namespace jetsql;

namespace {

void CheckDate(const TJetDate& d, const QString& input) {
    FUZZ_CHECK(d.Date.isValid(), input);
    FUZZ_CHECK(d.Seconds >= 0 && d.Seconds < kSecondsPerDay, input);
    const QString text = DateText(d);
    if (InJetRange(d.Date)) {
        TJetDate again;
        FUZZ_CHECK(ParseIsoDate(text, again), input + QStringLiteral(" -> ") + text);
        FUZZ_CHECK(again.Date == d.Date && again.Seconds == d.Seconds,
                   input + QStringLiteral(" -> ") + text);
        const auto back = SerialToDate(DateToSerial(d));
        FUZZ_CHECK(back && back->Date == d.Date && back->Seconds == d.Seconds, input);
    }
    GeneralDateText(d);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::FixClock();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString input = fuzz::Text(data, size);

    TJetDate d;
    if (ParseIsoDate(input, d))
        CheckDate(d, input);
    for (bool monthFirst : {false, true}) {
        if (ParseDateText(input, monthFirst, d))
            CheckDate(d, input);
    }

    double v = 0;
    if (ParseNumberText(input, v) && std::isfinite(v)) {
        double again = 0;
        const QString text = NumberText(v);
        FUZZ_CHECK(ParseNumberText(text, again), input + QStringLiteral(" -> ") + text);
        // Written with 15 significant digits, as Jet writes numbers.
        FUZZ_CHECK(std::fabs(again - v) <= std::fabs(v) * 1e-14,
                   input + QStringLiteral(" -> ") + text);
    }
    LeadingNumber(input);

    const std::optional<double> typed = ParseTypedNumber(input);
    const std::optional<bool> truth = ParseBooleanText(input);
    if (typed) {
        // A typed number is a boolean too: true unless zero.
        FUZZ_CHECK(truth && *truth == (*typed != 0), input);
    }

    // The same bytes as a double: the conversions of numbers and day counts.
    if (size >= sizeof(double)) {
        double x = 0;
        memcpy(&x, data, sizeof x);
        const int decimals = data[size - 1] % 16;
        if (std::isfinite(x)) {
            const TDecimal dec = ToDecimal(x, decimals, data[size - 1] & 0x80);
            FUZZ_CHECK(dec.Fraction.size() == decimals, input);
            RoundHalfEven(x, decimals);
            RoundCurrency(x);
            const auto whole = RoundToWhole(x);
            if (whole)
                FUZZ_CHECK(std::fabs(double(*whole) - x) <= 1.0, input);
            const auto date = SerialToDate(x);
            if (date)
                CheckDate(*date, input);
            FromDayCount(x);
        }
        qint64 seconds = 0;
        memcpy(&seconds, data, sizeof seconds);
        const auto date = FromAbsoluteSeconds(seconds);
        if (date) {
            CheckDate(*date, input);
            FUZZ_CHECK(AbsoluteSeconds(*date) == seconds, input);
        }
    }
    return 0;
}

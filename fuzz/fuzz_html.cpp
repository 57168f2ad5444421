// HTML to text, on pages and texts fetched by scripts: the conversion only
// ever removes or shortens, and the marker searches cut the text where the
// marker stands.

#include "FuzzSupport.h"
#include "UHTMLExtract.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::Bytes(data, size);
    const QString input = QString::fromLatin1(bytes.toPercentEncoding());
    const QByteArray text = HTML2Text(QByteArrayView(bytes));
    FUZZ_CHECK(text.size() <= bytes.size(), input);
    const QString unicode = QString::fromUtf8(bytes);
    FUZZ_CHECK(HTML2Text(unicode).size() <= unicode.size(), input);

    FuzzedDataProvider provider(data, size);
    const std::string marker = provider.ConsumeBytesAsString(provider.ConsumeIntegralInRange(0, 8));
    const std::string rest = provider.ConsumeRemainingBytesAsString();
    const QByteArrayView m(marker.data(), qsizetype(marker.size()));
    const QByteArrayView t(rest.data(), qsizetype(rest.size()));
    const QByteArray before = TextBeforeNoCase(t, m);
    const QByteArray after = TextAfterNoCase(t, m);
    FUZZ_CHECK(t.startsWith(before) && t.endsWith(after), input);
    if (before.size() < t.size() || !after.isEmpty())
        FUZZ_CHECK(before.size() + m.size() + after.size() == t.size(), input);
    return 0;
}

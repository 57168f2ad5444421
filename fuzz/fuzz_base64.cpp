// Base64 of any bytes: the standard alphabet, no padding, and it decodes back
// to the same bytes; the file encoder gives the same text, padded.

#include "FuzzSupport.h"
#include "UBase64.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::Bytes(data, size);
    const QString encoded = EncodeBase64(bytes);
    const QString input = QString::fromLatin1(bytes.toHex());
    FUZZ_CHECK(encoded.size() == qsizetype((size * 4 + 2) / 3), input);
    for (QChar c : encoded) {
        const char16_t u = c.unicode();
        FUZZ_CHECK((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                       u == '+' || u == '/',
                   input);
    }
    FUZZ_CHECK(QByteArray::fromBase64(encoded.toLatin1()) == bytes, input);

    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("input.bin"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fuzz::Fail("cannot write the input file", path);
    file.close();
    FUZZ_CHECK(EncodeFileBase64(path) == QString::fromLatin1(bytes.toBase64()), input);
    return 0;
}

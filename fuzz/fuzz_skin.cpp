// Packed skins: the bytes of a ".asz" archive. A skin that is read holds a
// sheet naming only images it carries, under names that stay inside the
// archive, within the limits; a refused one says why and is left untouched.

#include "FuzzSupport.h"
#include "USkinArchive.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartGuiApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::Bytes(data, size);
    const QString input = QString::fromLatin1(bytes.left(256).toHex());
    // Small limits, so that the fuzzer reaches them.
    TSkinLimits limits;
    limits.MaxArchiveBytes = 64 * 1024;
    limits.MaxEntries = 16;
    limits.MaxEntryBytes = 32 * 1024;
    limits.MaxTotalBytes = 64 * 1024;
    TSkin skin;
    skin.Name = QStringLiteral("untouched");
    QString error;
    if (!ReadSkinArchive(bytes, skin, error, limits)) {
        FUZZ_CHECK(!error.isEmpty(), input);
        FUZZ_CHECK(skin.Name == u"untouched" && skin.StyleSheet.isEmpty() && skin.Images.isEmpty(),
                   input);
        return 0;
    }
    FUZZ_CHECK(skin.Format == SkinFormatVersion, input);
    qint64 total = skin.StyleSheet.toUtf8().size();
    FUZZ_CHECK(skin.Images.size() <= limits.MaxEntries, input);
    for (auto it = skin.Images.cbegin(); it != skin.Images.cend(); ++it) {
        const QString& name = it.key();
        FUZZ_CHECK(name.startsWith(u"images/") && !name.contains(u"..") && !name.contains(u'\\'),
                   input + u' ' + name);
        FUZZ_CHECK(it.value().size() <= limits.MaxEntryBytes, input + u' ' + name);
        total += it.value().size();
    }
    FUZZ_CHECK(total <= limits.MaxTotalBytes, input);
    for (const QString& url : StyleSheetUrls(skin.StyleSheet)) {
        QString name = url.trimmed();
        if (name.size() >= 2 && (name.front() == u'"' || name.front() == u'\'') &&
            name.back() == name.front())
            name = name.mid(1, name.size() - 2);
        FUZZ_CHECK(skin.Images.contains(name), input + u' ' + url);
    }
    return 0;
}

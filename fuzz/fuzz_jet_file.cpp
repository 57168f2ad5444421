// The Jet file reader: the bytes of a resource or data database made on
// Windows, written to a file and copied into SQLite. A damaged file is
// refused with the reader's error and leaves the target as it was; a file
// that is read gives exactly the tables it reports.

#include "FuzzSupport.h"
#include "UDatabase.h"
#include "UExceptions.h"
#include "UJetFile.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("input.mdb"));
    const QByteArray bytes = fuzz::Bytes(data, size);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size())
            fuzz::Fail("cannot write the input file", path);
    }
    IsJetFile(path);

    TConnection target;
    target.SetDataSource(QStringLiteral("fuzz.db"));
    target.OpenInMemory();
    try {
        const TJetImportStats stats = ImportJetFile(path, target);
        FUZZ_CHECK(stats.Tables == target.GetTableNames().size(), QString::number(stats.Tables));
        FUZZ_CHECK(stats.Rows >= 0, QString::number(stats.Rows));
    } catch (const EDatabaseError& e) {
        FUZZ_CHECK(!e.message().isEmpty(), QString());
        FUZZ_CHECK(target.GetTableNames().isEmpty(), e.message());
    }
    return 0;
}

// The language table reader: the bytes of a table file in. Every entry that
// was read is found again by its section and name, with the value of the
// first entry of that name; applying a section to a window touches only it.

#include "FuzzSupport.h"
#include "ULang.h"

#include <QCoreApplication>
#include <QObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TLanguage table;
    table.LoadFromText(TLanguage::DecodeFileBytes(fuzz::Bytes(data, size)));
    const QString input = QString::fromUtf8(fuzz::Bytes(data, size).toPercentEncoding());
    for (const TLanguage::TSection& section : table.IniTable()) {
        if (section.Name != section.Name.trimmed())
            continue; // found under its trimmed name, which may be another section's
        const TLanguage::TSection* first = nullptr;
        for (const TLanguage::TSection& s : table.IniTable()) {
            if (s.Name.toUpper() == section.Name.toUpper()) {
                first = &s;
                break;
            }
        }
        FUZZ_CHECK(first == &section, input);
        for (const TLanguage::TEntry& entry : section.Entries) {
            if (entry.Name != entry.Name.trimmed() || entry.Name.isEmpty())
                continue;
            const TLanguage::TEntry* earliest = nullptr;
            for (const TLanguage::TEntry& e : section.Entries) {
                if (e.Name.toUpper() == entry.Name.toUpper()) {
                    earliest = &e;
                    break;
                }
            }
            const QString fallback = QStringLiteral("\x01");
            const QString expected =
                earliest->HasValue ? TLanguage::DecodeLineFeeds(earliest->Value) : fallback;
            FUZZ_CHECK(table.SectionText(section.Name, entry.Name, fallback) == expected, input);
        }
    }
    if (!table.IniTable().isEmpty()) {
        QObject window;
        window.setObjectName(table.IniTable().first().Name);
        QObject child(&window);
        child.setObjectName(QStringLiteral("lbl"));
        table.ApplyToForm(&window);
    }
    return 0;
}

// The language table reader: the bytes of a table file in. Every entry that
// was read is found again by its section and name, with the value of the
// first entry of that name; applying a section to a window touches only it.

#include "FuzzSupport.h"
#include "ULang.h"

#include <QHash>
#include <QObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TLanguage table;
    table.LoadFromText(TLanguage::DecodeFileBytes(fuzz::Bytes(data, size)));
    const QString input = QString::fromUtf8(fuzz::Bytes(data, size).toPercentEncoding());
    QHash<QString, const TLanguage::TSection*> firstSections;
    for (const TLanguage::TSection& section : table.IniTable())
        firstSections.insert(section.Name.toUpper(), &section); // no name twice
    FUZZ_CHECK(firstSections.size() == table.IniTable().size(), input);
    for (const TLanguage::TSection& section : table.IniTable()) {
        if (section.Name != section.Name.trimmed())
            continue; // found under its trimmed name, which may be another section's
        QHash<QString, const TLanguage::TEntry*> firstEntries;
        for (const TLanguage::TEntry& entry : section.Entries) {
            const QString key = entry.Name.toUpper();
            if (!firstEntries.contains(key))
                firstEntries.insert(key, &entry);
        }
        for (auto it = firstEntries.cbegin(); it != firstEntries.cend(); ++it) {
            const TLanguage::TEntry& entry = **it;
            if (entry.Name != entry.Name.trimmed() || entry.Name.isEmpty())
                continue;
            const QString fallback = QStringLiteral("\x01");
            const QString expected =
                entry.HasValue ? TLanguage::DecodeLineFeeds(entry.Value) : fallback;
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

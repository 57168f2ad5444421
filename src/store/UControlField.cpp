/*
 * Maps the one-byte field type codes of controls to their names, to whether they hold data, and to
 * the SQL column type that stores them. It also maps engine column data types back to a field code
 * and to a value kind. FieldTypeName indexes kFieldTypeNames by code, so a code's name is whatever
 * stands at that position in the table.
 */
#include "UControlField.h"

#include <array>

namespace {

// The index is the code: 0 is "None", 17 is "View", and 18 has an empty name.
constexpr std::array<const char*, kFieldTypeCount> kFieldTypeNames = {
    "None",  "Text",       "Numeric",  "Currency",    "Password", "List",        "Date",
    "Image", "FixedImage", "Checkbox", "RadioButton", "Rate",     "PageControl", "Shape",
    "Label", "Memo",       "Button",   "View",        ""};

} // namespace

QString FieldTypeName(quint8 code) {
    // Codes past the table give an empty string, the same as the empty name at code 18.
    if (code >= kFieldTypeNames.size())
        return QString();
    return QString::fromLatin1(kFieldTypeNames[code]);
}

bool IsDataField(quint8 code) {
    switch (code) {
    case ftNone:
    case ftFixedImage:
    case ftShape:
    case ftLabel:
    case ftButton:
    case ftView:
    case ftEmpty:
        return false;
    default:
        // PageControl and the unnamed codes above 18 count as data fields, although
        // SqlColumnType gives them no column type.
        return true;
    }
}

QString SqlColumnType(quint8 code) {
    // Bit 7 is masked off first, so a code such as 0x81 is typed as 0x01. ftNone gets a text
    // column, even though IsDataField counts it as no data field.
    switch (code & 0x7F) {
    case ftNone:
    case ftText:
    case ftPassword:
    case ftList:
    case ftRadioButton:
        return QStringLiteral("varchar(255)");
    case ftNumeric:
    case ftRate:
        return QStringLiteral("integer");
    case ftCurrency:
        return QStringLiteral("Currency");
    case ftDate:
        return QStringLiteral("DateTime");
    case ftImage:
        return QStringLiteral("LongBinary");
    case ftCheckbox:
        return QStringLiteral("Bit");
    case ftMemo:
        return QStringLiteral("Memo");
    default:
        return QString();
    }
}

quint8 FieldTypeOfColumn(TColumnDataType type) {
    // Every enumerator is listed and there is no default, so a new column type makes the compiler
    // warn here. Only seven types map to a field code; the rest give ftNone.
    switch (type) {
    case TColumnDataType::OneByteText:
        return ftText;
    case TColumnDataType::Integer32:
        return ftNumeric;
    case TColumnDataType::Boolean:
        return ftCheckbox;
    case TColumnDataType::Currency:
        return ftCurrency;
    case TColumnDataType::DateTime:
        return ftDate;
    case TColumnDataType::Blob:
        return ftImage;
    case TColumnDataType::Memo:
        return ftMemo;
    case TColumnDataType::WideText:
    case TColumnDataType::Integer16:
    case TColumnDataType::Decimal:
    case TColumnDataType::Float:
    case TColumnDataType::WideMemo:
    case TColumnDataType::AutoIncrement:
    case TColumnDataType::Other:
        break;
    }
    return ftNone;
}

TValueKind ValueKindOf(TColumnDataType type) {
    // Each listed column type maps to a kind; Other and any value outside the enum fall through to
    // TValueKind::Other.
    switch (type) {
    case TColumnDataType::OneByteText:
    case TColumnDataType::WideText:
    case TColumnDataType::Memo:
    case TColumnDataType::WideMemo:
        return TValueKind::Text;
    case TColumnDataType::Integer32:
    case TColumnDataType::Integer16:
    case TColumnDataType::AutoIncrement:
        return TValueKind::Integer;
    case TColumnDataType::Currency:
        return TValueKind::Currency;
    case TColumnDataType::Decimal:
    case TColumnDataType::Float:
        return TValueKind::Float;
    case TColumnDataType::DateTime:
        return TValueKind::Date;
    case TColumnDataType::Boolean:
        return TValueKind::Boolean;
    case TColumnDataType::Blob:
        return TValueKind::Blob;
    case TColumnDataType::Other:
        break;
    }
    return TValueKind::Other;
}

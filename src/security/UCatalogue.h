#pragma once

// The resource catalogue: every metadata query the windows need of the
// resource database (forms and their fields, views, reports, quick
// statistics, the object menu, the rights of a profile) lives here and
// returns plain structs. Windows never run SQL text of their own on the
// resource database; a new metadata query belongs in this unit.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

class TConnection;

// One button of the object menu. Type: 0 form, 1 view, 2 report, 3 quick statistic.
struct TObjectMenuEntry {
    QString Category;
    int Type = 0;
    int Key = 0;
    QString Caption;
    // The stored picture and its format (a file extension, with or without
    // its dot); empty when the object has none.
    QByteArray Icon;
    QString IconType;
};

// One field definition of a form (a row of T_FORM_FIELDS).
struct TFormFieldDefinition {
    int Key = 0; // PK_FORM_FIELD
    int Type = 0;
    QString FieldName;
    QString Caption;
    bool UpperCase = false;
    QString Values;
    int ListType = 0;
    // The field this one refers to (a list's source, a view's link field);
    // null when none.
    QVariant LinkFieldKey;
    QString PictureType;
    QByteArray Picture;
    int PictureAttrs = 0;
    bool Visible = false;
    bool Enabled = false;
    qint64 TabOrder = 0;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    QString DefaultValue;
    bool Required = false;
};

// A form's definition (its row of T_FORM and its fields, in stored order).
// A key without a row gives an empty definition.
struct TFormDefinition {
    int Key = 0;
    // Whether T_FORM holds a row for the key.
    bool Found = false;
    QString TableName;
    int Width = 0;
    int Height = 0;
    QString InitScript;
    QList<TFormFieldDefinition> Fields;
};

// The record rights of a profile on a form.
struct TFormRights {
    bool Update = false;
    bool Insert = false;
    bool Delete = false;
};

// A table and one of its columns, as a field definition names them.
struct TTableColumn {
    QString TableName;
    QString FieldName;
};

// A report's definition: its row of T_REPORT and its view's query.
struct TReportDefinition {
    int Key = 0;
    int ViewKey = 0;
    QString QuerySql;
    // The layout code (0 to 3 are known) and a grid report's row height in
    // points; both null when not stored.
    QVariant ReportType;
    QVariant RowHeight;
};

// One item of a report (a row of T_REPORT_FIELDS).
struct TReportFieldDefinition {
    int Type = 0; // a FieldType code
    QString Field;
    QString Caption;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool Header = false;
    QByteArray Picture;
    QString PictureType;
    int PictureAttrs = 0;
};

// One button of a quick statistic.
struct TQStatFieldEntry {
    int Key = 0; // PK_QSTAT_FIELD
    QString Caption;
};

// What a button of a quick statistic counts.
struct TQStatFieldSource {
    QString TableName;
    QString FieldName;
    int SortMode = 0;
};

// The metadata queries, on the resource connection given.
class TResourceCatalogue {
public:
    explicit TResourceCatalogue(TConnection& resources) : m_resources(&resources) {}
    TConnection& Connection() const { return *m_resources; }

    // The texts of the object menu: for a profile (parameters PROFIL1..4),
    // and for a user with every right.
    static const char* const sqlObjectMenu;
    static const char* const sqlObjectMenuAll;
    // The objects of the menu in category and order, with their pictures:
    // every object when `allRights`, else those `profile` may open.
    QList<TObjectMenuEntry> ObjectMenu(bool allRights, const QString& profile) const;
    // The same entries with each exact category (letter case counts) gathered
    // in one run, in the order the categories first appear.
    static QList<TObjectMenuEntry> GroupByCategory(const QList<TObjectMenuEntry>& entries);

    // The form definition of a key: its row of T_FORM and its fields.
    TFormDefinition FormDefinition(int formKey) const;
    // The form that edits a table (first one stored); key 0 when none.
    struct TFormRef {
        int Key = 0;
        QString Caption;
    };
    TFormRef FormByTable(const QString& table) const;
    // The table of a form; empty when there is no such form.
    QString FormTableName(int formKey) const;
    // The column of a field definition by its key; empty when none.
    QString FieldName(const QVariant& fieldKey) const;
    // The column of the field of a form over `table` that refers to field
    // `linkFieldKey`; empty when none.
    QString FieldNameByLink(int linkFieldKey, const QString& table) const;
    // The table and column of a field definition by its key (the source of a
    // list of another form's values); empty when none. A null key raises the
    // engine's error.
    TTableColumn FieldSource(const QVariant& fieldKey) const;
    // The profile names, sorted.
    QStringList Profiles() const;

    // A view's caption and its stored query; nothing when there is no such view.
    QString ViewCaption(int viewKey) const;
    std::optional<QString> ViewQuery(int viewKey) const;

    // The rights of `profile` on a form; all false without a row for it.
    TFormRights FormRights(int formKey, const QString& profile) const;

    // A report's definition; nothing when the report or its view is missing.
    std::optional<TReportDefinition> ReportDefinition(int reportKey) const;
    // The items of a report, in the order the engine returns them.
    QList<TReportFieldDefinition> ReportFields(int reportKey) const;
    // The buttons of a quick statistic, in NORDER order.
    QList<TQStatFieldEntry> QStatFields(int qstatKey) const;
    // The table, column and order of a statistic's button; nothing when its
    // field or form is missing.
    std::optional<TQStatFieldSource> QStatField(int qstatFieldKey) const;

private:
    TConnection* m_resources;
};

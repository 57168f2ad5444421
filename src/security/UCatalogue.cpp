/*
 * Reads the definitions of forms, views, reports and statistics queries, the profile rights and
 * the main menu from the resource database connection held in m_resources. Each method runs its
 * own TQuery and turns rows into plain structures; a missing row gives default or empty values, or
 * nullopt where the return type is optional. ObjectMenu chains steps: it runs one of two union
 * statements, fetches each entry's picture, then hands the list to GroupByCategory. Columns that
 * older resource databases may lack are read through Optional, so those databases still load.
 */
#include "UCatalogue.h"

#include "UDatabase.h"

#include <QHash>
#include <memory>

// Four branches, one per kind of object, numbered in OBJECT_TYPE as 0 forms, 1 views, 2 reports
// and 3 statistics queries; each joins its security table to T_SECURITY_PROFIL so only objects
// granted to the profile appear, and views must also be visible. ObjectMenu binds the same profile
// to PROFIL1 to PROFIL4. Rows come sorted by category, then order number.
const char* const TResourceCatalogue::sqlObjectMenu =
    "SELECT CATEGORY, NORDER, 0 as OBJECT_TYPE, PK_FORM AS ID, CAPTION\n"
    "FROM T_FORM, T_SECURITY_FORM, T_SECURITY_PROFIL\n"
    "WHERE PK_FORM=FK_FORM AND PK_PROFIL=FK_PROFIL AND PROFIL=:PROFIL1\n"
    "UNION\n"
    "SELECT CATEGORY, NORDER, 1 as OBJECT_TYPE, PK_VIEW AS ID, CAPTION\n"
    "FROM T_VIEW, T_SECURITY_VIEW, T_SECURITY_PROFIL\n"
    "WHERE FVISIBLE=true AND PK_VIEW=FK_VIEW AND PK_PROFIL=FK_PROFIL AND PROFIL=:PROFIL2\n"
    "UNION\n"
    "SELECT CATEGORY, NORDER, 2 as OBJECT_TYPE, PK_REPORT AS ID, CAPTION\n"
    "FROM T_REPORT, T_SECURITY_REPORT, T_SECURITY_PROFIL\n"
    "WHERE PK_REPORT=FK_REPORT AND PK_PROFIL=FK_PROFIL AND PROFIL=:PROFIL3\n"
    "UNION\n"
    "SELECT CATEGORY, NORDER, 3 as OBJECT_TYPE, PK_QSTAT AS ID, CAPTION\n"
    "FROM T_QSTAT, T_SECURITY_QSTAT, T_SECURITY_PROFIL\n"
    "WHERE PK_QSTAT=FK_QSTAT AND PK_PROFIL=FK_PROFIL AND PROFIL=:PROFIL4\n"
    "ORDER BY 1,2 ASC";

// The same columns and type numbers without the security tables, for a user holding all rights;
// hidden views are still left out.
const char* const TResourceCatalogue::sqlObjectMenuAll =
    "SELECT CATEGORY, NORDER, 0 as OBJECT_TYPE, PK_FORM AS ID, CAPTION FROM T_FORM\n"
    "UNION\n"
    "SELECT CATEGORY, NORDER, 1 as OBJECT_TYPE, PK_VIEW AS ID, CAPTION FROM T_VIEW\n"
    "WHERE FVISIBLE=true\n"
    "UNION\n"
    "SELECT CATEGORY, NORDER, 2 as OBJECT_TYPE, PK_REPORT AS ID, CAPTION FROM T_REPORT\n"
    "UNION\n"
    "SELECT CATEGORY, NORDER, 3 as OBJECT_TYPE, PK_QSTAT AS ID, CAPTION FROM T_QSTAT\n"
    "ORDER BY 1,2 ASC";

namespace {

// The first column of the first row of a statement with one parameter :KEY,
// as text; empty without a row.
QString FirstText(TConnection& connection, const QString& sql, const QVariant& key) {
    // The statement must use the parameter name KEY, the only one bound here.
    TQuery q(connection);
    q.SetSQL(sql);
    q.SetParam(QStringLiteral("KEY"), key);
    q.Open();
    return q.Eof() ? QString() : q.AsString(0);
}

// A column that older resource databases may lack reads as null.
QVariant Optional(const TQuery& q, const char* column) {
    const QString name = QLatin1String(column);
    // An absent column gives an invalid variant, left to the caller's conversion.
    return q.FieldIndex(name) < 0 ? QVariant() : q.Value(name);
}

} // namespace

QList<TObjectMenuEntry> TResourceCatalogue::ObjectMenu(bool allRights,
                                                       const QString& profile) const {
    TQuery menu(*m_resources);
    if (allRights) {
        menu.SetSQL(QLatin1String(sqlObjectMenuAll));
    } else {
        menu.SetSQL(QLatin1String(sqlObjectMenu));
        // Each union branch has its own parameter name, and all four take the same profile.
        for (const char* name : {"PROFIL1", "PROFIL2", "PROFIL3", "PROFIL4"})
            menu.SetParam(QLatin1String(name), profile);
    }
    // Indexed by OBJECT_TYPE, so each entry's type picks the table its key belongs to.
    static const char* const iconQueries[] = {
        "SELECT ICON, ICON_TYPE FROM T_FORM WHERE PK_FORM=:ID",
        "SELECT ICON, ICON_TYPE FROM T_VIEW WHERE PK_VIEW=:ID",
        "SELECT ICON, ICON_TYPE FROM T_REPORT WHERE PK_REPORT=:ID",
        "SELECT ICON, ICON_TYPE FROM T_QSTAT WHERE PK_QSTAT=:ID",
    };
    // One prepared picture statement per kind of object, made when first needed.
    std::unique_ptr<TQuery> iconQuery[4];
    QList<TObjectMenuEntry> entries;
    for (menu.Open(); !menu.Eof(); menu.Next()) {
        TObjectMenuEntry entry;
        entry.Category = menu.AsString(0);
        entry.Type = int(menu.AsInteger(2));
        entry.Key = int(menu.AsInteger(3));
        entry.Caption = menu.AsString(4);
        // Entries of any other type keep no picture but are still listed.
        if (entry.Type >= 0 && entry.Type <= 3) {
            std::unique_ptr<TQuery>& icon = iconQuery[entry.Type];
            // Each statement is made on the first entry of its kind and reused for later ones,
            // closed after each read so it reopens with the next ID.
            if (!icon) {
                icon = std::make_unique<TQuery>(*m_resources);
                icon->SetSQL(QLatin1String(iconQueries[entry.Type]));
            }
            icon->SetParam(QStringLiteral("ID"), entry.Key);
            icon->Open();
            // A picture needs both its data and its type; if either is null the entry has no icon.
            if (!icon->Eof() && !icon->IsNull(0) && !icon->IsNull(1)) {
                entry.Icon = icon->Value(0).toByteArray();
                entry.IconType = icon->AsString(1);
            }
            icon->Close();
        }
        entries.append(entry);
    }
    menu.Close();
    // Rows of differing category case are gathered before returning, since the statement does not
    // separate them.
    return GroupByCategory(entries);
}

// Categories compare exactly in the hash; for Ventes/1, ventes/1, Ventes/2 the first group gets
// Ventes/1 and Ventes/2, the second ventes/1, giving Ventes, Ventes, ventes.
QList<TObjectMenuEntry>
TResourceCatalogue::GroupByCategory(const QList<TObjectMenuEntry>& entries) {
    // The statement sorts categories without regard to letter case, so "Ventes"
    // and "ventes" come interleaved by their order numbers. Each exact category
    // is gathered where it first appears, its objects keeping their order.
    QHash<QString, qsizetype> groupOf;
    QList<QList<TObjectMenuEntry>> groups;
    for (const TObjectMenuEntry& entry : entries) {
        auto it = groupOf.constFind(entry.Category);
        if (it == groupOf.cend()) {
            it = groupOf.insert(entry.Category, groups.size());
            groups.append(QList<TObjectMenuEntry>());
        }
        groups[*it].append(entry);
    }
    QList<TObjectMenuEntry> grouped;
    // The result has the same entries as the input, only reordered.
    grouped.reserve(entries.size());
    for (const QList<TObjectMenuEntry>& group : groups)
        grouped.append(group);
    return grouped;
}

TFormDefinition TResourceCatalogue::FormDefinition(int formKey) const {
    TFormDefinition form;
    form.Key = formKey;
    TQuery q(*m_resources);
    q.SetSQL(QStringLiteral("SELECT * FROM T_FORM WHERE PK_FORM=:PK_FORM"));
    q.SetParam(QStringLiteral("PK_FORM"), formKey);
    q.Open();
    // The reads below run even without a row; Found tells the caller whether they mean anything.
    form.Found = !q.Eof();
    form.Width = int(q.AsInteger(QStringLiteral("AWIDTH")));
    form.Height = int(q.AsInteger(QStringLiteral("AHEIGHT")));
    form.TableName = q.AsString(QStringLiteral("TABLE_NAME"));
    form.InitScript = q.AsString(QStringLiteral("JS_ACTION"));
    q.Close();

    // The statement is reused after Close for the field list; without ORDER BY the fields come in
    // the order the database returns them.
    q.SetSQL(QStringLiteral("SELECT * FROM T_FORM_FIELDS WHERE FK_FORM=:FK_FORM"));
    q.SetParam(QStringLiteral("FK_FORM"), formKey);
    for (q.Open(); !q.Eof(); q.Next()) {
        TFormFieldDefinition field;
        field.Key = int(q.AsInteger(QStringLiteral("PK_FORM_FIELD")));
        field.Type = int(q.AsInteger(QStringLiteral("FIELD_TYPE")));
        field.FieldName = q.AsString(QStringLiteral("FIELD_NAME"));
        field.Caption = q.AsString(QStringLiteral("CAPTION"));
        field.UpperCase = q.AsBoolean(QStringLiteral("UPPERCASE"));
        field.Values = q.AsString(QStringLiteral("VALUES"));
        // The columns read through Optional read as null on older databases.
        field.ListType = int(TQuery::ToInteger(Optional(q, "LIST_TYPE")));
        field.LinkFieldKey = Optional(q, "FK_FORM_FIELD");
        field.PictureType = TQuery::ToString(Optional(q, "PICTURE_TYPE"));
        field.Picture = Optional(q, "PICTURE").toByteArray();
        field.PictureAttrs = int(TQuery::ToInteger(Optional(q, "PICTURE_ATTRS")));
        field.Visible = q.AsBoolean(QStringLiteral("VISIBLE"));
        field.Enabled = q.AsBoolean(QStringLiteral("ENABLED"));
        field.TabOrder = q.AsInteger(QStringLiteral("TAB_ORDER"));
        field.Left = int(q.AsInteger(QStringLiteral("ALEFT")));
        field.Top = int(q.AsInteger(QStringLiteral("ATOP")));
        field.Width = int(q.AsInteger(QStringLiteral("AWIDTH")));
        field.Height = int(q.AsInteger(QStringLiteral("AHEIGHT")));
        field.DefaultValue = TQuery::ToString(Optional(q, "DEFAULT_VALUE"));
        field.Required = TQuery::ToBoolean(Optional(q, "REQUIRED"));
        form.Fields.append(field);
    }
    q.Close();
    return form;
}

TResourceCatalogue::TFormRef TResourceCatalogue::FormByTable(const QString& table) const {
    TQuery q(*m_resources);
    q.SetSQL(QStringLiteral("SELECT PK_FORM, CAPTION FROM T_FORM WHERE TABLE_NAME=:TABLE_NAME"));
    q.SetParam(QStringLiteral("TABLE_NAME"), table);
    q.Open();
    TFormRef form;
    // When several forms share the table, the first row returned wins; none leaves the reference
    // default.
    if (!q.Eof()) {
        form.Key = int(q.AsInteger(0));
        form.Caption = q.AsString(1);
    }
    return form;
}

QString TResourceCatalogue::FormTableName(int formKey) const {
    // Empty text when no form has this key.
    return FirstText(*m_resources,
                     QStringLiteral("SELECT TABLE_NAME FROM T_FORM WHERE PK_FORM=:KEY"), formKey);
}

QString TResourceCatalogue::FieldName(const QVariant& fieldKey) const {
    // Empty text when no field has this key.
    return FirstText(
        *m_resources,
        QStringLiteral("SELECT FIELD_NAME FROM T_FORM_FIELDS WHERE PK_FORM_FIELD=:KEY"), fieldKey);
}

// The name of the field, on a form of the given table, that links to linkFieldKey; empty when
// there is none.
QString TResourceCatalogue::FieldNameByLink(int linkFieldKey, const QString& table) const {
    TQuery q(*m_resources);
    q.SetSQL(QStringLiteral("SELECT FIELD_NAME FROM T_FORM_FIELDS, T_FORM\n"
                            "WHERE FK_FORM_FIELD=:FK_FORM_FIELD AND FK_FORM=PK_FORM\n"
                            "AND TABLE_NAME=:TABLE_NAME"));
    q.SetParam(QStringLiteral("FK_FORM_FIELD"), linkFieldKey);
    q.SetParam(QStringLiteral("TABLE_NAME"), table);
    q.Open();
    return q.Eof() ? QString() : q.AsString(0);
}

TTableColumn TResourceCatalogue::FieldSource(const QVariant& fieldKey) const {
    // The key is written into the statement as stored: a list whose source
    // is not named fails with the engine's error, and its form does not open.
    TQuery q(*m_resources);
    q.SetSQL(QStringLiteral("SELECT TABLE_NAME,FIELD_NAME FROM T_FORM,T_FORM_FIELDS "
                            "WHERE PK_FORM=FK_FORM AND PK_FORM_FIELD=") +
             TQuery::ToString(fieldKey));
    q.Open();
    TTableColumn column;
    // Without a row both names stay empty.
    if (!q.Eof()) {
        column.TableName = q.AsString(0);
        column.FieldName = q.AsString(1);
    }
    return column;
}

QStringList TResourceCatalogue::Profiles() const {
    TQuery q(*m_resources);
    // Each profile once, sorted by name.
    q.SetSQL(QStringLiteral("SELECT DISTINCT PROFIL FROM T_SECURITY_PROFIL ORDER BY 1 ASC"));
    QStringList profiles;
    for (q.Open(); !q.Eof(); q.Next())
        profiles.append(q.AsString(0));
    return profiles;
}

QString TResourceCatalogue::ViewCaption(int viewKey) const {
    // Empty text both for a missing view and for an empty caption.
    return FirstText(*m_resources, QStringLiteral("SELECT CAPTION FROM T_VIEW WHERE PK_VIEW=:KEY"),
                     viewKey);
}

// nullopt tells a missing view from one whose SQL text is empty.
std::optional<QString> TResourceCatalogue::ViewQuery(int viewKey) const {
    TQuery q(*m_resources);
    q.SetSQL(QStringLiteral("SELECT QUERY_SQL FROM T_VIEW WHERE PK_VIEW=:PK_VIEW"));
    q.SetParam(QStringLiteral("PK_VIEW"), viewKey);
    q.Open();
    if (q.Eof())
        return std::nullopt;
    return q.AsString(0);
}

TFormRights TResourceCatalogue::FormRights(int formKey, const QString& profile) const {
    TQuery q(*m_resources);
    q.SetSQL(QStringList{
        QStringLiteral("SELECT CMD_UPDATE, CMD_INSERT, CMD_DELETE"),
        QStringLiteral("FROM T_SECURITY_FORM, T_SECURITY_PROFIL"),
        QStringLiteral("WHERE FK_FORM=:FK_FORM AND FK_PROFIL=PK_PROFIL AND PROFIL=:PROFIL")});
    q.SetParam(QStringLiteral("FK_FORM"), formKey);
    q.SetParam(QStringLiteral("PROFIL"), profile);
    q.Open();
    TFormRights rights;
    // A profile with no row for the form keeps the default rights.
    if (!q.Eof()) {
        rights.Update = q.AsBoolean(0);
        rights.Insert = q.AsBoolean(1);
        rights.Delete = q.AsBoolean(2);
    }
    return rights;
}

// The report is joined to its view, so a report whose view is missing also gives nullopt.
std::optional<TReportDefinition> TResourceCatalogue::ReportDefinition(int reportKey) const {
    TQuery q(*m_resources);
    q.SetSQL(QStringList{QStringLiteral("SELECT * FROM T_REPORT, T_VIEW"),
                         QStringLiteral("WHERE PK_REPORT=:PK_REPORT AND PK_VIEW=FK_VIEW")});
    q.SetParam(QStringLiteral("PK_REPORT"), reportKey);
    q.Open();
    if (q.Eof())
        return std::nullopt;
    TReportDefinition report;
    report.Key = reportKey;
    report.ViewKey = int(q.AsInteger(QStringLiteral("FK_VIEW")));
    report.QuerySql = q.AsString(QStringLiteral("QUERY_SQL"));
    // Type and row height are kept as raw variants for the caller to read.
    report.ReportType = q.Value(QStringLiteral("REPORT_TYPE"));
    report.RowHeight = q.Value(QStringLiteral("AHEIGHT"));
    return report;
}

QList<TReportFieldDefinition> TResourceCatalogue::ReportFields(int reportKey) const {
    TQuery q(*m_resources);
    q.SetSQL(QStringLiteral("SELECT * FROM T_REPORT_FIELDS WHERE FK_REPORT=:FK_REPORT"));
    q.SetParam(QStringLiteral("FK_REPORT"), reportKey);
    QList<TReportFieldDefinition> fields;
    // No ORDER BY: fields come in the order the database returns them.
    for (q.Open(); !q.Eof(); q.Next()) {
        TReportFieldDefinition f;
        f.Type = int(q.AsInteger(QStringLiteral("FIELD_TYPE")));
        f.Field = q.AsString(QStringLiteral("FIELD"));
        f.Caption = q.AsString(QStringLiteral("CAPTION"));
        f.Left = int(q.AsInteger(QStringLiteral("ALEFT")));
        f.Top = int(q.AsInteger(QStringLiteral("ATOP")));
        f.Width = int(q.AsInteger(QStringLiteral("AWIDTH")));
        f.Height = int(q.AsInteger(QStringLiteral("AHEIGHT")));
        f.Header = q.AsBoolean(QStringLiteral("AHEADER"));
        f.Picture = q.Value(QStringLiteral("PICTURE")).toByteArray();
        f.PictureType = q.AsString(QStringLiteral("PICTURE_TYPE"));
        f.PictureAttrs = int(q.AsInteger(QStringLiteral("PICTURE_ATTRS")));
        fields.append(f);
    }
    return fields;
}

QList<TQStatFieldEntry> TResourceCatalogue::QStatFields(int qstatKey) const {
    TQuery q(*m_resources);
    // Sorted by the field order; the inner join leaves out statistics fields whose form field no
    // longer exists.
    q.SetSQL(QStringList{QStringLiteral("SELECT T_FORM_FIELDS.CAPTION, PK_QSTAT_FIELD"),
                         QStringLiteral("FROM T_QSTAT_FIELDS INNER JOIN T_FORM_FIELDS ON "
                                        "T_QSTAT_FIELDS.FK_FORM_FIELD=T_FORM_FIELDS.PK_FORM_FIELD"),
                         QStringLiteral("WHERE FK_QSTAT=:FK_QSTAT"),
                         QStringLiteral("ORDER BY T_QSTAT_FIELDS.NORDER")});
    q.SetParam(QStringLiteral("FK_QSTAT"), qstatKey);
    QList<TQStatFieldEntry> entries;
    for (q.Open(); !q.Eof(); q.Next())
        entries.append({int(q.AsInteger(1)), q.AsString(0)});
    return entries;
}

std::optional<TQStatFieldSource> TResourceCatalogue::QStatField(int qstatFieldKey) const {
    TQuery q(*m_resources);
    q.SetSQL(
        QStringList{QStringLiteral("SELECT T_FORM.TABLE_NAME, T_FORM_FIELDS.FIELD_NAME, "
                                   "T_QSTAT_FIELDS.SORT_MODE"),
                    QStringLiteral("FROM T_QSTAT_FIELDS, T_FORM_FIELDS, T_FORM"),
                    QStringLiteral("WHERE FK_FORM=PK_FORM AND "
                                   "T_QSTAT_FIELDS.FK_FORM_FIELD=T_FORM_FIELDS.PK_FORM_FIELD AND "
                                   "PK_QSTAT_FIELD=:PK_QSTAT_FIELD")});
    q.SetParam(QStringLiteral("PK_QSTAT_FIELD"), qstatFieldKey);
    q.Open();
    if (q.Eof())
        return std::nullopt;
    // Table name, field name and sort mode of the form field behind the statistics field.
    return TQStatFieldSource{q.AsString(0), q.AsString(1), int(q.AsInteger(2))};
}

/*
 * Tests the resource catalogue, which reads forms, fields, views and profile grants from a
 * resource database. Each test builds a new database in a temporary directory from the inserts in
 * kObjects plus any extra SQL, and opens it read-only through Open. It then queries a
 * TResourceCatalogue built over that connection. Menu flattens menu entries into
 * "category:type:key:caption" strings, so a whole menu compares in one assertion. A second test
 * drops the list and picture columns to check that forms still load from the older layout.
 */
#include "TestSupport.h"
#include "UCatalogue.h"
#include "UDatabase.h"

#include <QRect>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// In the flag columns -1 reads as true and 0 as false, as the Required, Visible and Enabled checks
// show: NAME has REQUIRED -1, VISIBLE -1 and ENABLED 0. View 2 has FVISIBLE 0, yet it is granted
// to profile 'Vendeur'. Fields 2 and 3 point at field 1 through FK_FORM_FIELD.
const QByteArray kObjects = R"sql(
INSERT INTO T_FORM (PK_FORM, TABLE_NAME, CAPTION, CATEGORY, NORDER, AWIDTH, AHEIGHT, JS_ACTION)
  VALUES (1, 'CLIENTS', 'Clients', 'Ventes', 2, 400, 300, 'init();'),
         (2, 'ORDERS', 'Commandes', 'Achats', 1, 300, 200, NULL);
INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, FIELD_TYPE, CAPTION, ATOP, ALEFT,
  AWIDTH, AHEIGHT, TAB_ORDER, DEFAULT_VALUE, REQUIRED, FK_FORM_FIELD, VISIBLE, ENABLED) VALUES
  (1, 1, 'NAME', 1, 'Nom', 40, 10, 150, 39, 2, 'X', -1, NULL, -1, 0),
  (2, 1, 'CITY', 5, 'Ville', 90, 10, 150, 39, 1, NULL, 0, 1, 0, -1),
  (3, 2, 'CLIENT', 1, 'Client', 40, 10, 150, 39, 1, NULL, 0, 1, -1, -1);
INSERT INTO T_VIEW (PK_VIEW, CAPTION, CATEGORY, NORDER, FVISIBLE, QUERY_SQL)
  VALUES (1, 'Liste', 'Ventes', 1, -1, 'SELECT 1'), (2, 'Cachée', 'Ventes', 3, 0, NULL);
INSERT INTO T_SECURITY_PROFIL VALUES (1, 'Vendeur');
INSERT INTO T_SECURITY_FORM (FK_FORM, FK_PROFIL, CMD_UPDATE, CMD_INSERT, CMD_DELETE)
  VALUES (1, 1, -1, 0, 0);
INSERT INTO T_SECURITY_VIEW VALUES (2, 1);
)sql";

class CatalogueTest : public ::testing::Test {
protected:
    // Owns the folder that holds the resource file, so each test starts from a database of its
    // own.
    QTemporaryDir dir;
    TConnection resources;

    // Call this once per test, because the file path inside the folder is fixed. extra is appended
    // to kObjects, so it runs against the rows and tables those inserts leave.
    void Open(const QByteArray& extra = {}) {
        const QString path = dir.filePath(QStringLiteral("app.res"));
        orv::test::CreateResourceDatabase(path, kObjects + extra);
        resources.SetReadOnly(true);
        resources.SetDataSource(path);
        resources.Open();
    }
    // Type 0 marks a form and 1 a view, as the keys and captions in the expected menus show.
    static QStringList Menu(const QList<TObjectMenuEntry>& entries) {
        QStringList menu;
        for (const TObjectMenuEntry& e : entries)
            menu.append(QStringLiteral("%1:%2:%3:%4")
                            .arg(e.Category)
                            .arg(e.Type)
                            .arg(e.Key)
                            .arg(e.Caption));
        return menu;
    }
};

TEST_F(CatalogueTest, MenuFormsViewsAndTheLinksBetweenFields) {
    Open();
    const TResourceCatalogue catalogue(resources);
    // Expected order: category "Achats" before "Ventes", and within Ventes the view with NORDER 1
    // before the form with NORDER 2. Forms and views are therefore sorted together. The hidden
    // view 2 is left out even of the all-rights menu.
    EXPECT_EQ(Menu(catalogue.ObjectMenu(true, QString())),
              (QStringList{"Achats:0:2:Commandes", "Ventes:1:1:Liste", "Ventes:0:1:Clients"}));
    // A profile sees what it is granted, and never a hidden view.
    EXPECT_EQ(Menu(catalogue.ObjectMenu(false, QStringLiteral("Vendeur"))),
              QStringList{"Ventes:0:1:Clients"});
    // A profile name that T_SECURITY_PROFIL does not hold gets an empty menu, not an error.
    EXPECT_TRUE(catalogue.ObjectMenu(false, QStringLiteral("Personne")).isEmpty());

    const TFormDefinition form = catalogue.FormDefinition(1);
    EXPECT_EQ(form.TableName, QStringLiteral("CLIENTS"));
    EXPECT_EQ(form.Width, 400);
    EXPECT_EQ(form.InitScript, QStringLiteral("init();"));
    ASSERT_EQ(form.Fields.size(), 2);
    // Fields are not in TAB_ORDER sequence: NAME, with TAB_ORDER 2, comes before CITY, with 1.
    const TFormFieldDefinition& name = form.Fields[0];
    EXPECT_EQ(name.FieldName, QStringLiteral("NAME"));
    // QRect takes left, top, width and height, so ALEFT 10 and ATOP 40 become QRect(10, 40, 150,
    // 39).
    EXPECT_EQ(QRect(name.Left, name.Top, name.Width, name.Height), QRect(10, 40, 150, 39));
    EXPECT_TRUE(name.Required && name.Visible && !name.Enabled);
    EXPECT_EQ(name.DefaultValue, QStringLiteral("X"));
    // A NULL FK_FORM_FIELD leaves LinkFieldKey a null variant, while CITY carries the key 1 of
    // NAME.
    EXPECT_TRUE(name.LinkFieldKey.isNull());
    EXPECT_EQ(form.Fields[1].LinkFieldKey.toInt(), 1);
    EXPECT_TRUE(catalogue.FormDefinition(9).Fields.isEmpty()); // no such form

    // The table lookup ignores case, so "orders" finds form 2. An unknown table gives a default
    // whose Key is 0.
    EXPECT_EQ(catalogue.FormByTable(QStringLiteral("orders")).Key, 2);
    EXPECT_EQ(catalogue.FormByTable(QStringLiteral("NONE")).Key, 0);
    EXPECT_EQ(catalogue.FieldName(1), QStringLiteral("NAME"));
    // Finds field 3, CLIENT: the field of form ORDERS whose FK_FORM_FIELD is 1.
    EXPECT_EQ(catalogue.FieldNameByLink(1, QStringLiteral("ORDERS")), QStringLiteral("CLIENT"));
    const TTableColumn source = catalogue.FieldSource(3);
    EXPECT_EQ(source.TableName + u'.' + source.FieldName, QStringLiteral("ORDERS.CLIENT"));
    EXPECT_EQ(catalogue.ViewCaption(2), QStringLiteral("Cachée"));
    EXPECT_EQ(catalogue.ViewQuery(1), QStringLiteral("SELECT 1"));
    EXPECT_EQ(catalogue.ViewQuery(2), QString()); // a view without a query
    // An unknown view yields no value at all, while view 2's NULL query yields an empty string
    // held in the optional.
    EXPECT_FALSE(catalogue.ViewQuery(9).has_value());
    EXPECT_EQ(catalogue.Profiles(), QStringList{"Vendeur"});
}

// Resource databases made before lists and pictures existed lack their
// columns: their forms still read, those fields as empty.
TEST_F(CatalogueTest, DefinitionsWithoutTheLaterColumnsStillRead) {
    Open("ALTER TABLE T_FORM_FIELDS DROP COLUMN LIST_TYPE;"
         "ALTER TABLE T_FORM_FIELDS DROP COLUMN PICTURE;"
         "ALTER TABLE T_FORM_FIELDS DROP COLUMN PICTURE_TYPE;"
         "ALTER TABLE T_FORM_FIELDS DROP COLUMN PICTURE_ATTRS;");
    // The columns are dropped after the rows are inserted, so only those four values vanish.
    const TFormDefinition form = TResourceCatalogue(resources).FormDefinition(1);
    ASSERT_EQ(form.Fields.size(), 2);
    EXPECT_EQ(form.Fields[1].ListType, 0);
    EXPECT_TRUE(form.Fields[1].PictureType.isEmpty() && form.Fields[1].Picture.isEmpty());
    EXPECT_EQ(form.Fields[1].FieldName, QStringLiteral("CITY"));
}

} // namespace

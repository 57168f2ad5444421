#pragma once

// An application with two forms: clients with a field of every kind and an
// embedded view of their orders, and the orders.

#include "TestFormSupport.h"
#include "TestSupport.h"
#include "UDBControls.h"
#include "UDialogs.h"
#include "UForm.h"
#include "ULogin.h"
#include "UMain.h"
#include "UReflection.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// Texts shown as text in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// Two forms: clients with a field of every kind, and orders whose CLIENT
// column feeds a list of the clients' form.
// The bytes of a PNG picture of one colour.
inline QByteArray PngBytes(int width, int height, Qt::GlobalColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

inline const QByteArray kForms = R"sql(
INSERT INTO T_APPLICATION VALUES (2, 'RUNTIME', '1', NULL);
INSERT INTO T_FORM (PK_FORM, TABLE_NAME, CAPTION, CATEGORY, NORDER, AWIDTH, AHEIGHT) VALUES
  (1, 'CLIENTS', 'Clients', 'Ventes', 1, 400, 300),
  (2, 'ORDERS', 'Commandes', 'Ventes', 2, 300, 200);
INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, FIELD_TYPE, CAPTION, NORDER,
  ATOP, ALEFT, AWIDTH, AHEIGHT, TAB_ORDER, DEFAULT_VALUE, REQUIRED, LIST_TYPE, "VALUES",
  FK_FORM_FIELD, VISIBLE, ENABLED) VALUES
  (1, 1, 'NAME', 1, 'Nom', 1, 40, 10, 150, 39, 2, NULL, -1, 0, NULL, NULL, -1, -1),
  (2, 1, 'CITY', 5, 'Ville', 2, 90, 10, 150, 39, 10, NULL, 0, 1, NULL, NULL, -1, -1),
  (3, 1, 'AGE', 2, 'Age', 3, 140, 10, 80, 39, 1, NULL, 0, 0, NULL, NULL, -1, -1),
  (4, 1, 'KIND', 5, 'Genre', 4, 190, 10, 80, 39, 3, NULL, 0, 0,
     'A' || char(13) || char(10) || 'B' || char(13) || char(10) || 'C', NULL, -1, -1),
  (5, 1, 'CODE', 1, 'Code', 5, 240, 10, 80, 39, 4, 'A', 0, 0, NULL, NULL, -1, -1),
  (6, 1, 'BIRTH', 6, 'Naissance', 6, 40, 200, 120, 39, 5, NULL, 0, 0, NULL, NULL, -1, -1),
  (7, 1, 'STARS', 11, 'Note', 7, 90, 200, 300, 50, 6, NULL, 0, 0, NULL, NULL, -1, -1),
  (8, 1, 'PROFILE', 5, 'Profil', 8, 140, 200, 120, 39, 7, NULL, 0, 3, NULL, NULL, -1, -1),
  (9, 1, 'OTHER', 5, 'Autre', 9, 190, 200, 120, 39, 8, NULL, 0, 7, NULL, NULL, -1, -1),
  (10, 1, 'SRC', 5, 'Commande', 10, 240, 200, 120, 39, 9, NULL, 0, 2, NULL, 20, -1, -1),
  (11, 1, 'ACTIVE', 9, 'Actif', 11, 10, 300, 80, 20, 11, '-1', -1, 0, NULL, NULL, -1, -1),
  (12, 1, 'TITLE', 14, 'Fiche client', 12, 5, 10, 100, 15, 12, NULL, 0, 0, NULL, NULL, 0, -1),
  (13, 1, 'ORDERS', 17, NULL, 13, 250, 10, 380, 45, 13, NULL, 0, 0, '1', 1, -1, -1),
  (14, 1, 'NOTES', 15, 'Notes', 14, 200, 200, 150, 60, 14, NULL, 0, 0, NULL, NULL, -1, -1),
  (15, 1, 'SAVE', 16, 'Enregistrer', 15, 270, 300, 80, 25, 15, NULL, 0, 0, NULL, NULL, -1, -1),
  (20, 2, 'CLIENT', 1, 'Client', 1, 40, 10, 150, 39, 1, NULL, 0, 0, NULL, 1, -1, -1),
  (21, 2, 'QTY', 2, 'Quantité', 2, 90, 10, 80, 39, 2, NULL, 0, 0, NULL, NULL, -1, -1);
INSERT INTO T_VIEW (PK_VIEW, CAPTION, FVISIBLE, QUERY_SQL) VALUES (1, 'Commandes du client', 0,
  'SELECT' || char(13, 10) || 'ORDERS.ID as [ID], ORDERS.CLIENT as [Client], ORDERS.QTY as [Qté]'
  || char(13, 10) || 'FROM ORDERS');
INSERT INTO T_SECURITY_PROFIL (PK_PROFIL, PROFIL) VALUES (1, 'Vendeur'), (2, 'Compta'), (3, 'Achats');
INSERT INTO T_SECURITY_FORM (FK_FORM, FK_PROFIL, CMD_UPDATE, CMD_INSERT, CMD_DELETE) VALUES
  (1, 1, 0, -1, 0), (2, 1, -1, -1, -1);
)sql";

// Forms opened from their sessions on an application of temporary files,
// without a main window or a login; FormWindowTest opens them in a main window
// started as the program starts it.
class FormTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    TScriptedDialogService dialogs;
    IDialogService* previous = nullptr;
    std::unique_ptr<orv::test::TFormApplication> app;
    std::unique_ptr<TfrmMain> w;
    bool withMainWindow = false;

    void SetUp() override {
        previous = SetDialogService(&dialogs);
        qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toUtf8());
    }
    void TearDown() override {
        w.reset();
        app.reset();
        SetDialogService(previous);
        qunsetenv("XDG_CONFIG_HOME");
    }

    void Start(const QByteArray& extra = {}, const QString& name = QStringLiteral("Shop")) {
        if (!withMainWindow) {
            app = std::make_unique<orv::test::TFormApplication>(root.path(), kForms + extra, name);
            ASSERT_TRUE(app->Opened()) << dialogs.Texts().join(u'|').toStdString();
            return;
        }
        const QString res = root.filePath(name + QStringLiteral(".res"));
        orv::test::CreateResourceDatabase(res, kForms + extra);
        TStartupOptions o;
        o.ExecutablePath = root.filePath(name);
        o.ResourceArgument = res;
        o.InitInterval = 0;
        w = std::make_unique<TfrmMain>(o);
        w->show();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000 && w->Stage() != TfrmMain::TStage::Ready &&
               w->Stage() != TfrmMain::TStage::Closing)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(w->Stage(), TfrmMain::TStage::Ready) << dialogs.Texts().join(u'|').toStdString();
    }
    TApplicationSession& Session() { return w ? w->Session() : app->Session(); }
    QMdiArea* Area() { return w ? w->MDIArea : app->Area(); }
    // The script global variables of the run.
    QStringList& Globals() { return *Session().GlobalVars(); }
    void Exec(const QString& sql) { Session().ADOConnectionData.Execute(sql); }
    // The first column of the first row of a query on the data database, as text.
    QString Stored(const QString& sql) {
        TQuery q(Session().ADOConnectionData);
        q.SetSQL(sql);
        q.Open();
        return q.Eof() ? QStringLiteral("<none>") : q.AsString(0);
    }
    // A user of a profile, as a login through the user table leaves it.
    void LogInAs(const QString& profile) {
        Session().Login.AllRights = false;
        Session().Login.CurrentProfile = profile;
    }
    TfrmForm* Open(int key) {
        auto* form = w ? qobject_cast<TfrmForm*>(w->OpenObject(key, 0, QString::number(key)))
                       : app->Open(key);
        QApplication::processEvents();
        return form;
    }
    template <class T> static T* Control(TfrmForm* form, const char* name) {
        return qobject_cast<T*>(FindOwnedComponent(form, QLatin1String(name)));
    }
    void Activate(TfrmForm* form) {
        Area()->setActiveSubWindow(form->SubWindow());
        QApplication::processEvents();
    }
};

// Forms in the main window: the status bar, the other windows, quitting.
class FormWindowTest : public FormTest {
protected:
    FormWindowTest() { withMainWindow = true; }
};

// The making of a form's controls from its field definitions.

#include "UApplication.h"
#include "UControlField.h"
#include "UDBControls.h"
#include "UExceptions.h"
#include "UForm.h"
#include "ULang.h"
#include "ULog.h"
#include "UMessages.h"
#include "UReflection.h"
#include "USession.h"
#include "UToolkit.h"
#include "sDBComboBoxEx.h"
#include "sDBRate.h"

#include <QFrame>
#include <QLabel>
#include <QMap>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTabWidget>

namespace {

// The lines of a VALUES text, as a list of items: CR LF or LF separated, a
// last empty line not counted.
QStringList ValueLines(const QString& values) {
    if (values.isEmpty())
        return {};
    QString text = values;
    text.remove(u'\r');
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Whether a text may name a control: letters, digits and underscores, not
// beginning with a digit.
bool IsValidComponentName(const QString& name) {
    if (name.isEmpty() || name.front().isDigit())
        return false;
    for (QChar c : name)
        if (!c.isLetterOrNumber() && c != u'_')
            return false;
    return true;
}

QString BuilderMessage(const char* key, std::initializer_list<QString> args) {
    return FormatText(FormMessage(key), args);
}

// Decodes the picture of a FixedImage definition in the format its
// extension names (with or without the leading dot); the bytes' own format is
// tried when that fails. Raises an error for bytes that are no picture.
QImage DecodePicture(const QByteArray& bytes, QString extension, const QString& fieldName) {
    if (extension.startsWith(u'.'))
        extension.remove(0, 1);
    QImage image;
    const QByteArray format = extension.toLower().toLatin1();
    if (!image.loadFromData(bytes, format.constData()))
        image.loadFromData(bytes);
    if (image.isNull()) {
        // Windows metafiles have no reader here: the form opens without them.
        if (format == "wmf" || format == "emf") {
            LogLine(QStringLiteral("form"), BuilderMessage("msgBadPicture", {fieldName}));
            return image;
        }
        throw ERuntimeError(BuilderMessage("msgBadPicture", {fieldName}));
    }
    return image;
}

} // namespace

// --- TFixedImage ----------------------------------------------------------

void TFixedImage::SetPicture(const QImage& picture, int attrs) {
    m_picture = picture;
    m_attrs = attrs;
    update();
}

QRect TFixedImage::PictureRect() const {
    if (m_picture.isNull())
        return {};
    QSize size = m_picture.size();
    const QSize area = this->size();
    if (PictureProportional(m_attrs)) {
        // Proportional: fits the control keeping its shape; a small picture is
        // enlarged only when stretching is asked too.
        if (PictureStretch(m_attrs) || size.width() > area.width() || size.height() > area.height())
            size.scale(area, Qt::KeepAspectRatio);
    } else if (PictureStretch(m_attrs)) {
        size = area;
    }
    QPoint origin(0, 0);
    if (PictureCenter(m_attrs))
        origin = QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2);
    return QRect(origin, size);
}

void TFixedImage::paintEvent(QPaintEvent*) {
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(PictureRect(), m_picture);
}

// --- BuildFieldControls ---------------------------------------------------

void TfrmForm::BuildFieldControls() {
    const bool allRights = m_session->AllRights();
    const TdmApplication& parameters = m_session->Application().dmApplication();
    const int userField = parameters.GetIntParam(1, QStringLiteral("USER_FIELD"), 0);
    const int profilField = parameters.GetIntParam(1, QStringLiteral("PROFIL_FIELD"), 0);
    const TResourceCatalogue catalogue = m_session->Application().Catalogue();
    // The controls that take the focus, by TAB_ORDER right-aligned in six places.
    QMultiMap<QString, QWidget*> focusOrder;
    // The controls bound to a column: the form opens with the focus on one.
    QSet<QWidget*> fields;

    for (const TFormFieldDefinition& row : std::as_const(m_session->Definition().Fields)) {
        const int key = row.Key;
        const FieldType type = FieldType(row.Type);
        const QString& fieldName = row.FieldName;
        const QString& caption = row.Caption;
        const bool upper = row.UpperCase;
        const QString& values = row.Values;

        QWidget* control = nullptr;
        TRecordBinder* link = nullptr;
        bool labelled = false;
        switch (type) {
        case ftText:
        case ftNumeric:
        case ftCurrency:
        case ftPassword: {
            auto* edit = new TDBEdit(pnContainer);
            edit->SetUpperCase(upper);
            if (type == ftPassword)
                edit->SetPasswordMode();
            control = edit;
            link = &edit->DataLink();
            labelled = true;
            break;
        }
        case ftList: {
            auto* combo = new TsDBComboboxEX(pnContainer);
            combo->ListConnection = &m_data;
            const int listType = row.ListType;
            switch (listType) {
            case 0:
                combo->SetFreeTyping(false);
                combo->SetItems(ValueLines(values));
                break;
            case 1:
                combo->ListType = 1;
                combo->ListSQL = m_session->ListStatement(row);
                break;
            case 2: {
                combo->ListType = 2;
                combo->SetFreeTyping(false);
                combo->ListSQL = m_session->ListStatement(row);
                break;
            }
            case 3:
                // The profile names come from the catalogue, once.
                combo->ListType = 3;
                combo->ListConnection = nullptr;
                break;
            default:
                break;
            }
            if (listType != 0 && listType != 2)
                combo->SetFreeTyping(true);
            combo->SetUpperCase(upper);
            control = combo;
            link = &combo->DataLink();
            labelled = true;
            break;
        }
        case ftDate: {
            auto* date = new TDBDateEdit(pnContainer);
            // The activation that follows the closing of the calendar must not
            // drop the date just chosen.
            connect(date, &TDBDateEdit::DateChanged, this, [this] {
                if (ADOTable.State() != TDataSetState::Browse)
                    SkipNextActivation = true;
            });
            control = date;
            link = &date->DataLink();
            labelled = true;
            break;
        }
        case ftImage: {
            auto* image = new TDBImage(pnContainer);
            image->setFocusPolicy(Qt::TabFocus);
            connect(image, &TDBImage::Clicked, this, [this, image] { ImageClick(image); });
            control = image;
            link = &image->DataLink();
            break;
        }
        case ftFixedImage: {
            if (row.PictureType.isEmpty())
                break;
            auto* picture = new TFixedImage(pnContainer);
            picture->SetPicture(DecodePicture(row.Picture, row.PictureType, fieldName),
                                row.PictureAttrs);
            control = picture;
            break;
        }
        case ftCheckbox: {
            auto* check = new TDBCheckBox(pnContainer);
            check->setText(caption);
            control = check;
            link = &check->DataLink();
            break;
        }
        case ftRadioButton: {
            auto* group = new TDBRadioGroup(pnContainer);
            group->setTitle(caption);
            group->SetItems(ValueLines(values));

            control = group;
            link = &group->DataLink();
            break;
        }
        case ftRate: {
            auto* rate = new TsDBRate(pnContainer);
            // Reached by Tab (Space rates), not taken by a click.
            rate->setFocusPolicy(Qt::TabFocus);
            control = rate;
            link = &rate->DataLink();
            break;
        }
        case ftShape: {
            auto* shape = new QFrame(pnContainer);
            shape->setFrameStyle(QFrame::Box | QFrame::Plain);
            control = shape;
            break;
        }
        case ftLabel: {
            auto* label = new QLabel(caption, pnContainer);
            // The text starts at the top of the box, whatever its height.
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            control = label;
            break;
        }
        case ftMemo: {
            auto* memo = new TDBMemo(pnContainer);
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            control = memo;
            link = &memo->DataLink();
            labelled = true;
            break;
        }
        case ftButton: {
            auto* button = new QPushButton(caption, pnContainer);
            control = button;
            break;
        }
        case ftView: {
            auto* pages = new QTabWidget(pnContainer);
            control = pages;
            break;
        }
        default:
            break;
        }
        if (!control)
            continue;

        const QString name = u'_' + fieldName;
        if (!IsValidComponentName(name)) {
            delete control;
            throw ERuntimeError(BuilderMessage("msgInvalidName", {name}));
        }
        if (FindOwnedComponent(this, name)) {
            delete control;
            throw ERuntimeError(BuilderMessage("msgDuplicateName", {name}));
        }
        control->setObjectName(name);
        const bool visible = row.Visible;
        control->setVisible(visible);
        control->setEnabled(row.Enabled);
        WritePublishedProperty(control, QStringLiteral("Tag"), key);
        if (control->focusPolicy() & Qt::TabFocus || control->focusProxy() ||
            qobject_cast<TDBRadioGroup*>(control))
            focusOrder.insert(QStringLiteral("%1").arg(row.TabOrder, 6), control);
        if (!allRights && key != 0 && (key == userField || key == profilField))
            control->setEnabled(false);

        QRect bounds(row.Left, row.Top, row.Width, row.Height);
        if (labelled) {
            // The 18 pixels above the control hold its caption.
            bounds.setTop(bounds.top() + 18);
            bounds.setHeight(row.Height - 18);
        }
        if (type == ftRate)
            bounds.setSize(QSize(kRatingWidth, kRatingHeight));
        control->setGeometry(bounds);
        // Shapes, labels and fixed pictures are drawn beneath the other
        // controls, so that a frame never covers what it frames.
        if (type == ftShape || type == ftLabel || type == ftFixedImage)
            control->lower();

        m_session->ApplyFieldRules(row);

        if (type != ftShape && type != ftView)
            WatchControl(control, type);
        if (link) {
            fields.insert(control);
            link->Bind(&ADOTable, fieldName);
            if (!caption.isEmpty())
                ADOTable.FieldDef(ADOTable.FieldByName(fieldName)).Caption = caption;
        }
        if (labelled) {
            QLabel* label = AttachBoundLabel(control, caption);
            label->setVisible(visible);
        }
        if (type == ftView)
            BuildViewField(static_cast<QTabWidget*>(control), values,
                           int(TQuery::ToInteger(row.LinkFieldKey)));
        if (type == ftList) {
            auto* combo = static_cast<TsDBComboboxEX*>(control);
            if (combo->ListType == 1)
                combo->FillListItems();
            else if (combo->ListType == 3)
                combo->SetItems(catalogue.Profiles());
        }
    }
    // Moving off a control onto the form ends its mouse-over.
    pnContainer->setMouseTracking(true);
    pnContainer->installEventFilter(this);

    QWidget* previous = nullptr;
    FirstFocusControl = nullptr;
    QWidget* firstStop = nullptr;
    for (QWidget* control : std::as_const(focusOrder)) {
        // A radio group is visited through its buttons, in their order.
        QList<QWidget*> stops{control};
        if (qobject_cast<TDBRadioGroup*>(control)) {
            stops.clear();
            for (QRadioButton* button :
                 control->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
                stops.append(button);
        }
        for (QWidget* stop : std::as_const(stops)) {
            if (previous)
                QWidget::setTabOrder(previous, stop);
            previous = stop;
            if (control->isHidden() || !control->isEnabled())
                continue;
            if (!firstStop)
                firstStop = stop;
            if (!FirstFocusControl && fields.contains(control))
                FirstFocusControl = stop;
        }
    }
    // A form without an editable field starts on its first control (a button).
    if (!FirstFocusControl)
        FirstFocusControl = firstStop;
}

// The pages of a View field, one per view key of VALUES, each showing the
// view's rows that belong to the current record.
void TfrmForm::BuildViewField(QTabWidget* pages, const QString& values, int linkFieldId) {
    const TResourceCatalogue catalogue = m_session->Application().Catalogue();
    TSubFormInfo info;
    info.LinkFieldId = linkFieldId;
    info.MasterFieldName = catalogue.FieldName(linkFieldId);

    const QStringList keys = values.trimmed().split(u' ', Qt::SkipEmptyParts);
    for (const QString& text : keys) {
        bool ok = false;
        const int viewKey = text.toInt(&ok);
        if (!ok)
            throw ERuntimeError(DatabaseMessage("msgNotInteger", {text}));
        const QString caption = catalogue.ViewCaption(viewKey);

        auto* page = new TTabSheet;
        pages->addTab(page, caption);
        page->SetCaption(caption);
        auto* content = new TfrmIView(m_resources, m_data, viewKey, page);
        content->SubFormInfo = info;
        content->OnOpenForm = [this](TfrmIView* sender, QObject* form) {
            LinkDetailForm(sender, form);
        };
        content->FormShow();
        m_views.append({content});

        content->SubFormInfo.DetailFieldName =
            catalogue.FieldNameByLink(linkFieldId, content->IdTableName());
    }
}

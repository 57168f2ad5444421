#include "UQStat.h"

TfrmQStat::TfrmQStat(TApplicationSession& session, int objectId, QWidget* parent)
    : TfrmMDIChild(parent), m_session(session), m_objectId(objectId) {
    setObjectName(QStringLiteral("frmQStat"));
}

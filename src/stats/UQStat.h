#pragma once

#include "UMDIChild.h"

class TApplicationSession;

// The window of a quick statistic object; it shows its title and nothing else yet.
class TfrmQStat : public TfrmMDIChild {
    Q_OBJECT

public:
    // The window of object `objectId` of the session.
    TfrmQStat(TApplicationSession& session, int objectId, QWidget* parent = nullptr);
    // The key of the object this window shows.
    int ObjectId() const { return m_objectId; }
    TApplicationSession& Session() const { return m_session; }

private:
    TApplicationSession& m_session;
    int m_objectId;
};

#pragma once

#include "BackendJournal.h"
#include "RowChange.h"

namespace ferrow::service {

class PgConnection;

// rest/v1 on PostgreSQL: each request is translated (whitelisted names, bound values) and run
// in its own transaction as the requesting user, so the row rules decide what it sees.
// Lives on the service thread.
class RestService {
public:
    RestService(PgConnection &db, BackendJournal &journal) : m_db(db), m_journal(journal) {}

    ServiceResult handle(const HttpRequest &request, const QString &userId);

private:
    PgConnection &m_db;
    BackendJournal &m_journal;
};

} // namespace ferrow::service

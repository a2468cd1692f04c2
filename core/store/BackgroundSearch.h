#pragma once

#include "store/ClipScope.h"
#include "store/ItemRepository.h"
#include "store/ListedClips.h"
#include "support/Failure.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace ferrow {

// Search as the user types, off the calling thread: each search() supersedes the ones
// before it. Queries run one at a time on a worker in the order asked, but one that a
// newer query overtook before it started is skipped, and only the newest query's result
// (or error) is delivered, queued on the context's thread. Each answer lends its rows to
// the next (ListedClips), so typing on, or asking again after a change, reads only the
// clips not listed before. Use on the context's thread; destroying it or cancel() drops
// whatever is still under way, and the last answer with it.
class BackgroundSearch {
public:
    using OnResult = std::function<void(const ListedClips &)>;
    using OnError = std::function<void(const Failure &)>;

    BackgroundSearch(ItemRepository items, QObject *context);
    ~BackgroundSearch();
    BackgroundSearch(const BackgroundSearch &) = delete;
    BackgroundSearch &operator=(const BackgroundSearch &) = delete;

    // As ItemRepository::searchListed(query, limit, scope), delivered later unless a newer
    // query comes.
    void search(const QString &query, qint64 limit, const ClipScope &scope, OnResult onResult, OnError onError = {});
    void cancel();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace ferrow

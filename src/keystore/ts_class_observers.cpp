#include "ts_class.h"
#include "ts_class_fields.h"

#include <algorithm>
#include <utility>

namespace ts {

namespace detail {

class TObserverList {
public:
    int Add(TDocumentObserver observer) {
        entries_.push_back({++lastId_, std::make_shared<TDocumentObserver>(std::move(observer))});
        return lastId_;
    }

    void Remove(int id) {
        std::erase_if(entries_, [id](const TEntry& entry) { return entry.Id == id; });
    }

    bool Empty() const { return entries_.empty(); }

    template <class TCall> void ForEach(const TCall& call) const {
        // A copy: an observer may unsubscribe itself or another one while it is called.
        const std::vector<TEntry> entries = entries_;
        for (const TEntry& entry : entries) {
            if (Contains(entry.Id)) {
                call(*entry.Observer);
            }
        }
    }

private:
    struct TEntry {
        int Id;
        std::shared_ptr<const TDocumentObserver> Observer;
    };

    bool Contains(int id) const {
        return std::any_of(entries_.begin(), entries_.end(),
                           [id](const TEntry& entry) { return entry.Id == id; });
    }

    std::vector<TEntry> entries_;
    int lastId_ = 0;
};

std::shared_ptr<TObserverList> MakeObserverList() {
    return std::make_shared<TObserverList>();
}

} // namespace detail

TObserverToken::TObserverToken(std::weak_ptr<detail::TObserverList> list, int id)
    : list_(std::move(list)), id_(id) {}

TObserverToken::TObserverToken(TObserverToken&& other) noexcept
    : list_(std::move(other.list_)), id_(other.id_) {
    other.list_.reset();
}

TObserverToken& TObserverToken::operator=(TObserverToken&& other) noexcept {
    if (this != &other) {
        Reset();
        list_ = std::move(other.list_);
        id_ = other.id_;
        other.list_.reset();
    }
    return *this;
}

TObserverToken::~TObserverToken() {
    Reset();
}

void TObserverToken::Reset() {
    if (const auto list = list_.lock()) {
        list->Remove(id_);
    }
    list_.reset();
}

bool TObserverToken::Active() const {
    return !list_.expired();
}

TObserverToken TSecretList::Subscribe(TDocumentObserver observer) const {
    const int id = observers_->Add(std::move(observer));
    return TObserverToken(observers_, id);
}

bool TSecretList::Observed() const {
    return !loading_ && bulk_ == 0 && !observers_->Empty();
}

void TSecretList::Notify(std::function<void(int)> TDocumentObserver::*event, int value) {
    if (!Observed()) {
        return;
    }
    ++revision_;
    observers_->ForEach([event, value](const TDocumentObserver& observer) {
        if (observer.*event) {
            (observer.*event)(value);
        }
    });
}

void TSecretList::NotifyReplaced() {
    if (!Observed()) {
        return;
    }
    ++revision_;
    observers_->ForEach([](const TDocumentObserver& observer) {
        if (observer.Replaced) {
            observer.Replaced();
        }
    });
}

void TSecretList::InBulk(const std::function<void()>& change) {
    // Observers hear of the whole change first, then OnChange once if anything was marked.
    auto finish = [this] {
        if (--bulk_ > 0) {
            return;
        }
        NotifyReplaced();
        if (std::exchange(changedInBulk_, false)) {
            SetModified(true);
        }
    };
    ++bulk_;
    detail::RunThenFinish(change, finish);
}

int TSecretList::IndexOf(const TSecret& secret) const {
    const auto found = std::find_if(secrets_.begin(), secrets_.end(),
                                    [&secret](const auto& item) { return item.get() == &secret; });
    return found == secrets_.end() ? -1 : static_cast<int>(found - secrets_.begin());
}

int TSecretList::IndexOf(const TTanList& list) const {
    for (int i = 0; i < tanLists_->Count(); ++i) {
        if (&tanLists_->Items(i) == &list) {
            return i;
        }
    }
    return -1;
}

void TSecretList::SecretEdited(const TSecret& secret, bool mark) {
    if (loading_) {
        return;
    }
    if (mark) {
        modified_ = true;
    }
    // A key still being filled in before the document takes it concerns no one.
    if (Observed()) {
        if (const int index = IndexOf(secret); index >= 0) {
            Notify(&TDocumentObserver::KeyChanged, index);
        }
    }
    if (mark) {
        MarkChanged();
    }
}

void TSecretList::TanListRenamed(const TTanList& list) {
    if (Observed()) {
        if (const int index = IndexOf(list); index >= 0) {
            Notify(&TDocumentObserver::TanListRenamed, index);
        }
    }
}

void TSecretList::TanEdited(const TTanList& list) {
    if (Observed()) {
        if (const int index = IndexOf(list); index >= 0) {
            Notify(&TDocumentObserver::TanChanged, index);
        }
    }
}

} // namespace ts

// The clipboard on wlroots desktops through the data-control protocol, as clipboard tools do:
// the compositor takes our selection whenever we set it, not only right after an input in our
// window, so a paste never lands another program's later copy in the target.
#include "ts_wayland.h"

#include "ts_util.h"

#include <QPointer>
#include <QSocketNotifier>

#include <wayland-client.h>
#include <wlr-data-control-unstable-v1-client-protocol.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace ts {
namespace {

class TDataControlOwner final : public TSelectionOwner {
public:
    static std::unique_ptr<TDataControlOwner> Connect() {
        wl_display* display = wl_display_connect(nullptr);
        if (!display)
            return nullptr;
        std::unique_ptr<TDataControlOwner> owner(new TDataControlOwner(display));
        wl_registry* registry = wl_display_get_registry(display);
        static const wl_registry_listener listener{&TDataControlOwner::Global,
                                                   [](void*, wl_registry*, uint32_t) {}};
        wl_registry_add_listener(registry, &listener, owner.get());
        wl_display_roundtrip(display);
        wl_registry_destroy(registry);
        if (!owner->FSeat || !owner->FManager)
            return nullptr;
        owner->FControl =
            zwlr_data_control_manager_v1_get_data_control(owner->FManager, owner->FSeat);
        static const zwlr_data_control_v1_listener controlListener{
            // Offers of other programs' content: we never read them. Each goes with the
            // selection event that follows it, once the types it announces have been dispatched;
            // gone at once, those queued events of its would never be freed.
            [](void*, zwlr_data_control_v1*, zwlr_data_control_offer_v1*) {},
            [](void*, zwlr_data_control_v1*, zwlr_data_control_offer_v1* offer) {
                if (offer)
                    zwlr_data_control_offer_v1_destroy(offer);
            },
            [](void* self, zwlr_data_control_v1*) {
                static_cast<TDataControlOwner*>(self)->Drop();
            }};
        zwlr_data_control_v1_add_listener(owner->FControl, &controlListener, owner.get());
        // A compositor that refuses us says so with a protocol error on this round trip.
        if (wl_display_roundtrip(display) < 0)
            return nullptr;
        owner->FNotifier =
            new QSocketNotifier(wl_display_get_fd(display), QSocketNotifier::Read, owner.get());
        connect(owner->FNotifier, &QSocketNotifier::activated, owner.get(),
                [self = owner.get()] { self->Dispatch(); });
        return owner;
    }

    ~TDataControlOwner() override {
        Drop();
        if (FControl)
            zwlr_data_control_v1_destroy(FControl);
        if (FManager)
            zwlr_data_control_manager_v1_destroy(FManager);
        if (FSeat)
            wl_seat_destroy(FSeat);
        wl_display_flush(FDisplay);
        wl_display_disconnect(FDisplay);
    }

    void Offer(QMimeData* data) override {
        Drop();
        if (!FControl || wl_display_get_error(FDisplay) != 0) {
            delete data;
            return;
        }
        FData = data;
        FSource = zwlr_data_control_manager_v1_create_data_source(FManager);
        static const zwlr_data_control_source_v1_listener sourceListener{
            [](void* self, zwlr_data_control_source_v1*, const char* mimeType, int32_t fd) {
                static_cast<TDataControlOwner*>(self)->Send(mimeType, fd);
            },
            [](void* self, zwlr_data_control_source_v1*) {
                static_cast<TDataControlOwner*>(self)->Drop();
            }};
        zwlr_data_control_source_v1_add_listener(FSource, &sourceListener, this);
        for (const QString& format : data->formats())
            zwlr_data_control_source_v1_offer(FSource, format.toUtf8().constData());
        zwlr_data_control_v1_set_selection(FControl, FSource);
        wl_display_flush(FDisplay);
    }

    const QMimeData* Current() const override { return FData; }

private:
    explicit TDataControlOwner(wl_display* display) : FDisplay(display) {}

    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t) {
        auto* self = static_cast<TDataControlOwner*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->FSeat)
            self->FSeat =
                static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
            self->FManager = static_cast<zwlr_data_control_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
    }

    void Dispatch() {
        if (wl_display_dispatch(FDisplay) < 0) {
            // The compositor went away or threw us out: Qt's clipboard would fare no better,
            // and our content is gone with the connection.
            FNotifier->setEnabled(false);
            Drop();
        }
    }

    // Our content left the clipboard (another program copied) or is replaced by new content.
    void Drop() {
        if (FSource) {
            zwlr_data_control_source_v1_destroy(FSource);
            FSource = nullptr;
            wl_display_flush(FDisplay);
        }
        if (FData) {
            // The secret's own buffer is wiped by its destructor.
            FData->deleteLater();
            FData = nullptr;
        }
    }

    void Send(const char* mimeType, int fd) {
        if (FData) {
            // Fetching the text announces the fetch (TSecretMimeData::Fetched).
            QByteArray bytes = FData->data(QString::fromUtf8(mimeType));
            // A reader that gave up closed its end: no signal may end the program for that.
            struct sigaction ignore = {}, previous = {};
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGPIPE, &ignore, &previous);
            const char* at = bytes.constData();
            qsizetype left = bytes.size();
            while (left > 0) {
                const ssize_t written = ::write(fd, at, static_cast<size_t>(left));
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0)
                    break;
                at += written;
                left -= written;
            }
            sigaction(SIGPIPE, &previous, nullptr);
            SecureWipe(bytes.data(), static_cast<std::size_t>(bytes.size()));
        }
        ::close(fd);
    }

    wl_display* FDisplay;
    wl_seat* FSeat = nullptr;
    zwlr_data_control_manager_v1* FManager = nullptr;
    zwlr_data_control_v1* FControl = nullptr;
    zwlr_data_control_source_v1* FSource = nullptr;
    QPointer<QMimeData> FData;
    QSocketNotifier* FNotifier = nullptr;
};

} // namespace

std::unique_ptr<TSelectionOwner> CreateDataControlOwner() {
    return TDataControlOwner::Connect();
}

} // namespace ts

/*
 * Watches one host's data server for its processes' catalogue and state messages and turns each
 * one into an update for the listener. The constructor builds a realtime::HostLink subscribed to
 * two topic filters. The status, connected and synced callbacks pass straight through to the link,
 * while every message is parsed by topic and routed to the catalogue or state callback. Start,
 * RequestStop, Join and Ended only forward to the link. An empty payload reports the process as
 * removed, and a payload that fails to decode yields an update carrying the error text instead of
 * data.
 */
#include "network/browse/HostWatch.h"

#include "network/protocol/Catalogue.h"
#include "network/protocol/ProcessState.h"
#include "network/protocol/Topics.h"
#include "network/session/SessionCredentials.h"

namespace qv::network::browse {
namespace {

namespace proto = protocol;
// One filter per message kind, with the process level of the topic left open.
constexpr const char* kCatalogueFilter = "orvek/v1/+/catalogue";
constexpr const char* kStateFilter = "orvek/v1/+/state";

HostWatch::CatalogueUpdate ReadCatalogue(std::string process, std::string_view payload)
{
    HostWatch::CatalogueUpdate update;
    update.process = std::move(process);
    // An empty payload stands for a withdrawn catalogue, so it is reported as a removal rather
    // than as a decoding error.
    if (payload.empty()) {
        update.removed = true;
        return update;
    }
    try {
        // If decoding throws, catalogue stays empty and error holds the exception's text.
        update.catalogue = std::make_shared<const CompactCatalogue>(proto::DecodeCatalogue(payload));
    } catch (const std::exception& error) {
        update.error = error.what();
    }
    return update;
}

HostWatch::StateUpdate ReadState(std::string process, std::string_view payload)
{
    HostWatch::StateUpdate update;
    update.process = std::move(process);
    if (payload.empty()) {
        update.removed = true;
        return update;
    }
    try {
        switch (proto::DecodeProcessState(payload).state) {
        case proto::RunState::Running: update.status = ProcessStatus::Running; break;
        case proto::RunState::Stopped: update.status = ProcessStatus::Stopped; break;
        case proto::RunState::Failed: update.status = ProcessStatus::Failed; break;
        }
    } catch (const std::exception& error) {
        update.error = error.what();
    }
    return update;
}

} // namespace

HostWatch::HostWatch(std::string host, std::uint16_t port, session::IOrvekSession* session, Listener listener)
{
    // The link's thread may outlive the watch by a turn of its loop: the
    // login source holds its own reference to the session.
    std::shared_ptr<session::IOrvekSession> held;
    // The AddRef here is paired with the Release in the deleter, so the reference lasts until the
    // last copy of the login source goes. For a null session, held stays empty and the login
    // source is given null.
    if (session != nullptr) {
        session->AddRef();
        held.reset(session, [](session::IOrvekSession* s) { s->Release(); });
    }
    realtime::HostLink::Listener linkListener;
    linkListener.status = std::move(listener.status);
    linkListener.connected = std::move(listener.connected);
    linkListener.synced = std::move(listener.synced);
    // The catalogue and state callbacks are moved into this handler, so the listener's copies are
    // no longer used after construction.
    linkListener.message = [catalogue = std::move(listener.catalogue),
                            state = std::move(listener.state)](const std::string& topic, std::string_view payload) {
        proto::ParsedTopic parsed;
        try {
            parsed = proto::ParseTopic(topic);
        } catch (const std::exception&) {
            return; // no topic of this protocol, or a badly escaped process name
        }
        // Topics of other kinds, and kinds whose callback is unset, are dropped.
        if (parsed.kind == proto::TopicKind::Catalogue && catalogue)
            catalogue(ReadCatalogue(std::move(parsed.process), payload));
        else if (parsed.kind == proto::TopicKind::State && state)
            state(ReadState(std::move(parsed.process), payload));
    };
    // The link calls the login source whenever it needs credentials, reading them from the session
    // through the held reference.
    link_ = std::make_shared<realtime::HostLink>(
        std::move(host), port, [held] { return session::GetSessionCredentials(held.get()); },
        std::vector<std::string>{kCatalogueFilter, kStateFilter}, std::move(linkListener), "varoscope-browse");
}

// Destruction drops only the watch's share of the link; stopping the link is left to RequestStop
// and Join.
HostWatch::~HostWatch() = default;

void HostWatch::Start() { link_->Start(); }

void HostWatch::RequestStop() noexcept { link_->RequestStop(); }

void HostWatch::Join() noexcept { link_->Join(); }

bool HostWatch::Ended() const noexcept { return link_->Ended(); }

} // namespace qv::network::browse

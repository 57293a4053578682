/*
 * Wraps one library session and one real-time object, and keeps each caller's subscription handle
 * matched to its library subscription through the receiver's table. The constructor starts the
 * library, adopts the given session or creates one, then binds the real-time object to the session
 * and the receiver. Subscribe turns the optional values into subscribe options and records the
 * result under the handle. Write, Unsubscribe, IsSubscribed and UnsubscribeAll only look the
 * handle up in the receiver. The destructor undoes the constructor's steps and stops the library
 * last.
 */
#include "client/OrvekClient.h"

#include "client/OCException.h"
#include "client/Receiver.h"
#include "client/SubscriptionURL.h"
#include "network/realtime/OrvekRealTime.h"
#include "network/session/OrvekSession.h"

#include <mutex>
#include <utility>

namespace qv::fbfen::orvekclient {

namespace realtime = network::realtime;
namespace session_lib = network::session;

OrvekClient::OrvekClient(session_lib::IOrvekSession* givenSession)
    : receiver(new Receiver), session(givenSession)
{
    session_lib::OrvekLibraryStart();
    // A session is created only when none was given and creation succeeds; if creation fails,
    // session stays null and Login returns kStatusUnspecifiedFailure. ownsSession makes the
    // destructor close and release it.
    if (session == nullptr && session_lib::NewOrvekSession(&session)) {
        session->ResetLogin();
        ownsSession = true;
    }
    // A failed creation leaves realTime null, and every Subscribe then throws
    // kStatusUnspecifiedFailure.
    if (!realtime::NewOrvekRealTime(session, receiver, &realTime))
        realTime = nullptr;
}

OrvekClient::~OrvekClient()
{
    // Subscriptions end while the session and the real-time object still exist, so writes still
    // waiting are reported before anything they rely on is released.
    receiver->ReleaseAll();
    if (ownsSession) {
        session->Close();
        session->Release();
    }
    receiver->Release();
    if (realTime != nullptr)
        realTime->Release();
    session_lib::OrvekLibraryStop();
}

std::int32_t OrvekClient::Login(fen::WString user, fen::WString password, fen::WString /*domain*/)
{
    if (session == nullptr)
        return kStatusUnspecifiedFailure;
    // The domain is ignored and the library gets a null third argument. A negative status resets
    // the login so that a refused session is not left half logged in.
    const std::int32_t status = session->Login(user.c_str(), password.c_str(), nullptr);
    if (status < 0)
        session->ResetLogin();
    return status;
}

void OrvekClient::SetCallbackContext(void* context)
{
    receiver->SetCallbackContext(context);
}

void OrvekClient::SetDataCallback(DataCallback callback)
{
    receiver->SetDataCallback(callback);
}

void OrvekClient::Subscribe(std::int32_t handle, const fen::OrvekURL& url, std::uint32_t optionA,
                            std::uint32_t optionB)
{
    // Holding the lock through the library call means two Subscribe calls for the same handle
    // cannot both pass the HasSubscription check.
    std::lock_guard guard(lock);
    if (receiver->HasSubscription(handle))
        throw OCException(kStatusInvalidArgument);

    realtime::SubscribeOptions options;
    // Each nonzero option sets its own mask bit plus a shared flag; a zero option leaves the
    // defaults.
    if (optionA != 0) {
        options.mask |= 0x10;
        options.flags |= 0x0040;
        options.optionA = optionA;
    }
    if (optionB != 0) {
        options.mask |= 0x20;
        options.flags |= 0x0040;
        options.optionB = optionB;
    }

    const fen::WString text = SubscriptionText(url);
    if (realTime == nullptr)
        throw OCException(kStatusUnspecifiedFailure);
    realtime::ISubscription* subscription = nullptr;
    const std::int32_t status = realTime->Subscribe(text.c_str(), handle, &options, &subscription);
    // A success status with no subscription also throws, so the caller never gets a normal return
    // without a recorded subscription.
    if (status < 0 || subscription == nullptr)
        throw OCException(status < 0 ? status : kStatusUnspecifiedFailure);
    // Only this lock's holder adds entries, and the handle was free above.
    if (!receiver->AddSubscription(subscription, handle))
        subscription->Release();
}

void OrvekClient::Write(std::int32_t handle, const value::VarData& value, realtime::WriteOutcomeCallback report)
{
    // The subscription acquired here is released at the end, after the write has been handed to
    // it.
    realtime::ISubscription* subscription = receiver->AcquireSubscription(handle);
    if (subscription == nullptr) {
        // An unknown handle is reported at once as NotSent, so a given report is still called
        // exactly once.
        if (report)
            report({realtime::WriteStatus::NotSent, {}});
        return;
    }
    if (report)
        subscription->WriteReported(value, std::move(report));
    else
        subscription->Write(value);
    subscription->Release();
}

void OrvekClient::Unsubscribe(std::int32_t handle)
{
    receiver->RemoveSubscription(handle);
}

bool OrvekClient::IsSubscribed(std::int32_t handle) const
{
    return receiver->HasSubscription(handle);
}

void OrvekClient::UnsubscribeAll()
{
    receiver->ReleaseAll();
}

} // namespace qv::fbfen::orvekclient

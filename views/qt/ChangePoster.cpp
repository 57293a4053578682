#include "views/qt/ChangePoster.h"

#include <QCoreApplication>

namespace qv::views {

QEvent::Type ChangePoster::EventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

std::shared_ptr<ChangePoster> ChangePoster::Create(QObject* target)
{
    return std::shared_ptr<ChangePoster>(new ChangePoster(target));
}

void ChangePoster::Post()
{
    const std::lock_guard<std::mutex> guard(lock_);
    if (target_ != nullptr)
        QCoreApplication::postEvent(target_, new QEvent(EventType()));
}

void ChangePoster::Detach()
{
    const std::lock_guard<std::mutex> guard(lock_);
    target_ = nullptr;
}

} // namespace qv::views

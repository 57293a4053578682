#include "document/DropTarget.h"

namespace qv::document {

bool DropTarget::Register(const void* window)
{
    if (window == nullptr || window_ != nullptr)
        return false;
    window_ = window;
    return true;
}

void DropTarget::AddHandler(Handler handler, void* context)
{
    handlers_.emplace_back(handler, context);
}

void DropTarget::Drop(std::string_view block)
{
    // A copy: a handler may revoke the target while the drop is delivered.
    const auto handlers = handlers_;
    for (const auto& [handler, context] : handlers)
        handler(block, context);
}

void DropTarget::Revoke() noexcept
{
    window_ = nullptr;
    handlers_.clear();
}

} // namespace qv::document

#pragma once
/// \file
/// The drop target of the watch list's window. The document owns it; the
/// main frame registers it for the data view's window, and the window hands
/// every block dropped on it to Drop, which passes the block on to the
/// handlers in the order they were added. Everything runs on the
/// user-interface thread.

#include "fen/Noncopyable.h"

#include <string_view>
#include <utility>
#include <vector>

namespace qv::document {

class DropTarget : private fen::Noncopyable {
public:
    /// Called with the dropped block (see DropDecoding.h) and the context
    /// given with the handler.
    using Handler = void (*)(std::string_view block, void* context);

    /// Remembers `window` as the window this target serves. False, with
    /// nothing changed, when the target is already registered or `window`
    /// is null.
    bool Register(const void* window);
    /// The registered window; null before Register and after Revoke.
    const void* Window() const noexcept { return window_; }

    /// Appends a handler; each added handler is called once per drop.
    void AddHandler(Handler handler, void* context);
    /// Calls every handler, in the order they were added, with `block`.
    /// Exceptions from a handler pass on to the caller.
    void Drop(std::string_view block);

    /// Forgets the window and every handler; later drops do nothing.
    void Revoke() noexcept;

private:
    const void* window_ = nullptr;
    std::vector<std::pair<Handler, void*>> handlers_;
};

} // namespace qv::document

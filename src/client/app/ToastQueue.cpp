#include "client/app/ToastQueue.hpp"

#include <algorithm>

namespace Kestrelmoor::Client {

void ToastQueue::Push(std::string_view text, double now)
{
    // Upper case in the invariant sense: ASCII letters only, so UTF-8 sequences stay intact.
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    m_toasts.push_back({std::move(upper), now + ShowSeconds});
    if (m_toasts.size() > MaxShown)
        m_toasts.pop_front();
}

void ToastQueue::Expire(double now)
{
    std::erase_if(m_toasts, [now](const Toast& t) { return t.ExpiresAt <= now; });
}

} // namespace Kestrelmoor::Client

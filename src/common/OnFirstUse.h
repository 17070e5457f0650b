#pragma once

#include <QPointer>
#include <cstddef>
#include <functional>

// A window made when it is first used, behind a global name that acts as a pointer to
// it. The program's composition says how to make it; until then, and after the window
// has gone, nothing is made. A test may point the name at a window of its own.
template <typename Window> class OnFirstUse
{
public:
    OnFirstUse& operator=(Window* window)
    {
        m_window = window;
        return *this;
    }
    // Forgets the window and how to make it.
    OnFirstUse& operator=(std::nullptr_t)
    {
        m_window = nullptr;
        m_make = {};
        return *this;
    }
    void makeWith(std::function<Window*()> make) { m_make = std::move(make); }

    // The window, made now if it has not been yet; null when there is no way to make it.
    Window* get()
    {
        if (!m_window && m_make)
            m_window = m_make();
        return m_window;
    }
    Window* operator->() { return get(); }
    operator Window*() { return get(); }
    // Whether the window exists, without making it.
    bool made() const { return !m_window.isNull(); }

private:
    QPointer<Window> m_window;
    std::function<Window*()> m_make;
};

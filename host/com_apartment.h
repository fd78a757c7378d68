#pragma once

namespace selvaro::host {

// COM for the calling thread as a single-threaded apartment, for as long as the object lives
// (Windows; elsewhere nothing). The window, the file dialog and the sound calls live in it.
class ComApartment
{
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;

    // Whether the thread is in a single-threaded apartment (true with a call that entered it
    // earlier, too).
    bool entered() const { return m_entered; }

private:
    bool m_entered = false;
};

} // namespace selvaro::host

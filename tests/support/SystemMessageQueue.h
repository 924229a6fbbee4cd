#pragma once

#include <juce_events/juce_events.h>

// The framework's own step of the Linux message loop: delivers one message from the system queue
// (juce_events' Linux messaging); its plug-in client declares it the same way. The tests use it
// to run the message loop one message at a time.
namespace juce
{
#if JUCE_MAJOR_VERSION >= 8
    // JUCE 8 moved the function into juce::detail.
    namespace detail
    {
        bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
    }

    using detail::dispatchNextMessageOnSystemQueue;
#else
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
#endif
}
